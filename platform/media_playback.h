#pragma once
// Playback of one media file or one audio-CD track through the media library, in place of a
// filter graph: open (with init and render failures told apart), run, pause, stop, position and
// duration in 100 ns units, absolute seek, volume and the end of the stream. Audio goes to the
// system's default output, or to the element that TAVROSS_AUDIO_SINK describes (for example
// "fakesink sync=true" on a machine without a sound device, and in tests).
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

namespace platform {

// RenderFailed: this file cannot be played; OutputFailed: no video output can be made at all.
enum class MediaOpen { Ok, InitFailed, RenderFailed, OutputFailed };
enum class MediaState { None, Stopped, Paused, Running };

class MediaPlayback {
public:
    virtual ~MediaPlayback() = default;
    // Each opens once; the source is then prerolled and stopped at its start. Anything but a
    // regular file is refused before it is opened. The open waits at most the open limit: a
    // source that hangs in its open is left to the media library's threads.
    virtual MediaOpen OpenFile(const QString& path) = 0;
    virtual MediaOpen OpenCdTrack(const QString& device, int track) = 0;
    // Why the open or the playback failed, in the media library's words.
    virtual QString Error() const = 0;
    // Waits at most `wait` for a state change in progress; None when nothing is open or the
    // playback failed.
    virtual MediaState State(std::chrono::milliseconds wait) = 0;
    // Run after the end of the stream starts again from the beginning.
    virtual void Run() = 0;
    virtual void Pause() = 0;
    // Halts and keeps the position.
    virtual void Stop() = 0;
    // 0 when not known.
    virtual int64_t Duration() = 0;
    // At the end of the stream the duration (when known).
    virtual int64_t Position() = 0;
    // The end of the stream was reached since the last open, run from the end, or seek.
    virtual bool AtEnd() = 0;
    virtual void Seek(int64_t position) = 0;
    // 0 silent .. 1 full.
    virtual void SetVolume(double volume) = 0;
    // Plays on from the current position at this speed (1 normal).
    virtual void SetRate(double rate) = 0;
    // The newest video frame (none for audio only) and a number that changes with every frame.
    virtual QImage Frame(uint64_t& serial) = 0;
};

struct PlaybackOptions {
    // How long an open may wait for the source to be ready.
    std::chrono::milliseconds openLimit{5000};
    // Video frames are kept for Frame(); without it only the audio plays.
    bool video = false;
};

// What a media file holds, found without playing it.
struct MediaFacts {
    bool hasAudio = false;
    bool hasVideo = false;
    QSize videoSize;  // the first video stream's, 0 x 0 when none or not known
};

// Blocks for at most `limit`; false with a reason when the file cannot be examined.
bool DiscoverMedia(const QString& path, MediaFacts& facts, QString& why,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

std::unique_ptr<MediaPlayback> MakeMediaPlayback(const PlaybackOptions& options = {});

// The element description from TAVROSS_AUDIO_SINK; empty for the system's default output.
QString AudioSinkDescription();

}  // namespace platform
