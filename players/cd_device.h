#pragma once
// An audio CD addressed the way a CD player is: positions in milliseconds from the start of the
// disc, and play that goes on from a position across the tracks to the end of the disc. The media
// library plays one track at a time, so the device opens the next track itself when a track's
// stream ends; it does so whenever it is asked for its mode or position.
#include <QString>

#include <functional>
#include <memory>

#include "platform/cd_audio.h"
#include "platform/media_playback.h"

class CdDevice {
public:
    using PlaybackFactory = std::function<std::unique_ptr<platform::MediaPlayback>()>;
    enum class Mode { Play, Pause, Stop, Other };

    CdDevice(QString device, platform::CdToc toc, PlaybackFactory newPlayback);

    const QString& Device() const { return m_device; }
    int TrackCount() const { return int(m_toc.tracks.size()); }
    // Start and length of a track (1-based); 0 for a track the disc does not have.
    uint32_t TrackPosition(int track) const;
    uint32_t TrackLength(int track) const;

    Mode GetMode();
    uint32_t Position();
    // Moves to a disc position; the device stops there.
    void Seek(uint32_t ms);
    // Plays on from the current position.
    void Play();
    void Stop();
    // Why the last track could not be played.
    QString Error() const { return m_error; }

private:
    void FollowTracks();
    bool OpenTrack(int track);
    uint32_t DiscEnd() const;

    QString m_device;
    platform::CdToc m_toc;
    PlaybackFactory m_newPlayback;
    std::unique_ptr<platform::MediaPlayback> m_track;
    int m_trackNo = 1;
    uint32_t m_offset = 0;  // within m_trackNo while no track is open
    bool m_playing = false;
    bool m_atDiscEnd = false;
    QString m_error;
};
