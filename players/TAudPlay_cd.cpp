/*
 * Plays an audio CD. PlayCD clears the current disc and passes RunAside a drive search together
 * with a callback that hands the search result to AfterCdSearch. AfterCdSearch builds a CdDevice
 * from the first drive whose table of contents holds an audio track, picks the first track (random
 * or track 1) and starts play. SelectCDTrack seeks to the chosen track and refreshes the display.
 * CdProgress is polled with the elapsed time and moves on when a track ends, and StepCD moves one
 * track either way. Track numbers are 1-based, and 0 means no track.
 */
#include "players/TAudPlay.h"

#include "core/TAppCore.h"
#include "platform/random_source.h"
#include "players/aud_play_common.h"
#include "widgets/ObButton.h"
#include "widgets/ObText.h"

using namespace audplay;

void TAudPlay::PlayCD() {
    Stop();
    m_cd.reset();
    m_trackCount = 0;
    m_trackNo = 0;
    // A search already under way is left to finish, so a second press only clears the current
    // disc.
    if (m_searchingCd) return;
    m_searchingCd = true;
    struct Found {
        QString device;
        platform::CdToc toc;
    };
    // The backend is copied into the search, so the search reads no member of the player.
    RunAside(
        this,
        [backend = m_backend] {
            Found found;
            const QStringList drives = backend.cdDrives ? backend.cdDrives() : QStringList();
            for (const QString& drive : drives) {
                platform::CdToc read;
                if (!backend.readToc || !backend.readToc(drive, read)) continue;
                // Only a drive with at least one audio track is taken: data-only discs are
                // skipped, and the first matching drive wins.
                if (std::any_of(read.tracks.begin(), read.tracks.end(), [](const platform::CdTrack& t) { return t.audio; })) {
                    found = {drive, std::move(read)};
                    break;
                }
            }
            // An empty device name in the result means that no drive qualified.
            return found;
        },
        [this](Found found) { AfterCdSearch(found.device, found.toc); });
}

void TAudPlay::AfterCdSearch(const QString& device, const platform::CdToc& toc) {
    m_searchingCd = false;
    // The device is empty when there are no drives, no readable table of contents or no audio
    // track, or when the backend lacks cdDrives or readToc.
    if (device.isEmpty()) {
        Report(QStringLiteral("Audio CD could not be opened!"));
        return;
    }
    Stop();
    m_cd = std::make_unique<CdDevice>(device, toc, m_backend.newPlayback);
    m_curFile = QStringLiteral("CD");
    m_trackCount = uint32_t(m_cd->TrackCount());
    if (m_cdRandom && m_trackCount > 0) {
        SetButtonFont(m_random, false, true);
        // The draw is shifted by 1 to give a 1-based track number. Without a core the first track
        // is used.
        m_trackNo = uint32_t(m_core ? m_core->Rng().Random(int(m_trackCount)) : 0) + 1;
    } else {
        SetButtonFont(m_random, false, false);
        m_trackNo = m_trackCount > 0 ? 1 : 0;
    }
    SetTitleColor(m_cdColor);
    m_title->SetText(m_curFile);
    SetButtonFont(m_cdBtn, true, true);
    SetButtonFont(m_playDirBtn, false, false);
    // 'C' marks CD mode, which StepTrack, ToggleRandom, Rewind and SeekToSlider test.
    m_playMode = 'C';
    SelectCDTrack();
    Play();
    m_playOnOpen = false;
}

QString TAudPlay::CdTitle() const {
    // For example, "CD - Track:  3 of 12".
    return QStringLiteral("%1 - Track:  %2 of %3").arg(m_curFile).arg(m_trackNo).arg(m_trackCount);
}

void TAudPlay::SelectCDTrack() {
    if (!m_cd) return;
    m_trackStart = m_cd->TrackPosition(int(m_trackNo));
    m_trackElapsed = 0;
    m_lengthMs = m_cd->TrackLength(int(m_trackNo));
    m_cd->Seek(m_trackStart);
    ShowLength(m_lengthMs);
    ShowElapsed(0);
    ShowTitle(CdTitle());
    // The end of the last track is seen before the drive stops.
    if (m_trackNo == m_trackCount && m_lengthMs > 100) m_lengthMs -= 100;
}

bool TAudPlay::CdProgress(uint32_t& elapsed) {
    if (!m_cd) return false;
    // Signed: a position read that fails (0) must not count as the track's end.
    int64_t played = std::max<int64_t>(int64_t(m_cd->Position()) - m_trackStart, 0);
    // Still inside the current track, so progress is reported and true means play goes on.
    if (played < m_lengthMs) {
        m_trackElapsed = elapsed = uint32_t(played);
        return true;
    }
    // Random mode never runs on in order. It stops and lets NextTrack, through StepCD, pick and
    // start another track, so false is returned.
    if (m_cdRandom) {
        Stop();
        NextTrack();
        return false;
    }
    // In order, the disc runs on into the next track by itself, so only the track bookkeeping and
    // the display move, with no Seek.
    if (m_trackNo < m_trackCount) {
        ++m_trackNo;
        m_trackStart = m_cd->TrackPosition(int(m_trackNo));
        m_lengthMs = m_cd->TrackLength(int(m_trackNo));
        ShowLength(m_lengthMs);
        ShowTitle(CdTitle());
        played = std::max<int64_t>(int64_t(m_cd->Position()) - m_trackStart, 0);
        m_trackElapsed = elapsed = uint32_t(played);
        return true;
    }
    // Past the last track. With loop on, PlayCD searches the drives again and AfterCdSearch
    // restarts play.
    Stop();
    if (m_loopOn) PlayCD();
    return false;
}

void TAudPlay::StepCD(bool forward) {
    if (!m_cd) return;
    // A running disc is stopped and then restarted by Play below.
    if (m_playState == 'r') Stop();
    if (m_trackCount == 0) return;
    uint32_t t;
    if (m_cdRandom) {
        t = uint32_t(m_core ? m_core->Rng().Random(int(m_trackCount)) : 0) + 1;
        // A draw equal to the current track is replaced by the ordinary step, so the track changes
        // whenever there is more than one.
        if (t == m_trackNo) t = forward ? m_trackNo % m_trackCount + 1 : (m_trackNo > 1 ? m_trackNo - 1 : m_trackCount);
    } else {
        // Wraps both ways. With 12 tracks, forward from 12 gives 12 % 12 + 1 = 1, and back from 1
        // gives 12.
        t = forward ? m_trackNo % m_trackCount + 1 : (m_trackNo > 1 ? m_trackNo - 1 : m_trackCount);
    }
    m_trackNo = t;
    SelectCDTrack();
    Play();
}

