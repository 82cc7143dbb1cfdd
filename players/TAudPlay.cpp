/*
 * Runs the music player's transport for four sources chosen by m_playMode: 'F' one file, 'P' the
 * play directory, 'L' the play list, 'C' an audio CD. OpenFilePath sets the mode and calls
 * OpenMedia, which makes a playback object through the backend's factory; Play and Stop then drive
 * that object or the CD device. While playing, the 500 ms progress timer calls UpdateProgress. It
 * polls the state into m_playState, shows the elapsed time and, at a natural end, loops, steps to
 * the next entry or stops. m_halted tells that natural end apart from a stop the user made.
 */
#include "players/TAudPlay.h"

#include <QThreadPool>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "imglib/TImgCtx.h"
#include "platform/prompt.h"
#include "platform/win_path.h"
#include "players/album_media_path.h"
#include "players/aud_play_common.h"
#include "widgets/ObButton.h"
#include "widgets/ObLook.h"
#include "widgets/ObSlider.h"
#include "widgets/ObText.h"

using namespace audplay;

namespace {

constexpr int kProgressMs = 500;

}  // namespace

// 125000 ms gives 2 minutes and 125 % 60 = 5 seconds, so "2:05". Minutes are not capped at 59.
QString TimeText(uint32_t ms) {
    const uint32_t seconds = (ms / 1000) % 60;
    return QString::number(ms / 60000) + ':' + (seconds < 10 ? "0" : "") + QString::number(seconds);
}

// A Source points at one list's members so that the same stepping code serves both lists. Modes
// 'F' and 'C' give an empty Source, which tests false.
TAudPlay::Source TAudPlay::DirSource() { return {&m_dirFiles, &m_dirPlayed, &m_dirIndex, &m_dirRemaining}; }
TAudPlay::Source TAudPlay::ListSource() { return {&m_playListFiles, &m_listPlayed, &m_listIndex, &m_listRemaining}; }
TAudPlay::Source TAudPlay::CurrentSource() {
    if (m_playMode == 'P') return DirSource();
    if (m_playMode == 'L') return ListSource();
    return {};
}

TAudPlay::TAudPlay(TAppCore* core, TAlbum* album, MusicBackend backend)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_core(core),
      m_album(album),
      m_backend(std::move(backend)) {
    setFocusPolicy(Qt::StrongFocus);
    m_titleColor = m_fileColor;
    m_progress.setInterval(kProgressMs);
    // A tick that comes while progress is off is dropped, since UpdateProgress can clear the flag
    // without stopping the timer.
    connect(&m_progress, &QTimer::timeout, this, [this] {
        if (m_progressOn) UpdateProgress();
    });
    BuildWindow();
    hide();
}

TAudPlay::~TAudPlay() {
    Stop();
    ReleaseMedia();
    m_dirFiles.clear();
    m_dirPlayed.clear();
    m_playListFiles.clear();
    m_listPlayed.clear();
    m_cd.reset();
}

void TAudPlay::Inform(const QString& text) {
    // SetQuiet silences Inform only. Report, used for open failures, always reaches the prompts
    // when there is a core.
    if (!m_quiet) Report(text);
}

void TAudPlay::Report(const QString& text) {
    if (m_core) m_core->Prompts().Info(text);
}

// ---- state and transport ------------------------------------------------------------------

void TAudPlay::QueryState() {
    // The state is 'r' for running, 'p' for paused or stopped, and 'x' when there is nothing to
    // ask.
    if (m_playMode == 'C') {
        m_playState = 'x';
        if (!m_cd) return;
        switch (m_cd->GetMode()) {
            case CdDevice::Mode::Play: m_playState = 'r'; break;
            case CdDevice::Mode::Pause:
            case CdDevice::Mode::Stop: m_playState = 'p'; break;
            case CdDevice::Mode::Other: break;
        }
        return;
    }
    m_playState = 'x';
    if (!m_media) return;
    switch (m_media->State(kStateWait)) {
        case platform::MediaState::Running: m_playState = 'r'; break;
        case platform::MediaState::Paused:
        case platform::MediaState::Stopped: m_playState = 'p'; break;
        case platform::MediaState::None: break;
    }
}

void TAudPlay::Play() {
    if (m_playMode == 'C' && m_cd) {
        // A CD resumes at its stored position only for a track in range that has not yet played to
        // its end.
        if (m_trackNo >= 1 && m_trackNo <= m_trackCount && m_trackElapsed < m_lengthMs) {
            m_cd->Seek(m_trackStart + m_trackElapsed);
            m_cd->Play();
        }
    } else if (m_media) {
        m_media->Run();
    } else {
        return;
    }
    ShowPlayImage(true);
    m_halted = false;
    m_resumeWanted = false;
    SetProgressTimer(true);
}

void TAudPlay::Stop() {
    m_progress.stop();
    m_progressOn = false;
    if (m_playMode == 'C' && m_cd) m_cd->Stop();
    if (m_media) m_media->Stop();
    ShowPlayImage(false);
    // This marks a stop the user asked for, which UpdateProgress does not treat as the end of a
    // track.
    m_halted = true;
    m_resumeWanted = false;
}

void TAudPlay::TogglePlay() {
    m_resumeWanted = false;
    if (m_curFile.isEmpty()) return;
    QueryState();
    // A 'p' state while polls still run means playback is meant to go on, so it also counts as
    // playing and is stopped.
    if (m_playState == 'r' || (m_playState == 'p' && m_progressOn)) {
        Stop();
        m_resumeWanted = true;
    } else {
        Play();
    }
}

void TAudPlay::SetProgressTimer(bool on) {
    m_progress.stop();
    if (on) m_progress.start();
    m_progressOn = on;
}

// ---- single file --------------------------------------------------------------------------

void TAudPlay::PlayDirFromAlbum(TAlbum* album) {
    // A play directory once set is kept, and the album's AudioDir stands in when the album has no
    // PlayDir.
    if (!album || !m_playDir.isEmpty()) return;
    QString dir = album->LocalPath(album->PlayDir);
    if (dir.isEmpty()) dir = album->LocalPath(album->AudioDir);
    if (!dir.isEmpty()) SetPlayDir(album->AV.IncludeSubDirs(), dir, album->AV.RandomSeq());
}

void TAudPlay::PlayFile(TAlbum* album, const QByteArray& file, bool playNow) {
    m_album = album;
    PlayDirFromAlbum(album);
    if (file.isEmpty()) return;
    OpenFilePath(album != nullptr, AlbumMediaPath(album, album ? album->AudioDir : QByteArray(), file), playNow);
}

void TAudPlay::OpenFilePath(bool fromAlbum, const QString& path, bool playNow) {
    // Reopening the current file is skipped only for paths that did not come from an album.
    if (!fromAlbum && path == m_curFile) return;
    if (!OrbImgUt::TImgCtx::FileFound(path)) {
        Inform(QStringLiteral("Audio File does not exist!  -  ") + path);
        return;
    }
    Stop();
    m_curFile = m_curTitle = path;
    m_playOnOpen = playNow;
    // Mode 'F' has no Source, so OpenMedia adds no "(n of m)" to the title.
    m_playMode = 'F';
    SetTitleColor(m_fileColor);
    SetButtonFont(m_playDirBtn, false, false);
    SetButtonFont(m_cdBtn, false, false);
    OpenMedia();
}

void TAudPlay::OpenMedia() {
    // The state is read before Stop so that a file that was running goes on with the new one.
    QueryState();
    const char previous = m_playState;
    Stop();
    ReleaseMedia();
    if (m_curFile.isEmpty()) {
        m_title->SetText(QString());
        return;
    }
    // Without a factory, the open counts as an init failure with its own error text.
    std::unique_ptr<platform::MediaPlayback> media = m_backend.newPlayback ? m_backend.newPlayback() : nullptr;
    const platform::MediaOpen opened = media ? media->OpenFile(m_curFile) : platform::MediaOpen::InitFailed;
    if (opened != platform::MediaOpen::Ok) {
        m_lastError = media ? media->Error() : QStringLiteral("no media library");
        Report(opened == platform::MediaOpen::InitFailed ? QStringLiteral("Audio Init failed!")
                                                         : QStringLiteral("Audio Render failed!\n") + m_curFile);
        ShowTitle(m_curTitle);
        return;
    }
    m_media = std::move(media);
    m_media->SetVolume(1.0);
    m_lengthMs = 0;
    // ReleaseMedia reset m_duration, so TakeLength asks the new media for its length.
    TakeLength();
    ShowLength(m_lengthMs);
    ShowElapsed(0);

    QString title = m_curTitle;
    // The entry at index 2 of 10 files reads "(3 of 10)".
    if (Source src = CurrentSource(); src && !src.files->empty())
        title += QStringLiteral("  (%1 of %2)").arg(*src.index + 1).arg(src.files->size());
    ShowTitle(title);
    if (m_playOnOpen || previous == 'r') {
        Play();
        m_playOnOpen = false;
    }
}

// Some files (constant-bitrate MP3 among them) tell their length only once they play: it is
// asked for again at each poll until it is known.
void TAudPlay::TakeLength() {
    if (m_duration > 0 || !m_media) return;
    m_duration = m_media->Duration();
    if (m_duration <= 0) return;
    m_lengthMs = ClampMs(m_duration / kUnitsPerMs);
    ShowLength(m_lengthMs);
}

void TAudPlay::ReleaseMedia() {
    m_media.reset();
    m_duration = 0;
}

// ---- progress -----------------------------------------------------------------------------

void TAudPlay::UpdateProgress() {
    // Polled is emitted when this object leaves scope, so every return below emits it.
    struct AfterPoll {
        TAudPlay* player;
        ~AfterPoll() { emit player->Polled(); }
    } after{this};
    QueryState();
    if (m_playState != 'x') {
        uint32_t elapsed = 0;
        if (m_playMode == 'C') {
            // Without CD progress, the poll ends here before any end-of-track handling.
            if (!CdProgress(elapsed)) return;
        } else if (m_media) {
            TakeLength();
            const int64_t position = m_media->Position();
            elapsed = ClampMs(position / kUnitsPerMs);
            // An unknown length ends nothing until the stream itself ends.
            if (m_media->AtEnd() || (m_duration > 0 && position >= m_duration)) {
                Stop();
                elapsed = m_lengthMs;
                // Stop marked this end as a user stop. Clearing m_halted lets the code below treat
                // it as a natural end.
                m_halted = false;
                m_playState = 'x';
            }
        }
        ShowElapsed(elapsed);
    }
    if (m_playState == 'r') return;

    m_progressOn = false;
    bool keep = false;
    if (!m_halted) {
        m_halted = true;
        if (m_playMode == 'C') {
            Stop();
            // A CD moves on only with loop or CD random on, and Stop has already stopped the
            // timer.
            if (m_loopOn || m_cdRandom) NextTrack();
            return;
        }
        if (m_playMode == 'F') {
            if (m_loopOn) {
                if (m_media) m_media->Seek(0);
                Play();
            }
            keep = m_loopOn;
        } else if (Source src = CurrentSource()) {
            // With neither loop nor random, playback ends after the last entry: index 9 of 10
            // files stops.
            if (m_loopOn || m_randomOn || *src.index < int(src.files->size()) - 1) {
                NextTrack();
                Play();
                keep = true;
            }
        }
    }
    // When keep is set, Play has already restarted the timer. In every other case, including a
    // user stop, the timer is stopped.
    if (!m_curFile.isEmpty() && keep)
        m_progressOn = true;
    else
        SetProgressTimer(false);
}

