/*
 * Maps disc positions in milliseconds onto one open track playback at a time, using the table of
 * contents for each track's start and length. While no track is open, the position within
 * m_trackNo is kept in m_offset: Seek only records it, and Play opens the track and seeks there.
 * FollowTracks, called from GetMode and Position, opens and starts the next track when the playing
 * one ends. After the last track it marks the disc end, where Play does nothing until a Seek.
 */
#include "players/cd_device.h"

#include <algorithm>

#include "players/aud_play_common.h"

using audplay::kStateWait;
using audplay::kUnitsPerMs;

CdDevice::CdDevice(QString device, platform::CdToc toc, PlaybackFactory newPlayback)
    : m_device(std::move(device)), m_toc(std::move(toc)), m_newPlayback(std::move(newPlayback)) {}

uint32_t CdDevice::TrackPosition(int track) const {
    return track >= 1 && track <= TrackCount() ? m_toc.tracks[size_t(track - 1)].startMs : 0;
}

uint32_t CdDevice::TrackLength(int track) const {
    return track >= 1 && track <= TrackCount() ? m_toc.tracks[size_t(track - 1)].lengthMs : 0;
}

// The last track's start plus its length; 0 on a disc without tracks.
uint32_t CdDevice::DiscEnd() const { return TrackPosition(TrackCount()) + TrackLength(TrackCount()); }

void CdDevice::FollowTracks() {
    if (!m_track || !m_playing || !m_track->AtEnd()) return;
    if (m_trackNo < TrackCount()) {
        m_offset = 0;
        if (OpenTrack(m_trackNo + 1)) m_track->Run();
        return;
    }
    m_track->Stop();
    m_playing = false;
    m_atDiscEnd = true;
}

CdDevice::Mode CdDevice::GetMode() {
    FollowTracks();
    if (!m_track) return m_error.isEmpty() ? Mode::Stop : Mode::Other;
    switch (m_track->State(kStateWait)) {
        case platform::MediaState::Running: return Mode::Play;
        case platform::MediaState::Paused: return Mode::Pause;
        case platform::MediaState::Stopped: return Mode::Stop;
        case platform::MediaState::None: break;
    }
    return Mode::Other;
}

uint32_t CdDevice::Position() {
    FollowTracks();
    if (m_atDiscEnd) return DiscEnd();
    uint32_t within = m_offset;
    // The playback's position is clamped to the track's length, so a reading past the end still
    // stays inside this track.
    if (m_track) within = uint32_t(std::clamp<int64_t>(m_track->Position() / kUnitsPerMs, 0, TrackLength(m_trackNo)));
    return TrackPosition(m_trackNo) + within;
}

void CdDevice::Seek(uint32_t ms) {
    if (TrackCount() == 0) return;
    // Picks the last track that starts at or before ms: with tracks starting at 0, 180000 and
    // 400000, ms 250000 gives track 2 with offset 70000. A time before track 1's start gives
    // offset 0, and the offset is capped at the track's length.
    int track = 1;
    for (int t = 1; t <= TrackCount(); ++t)
        if (TrackPosition(t) <= ms) track = t;
    m_offset = std::min(ms - std::min(ms, TrackPosition(track)), TrackLength(track));
    m_atDiscEnd = false;
    m_playing = false;
    // The same track stays open and is only stopped and moved; a different track is closed, so
    // Play reopens it at m_offset.
    if (m_track && track == m_trackNo) {
        m_track->Stop();
        m_track->Seek(int64_t(m_offset) * kUnitsPerMs);
    } else {
        m_track.reset();
        m_trackNo = track;
    }
}

void CdDevice::Play() {
    if (TrackCount() == 0) return;
    if (m_atDiscEnd) return;
    if (!m_track) {
        if (!OpenTrack(m_trackNo)) return;
        if (m_offset > 0) m_track->Seek(int64_t(m_offset) * kUnitsPerMs);
    }
    m_track->Run();
    m_playing = true;
}

void CdDevice::Stop() {
    if (m_track) {
        // Keeps the place within the track, so that a later reopen resumes there.
        m_offset = Position() - TrackPosition(m_trackNo);
        m_track->Stop();
    }
    m_playing = false;
}

bool CdDevice::OpenTrack(int track) {
    m_track.reset();
    m_trackNo = track;
    m_error.clear();
    // On failure, m_track stays empty and m_error is set, so GetMode reports Other.
    std::unique_ptr<platform::MediaPlayback> playback = m_newPlayback ? m_newPlayback() : nullptr;
    if (!playback) {
        m_error = QStringLiteral("no playback");
        return false;
    }
    if (playback->OpenCdTrack(m_device, track) != platform::MediaOpen::Ok) {
        m_error = playback->Error();
        if (m_error.isEmpty()) m_error = QStringLiteral("track %1 cannot be played").arg(track);
        return false;
    }
    m_track = std::move(playback);
    return true;
}
