/*
 * Chooses what the audio player plays, either a folder or a list. SetPlayDir records the folder
 * and makes any earlier scan stale. PlayDirectory then scans it aside once, and AfterScan opens
 * the current entry in mode 'P'. PlayList opens the entries gathered by AddToPlayList in mode 'L'.
 * Both modes share NextDirTrack and StepTrack through CurrentSource, which gives the active list,
 * its index, a played-flag vector and a remaining count, so random play uses each entry once
 * before a new round. ChoosePlayDir and SelectFile show backend dialogs with core input switched
 * off.
 */
#include "players/TAudPlay.h"

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "platform/quit_signals.h"
#include "platform/random_source.h"
#include "platform/win_path.h"
#include "players/album_media_path.h"
#include "players/aud_play_common.h"
#include "players/play_dir_scan.h"
#include "imglib/elide_text.h"
#include "widgets/ObButton.h"
#include "widgets/ObLook.h"
#include "widgets/ObText.h"

using namespace audplay;

void TAudPlay::SetPlayDir(bool includeSubDirs, const QString& folder, bool random) {
    m_playDir = folder;
    // The label shows the path elided to its width less 4 pixels, and the tooltip keeps the full
    // path.
    m_folder->SetText(ElideText(folder, m_folder->width() - 4, ObLook().ObStdFont));
    m_folder->setToolTip(folder);
    m_includeSubDirs = includeSubDirs;
    if (random != m_randomOn) ToggleRandom();
    m_dirScanned = false;
    // Raising the generation makes the callback of a scan still running drop its result, and
    // clearing m_dirScanned makes the next PlayDirectory scan again.
    ++m_scanGeneration;
    m_scanning = false;
}

QString TAudPlay::DirEntryPath(const QString& entry) const { return WithSeparator(m_playDir) + entry; }

void TAudPlay::UseEntry(const QString& entry) {
    // In folder mode an entry is a name relative to m_playDir and also serves as the title. Other
    // entries are full paths whose title is their last component.
    if (m_playMode == 'P') {
        m_curTitle = entry;
        m_curFile = DirEntryPath(entry);
    } else {
        m_curFile = entry;
        m_curTitle = EntryName(entry);
    }
}

void TAudPlay::PlayDirectory() {
    if (m_playDir.isEmpty()) {
        Inform(QStringLiteral("Please choose a Play Directory"));
        return;
    }
    Stop();
    // A scan is already running, so it is asked to start play when it finishes instead of a second
    // scan being started.
    if (m_scanning) {
        m_playAfterScan = true;
        return;
    }
    if (!m_dirScanned) {
        m_dirFiles.clear();
        m_dirPlayed.clear();
        // The folder is marked as scanned before the scan ends, so later calls wait on m_scanning
        // and do not rescan.
        m_dirScanned = true;
        m_dirIndex = 0;
        m_dirRemaining = 0;
        m_scanning = true;
        m_playAfterScan = true;
        RunAside(
            this, [folder = m_playDir, subDirs = m_includeSubDirs] { return ScanPlayDir(folder, subDirs); },
            [this, generation = m_scanGeneration](PlayDirScan scan) {
                // A scan begun before the last SetPlayDir is stale and changes nothing.
                if (generation != m_scanGeneration) return;
                m_scanning = false;
                m_dirFiles = std::move(scan.files);
                m_dirRemaining = int(m_dirFiles.size());
                // Every entry starts unplayed, so random play can draw any of them.
                m_dirPlayed.assign(m_dirFiles.size(), 0);
                // A folder that is not there ends the first call without a word.
                if (scan.folderFound && m_playAfterScan) AfterScan();
                m_playAfterScan = false;
            });
        return;
    }
    AfterScan();
}

void TAudPlay::AfterScan() {
    if (m_dirFiles.empty()) {
        Inform(QStringLiteral("No Audio Files were found in that Directory!"));
        return;
    }
    SetTitleColor(m_dirColor);
    SetButtonFont(m_playDirBtn, false, true);
    SetButtonFont(m_cdBtn, false, false);
    m_playMode = 'P';
    m_playOnOpen = true;
    // Random play draws the first entry. Otherwise m_dirIndex keeps its current value, which is 0
    // after a fresh scan.
    if (m_randomOn) {
        SetButtonFont(m_random, false, true);
        NextDirTrack();
    } else {
        SetButtonFont(m_random, false, false);
    }
    // Keeps the index inside the list whatever earlier play left in it.
    m_dirIndex = std::clamp(m_dirIndex, 0, int(m_dirFiles.size()) - 1);
    UseEntry(m_dirFiles[size_t(m_dirIndex)]);
    OpenMedia();
}

void TAudPlay::ClearPlayList() { m_playListFiles.clear(); }

void TAudPlay::AddToPlayList(TAlbum* album, const QByteArray& file) {
    if (!album) return;
    m_album = album;
    PlayDirFromAlbum(album);
    // Each added file is a path built from the album and its audio folder.
    m_playListFiles.push_back(AlbumMediaPath(album, album->AudioDir, file));
}

void TAudPlay::PlayList() {
    m_listIndex = 0;
    // The index and count are reset before the empty check, so an empty list still clears them.
    m_listRemaining = int(m_playListFiles.size());
    if (m_playListFiles.empty()) return;
    Stop();
    m_listPlayed.assign(m_playListFiles.size(), 0);
    SetTitleColor(m_fileColor);
    SetButtonFont(m_playDirBtn, false, false);
    SetButtonFont(m_cdBtn, false, false);
    m_playMode = 'L';
    // Random mode draws the first entry, and otherwise play starts at index 0.
    if (m_randomOn) NextDirTrack();
    UseEntry(m_playListFiles[size_t(m_listIndex)]);
    OpenMedia();
}

// Draws one entry among those whose played flag is 0. For example, with flags {1,0,0,1}, remaining
// 2 and r = 1, index 1 uses up the r-th count and index 2 is chosen and marked played.
void TAudPlay::NextDirTrack() {
    Source src = CurrentSource();
    if (!src) return;
    // Remaining is capped at the list size, since StepTrack may have erased entries.
    const int count = int(src.files->size());
    *src.remaining = std::min(*src.remaining, count);
    // Nothing left means the round is over, so all flags are cleared and every entry becomes
    // drawable again.
    if (*src.remaining < 1) {
        src.played->assign(size_t(count), 0);
        *src.remaining = count;
    }
    // Resizing covers a flag vector shorter than the list, and new entries count as unplayed.
    src.played->resize(size_t(count), 0);
    *src.index = 0;
    // Without a core no draw is made, and index 0 stands.
    if (*src.remaining <= 0 || !m_core) return;
    int r = m_core->Rng().Random(*src.remaining);
    --*src.remaining;
    // r counts down over unplayed entries only, so the r-th unplayed entry is chosen.
    for (int i = 0; i < count; ++i) {
        if ((*src.played)[size_t(i)]) continue;
        if (r-- == 0) {
            *src.index = i;
            (*src.played)[size_t(i)] = 1;
            return;
        }
    }
}

void TAudPlay::NextTrack() { StepTrack(true); }
void TAudPlay::PrevTrack() { StepTrack(false); }

void TAudPlay::StepTrack(bool forward) {
    QueryState();
    if (m_playMode == 'C') {
        StepCD(forward);
        return;
    }
    Source src = CurrentSource();
    if (!src) return;
    // A running track is stopped while stepping, and the new entry is started afterwards.
    const bool wasRunning = m_playState == 'r';
    if (wasRunning) Stop();
    // Each round either opens an entry or removes an empty one, so the list bounds the rounds.
    while (!src.files->empty()) {
        const int count = int(src.files->size());
        // In order the index wraps. With 4 entries, forward from 3 gives 0 and back from 0 gives
        // 3.
        if (m_randomOn)
            NextDirTrack();
        else
            *src.index = forward ? (*src.index + 1) % count : (*src.index - 1 + count) % count;
        *src.index = std::clamp(*src.index, 0, count - 1);
        UseEntry((*src.files)[size_t(*src.index)]);
        OpenMedia();
        // An empty m_curFile after OpenMedia is taken as a failed open. The entry and its played
        // flag are then removed, and the step is repeated.
        if (!m_curFile.isEmpty()) break;
        src.files->erase(src.files->begin() + *src.index);
        if (size_t(*src.index) < src.played->size()) src.played->erase(src.played->begin() + *src.index);
        // For example, going forward from index 2 of 5: the entry is removed, left is 4 and the
        // index becomes 1, so the next round's +1 lands on the new index 2, the entry after the
        // removed one.
        const int left = int(src.files->size());
        if (left == 0) break;
        // The repeated step lands on the neighbour of the removed entry.
        *src.index = forward ? (*src.index - 1 + left) % left : *src.index % left;
    }
    if (wasRunning) Play();
}

void TAudPlay::ToggleLoop() {
    m_loopOn = !m_loopOn;
    m_loop->setText(m_loopOn ? QStringLiteral("=Loop=") : QStringLiteral("Loop"));
}

void TAudPlay::ToggleRandom() {
    // CD mode keeps its own random flag, separate from folder and list play.
    bool& flag = m_playMode == 'C' ? m_cdRandom : m_randomOn;
    flag = !flag;
    SetButtonFont(m_random, false, flag);
}

QWidget* TAudPlay::DialogOwner() const {
    // Dialogs belong to the window given to Open, or else to the core's owner.
    if (m_owner) return m_owner;
    return m_core ? m_core->Owner : nullptr;
}

void TAudPlay::ChoosePlayDir() {
    if (!m_core) return;
    if (!m_backend.dialogs) {
        qWarning("The folder dialog is not available here.");
        return;
    }
    // Core input is off while the modal dialog is up and is turned back on after it.
    m_core->InputOn = false;
    OrbImgUt::SelectFolderAsk ask;
    ask.folder = m_playDir;
    ask.title = QStringLiteral("Audio Play Directory");
    ask.showSubDirsOption = true;
    ask.includeSubDirs = m_includeSubDirs;
    const OrbImgUt::FolderChoice choice = m_backend.dialogs->SelectFolder(DialogOwner(), ask);
    // Nothing changes if the dialog is cancelled or ModalEnd reports an ending.
    if (choice.ok && !platform::ModalEnd::Ending()) {
        // In folder mode a running track stops and the new folder starts playing. In other modes
        // the folder is only stored for later.
        if (m_playMode == 'P') {
            QueryState();
            if (m_playState == 'r') Stop();
        }
        // The current random flag is passed, so the random setting is unchanged.
        SetPlayDir(choice.includeSubDirs, choice.folder, m_randomOn);
        if (m_playMode == 'P') PlayDirectory();
    }
    setFocus();
    m_core->InputOn = true;
}

void TAudPlay::SelectFile() {
    if (!m_core) return;
    if (!m_backend.dialogs) {
        qWarning("The file dialog is not available here.");
        return;
    }
    QString folder;
    // The dialog opens in the folder of the current file when it is an absolute path, else in the
    // play folder, else in the album's play folder or, failing that, its audio folder.
    if (m_curFile.startsWith('/') || platform::HasDriveLetter(m_curFile)) {
        QString name;
        platform::SplitLastComponent(m_curFile, folder, name);
    } else if (!m_playDir.isEmpty()) {
        folder = m_playDir;
    } else if (m_album) {
        folder = m_album->LocalPath(m_album->PlayDir);
        if (folder.isEmpty()) folder = m_album->LocalPath(m_album->AudioDir);
    }
    m_core->InputOn = false;
    OrbImgUt::OpenFileAsk ask;
    ask.title = QStringLiteral("Select Audio File");
    ask.folder = folder;
    ask.filterDesc = QStringLiteral("Audio Files");
    ask.filterPat = QStringLiteral(
        "*.wav;*.mp3;*.mp2;*.wma;*.snd;*.au;*.aif;*.aifc;*.aiff;*.mid;*.midi;*.rmi;*.ac3;*.aac;*.flac;*.mpc;*.mpp;*.asf;"
        "*.ogg");
    const OrbImgUt::FileChoice choice = m_backend.dialogs->OpenFile(DialogOwner(), ask);
    if (choice.ok && !choice.file.isEmpty() && !platform::ModalEnd::Ending()) {
        PlayDirFromAlbum(m_album);
        OpenFilePath(m_album != nullptr, choice.file, true);
    }
    m_core->InputOn = true;
}

