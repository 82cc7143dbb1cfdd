#pragma once
// One voice for short sounds built into the program (":/sounds/<NAME>.wav"): playing a sound
// cuts off the one still playing, and Play never waits for the sound to start or end. Audio goes
// where TAVROSS_AUDIO_SINK says, like the rest of the program's audio.
#include <memory>
#include <string>

namespace platform {

class SoundVoice {
public:
    virtual ~SoundVoice() = default;
    // NAME without folder or extension, e.g. "STEP01". False when there is no such sound or
    // the sound layer cannot play here (said once on stderr).
    virtual bool Play(const std::string& name) = 0;
    virtual void Stop() = 0;
};

// The GStreamer voice.
std::unique_ptr<SoundVoice> MakeSoundVoice();

}  // namespace platform
