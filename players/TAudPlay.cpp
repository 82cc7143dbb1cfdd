#include "players/TAudPlay.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QThreadPool>

#include <algorithm>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "imglib/TImgCtx.h"
#include "platform/prompt.h"
#include "platform/random_source.h"
#include "platform/win_path.h"
#include "players/play_dir_scan.h"
#include "widgets/ElideText.h"
#include "widgets/ObButton.h"
#include "widgets/ObLook.h"
#include "widgets/ObPanel.h"
#include "widgets/ObSlider.h"
#include "widgets/ObText.h"

namespace {

constexpr int kProgressMs = 500;
constexpr std::chrono::milliseconds kStateWait{100};
constexpr int64_t kUnitsPerMs = 10'000;
constexpr int kSliderEnd = 200;
const QSize kDesignSize{432, 62};

const QColor kGrey{166, 166, 166};
const QColor kButtonSecond{0, 0, 0};
const QColor kButtonFace{111, 44, 44};
const QColor kButtonHot{33, 66, 101};

// The name of a play-list entry: what follows the last "\", "/" or ":".
QString EntryName(const QString& entry) {
    const qsizetype cut = std::max({entry.lastIndexOf('\\'), entry.lastIndexOf('/'), entry.lastIndexOf(':')});
    return entry.mid(cut + 1);
}

QString WithSeparator(const QString& folder) {
    return folder.isEmpty() || platform::IsPathSeparator(folder.back()) ? folder : folder + '/';
}

uint32_t ClampMs(int64_t ms) { return uint32_t(std::clamp<int64_t>(ms, 0, UINT32_MAX)); }

}  // namespace

QString TimeText(uint32_t ms) {
    const uint32_t seconds = (ms / 1000) % 60;
    return QString::number(ms / 60000) + ':' + (seconds < 10 ? "0" : "") + QString::number(seconds);
}

struct TAudPlay::Source {
    std::vector<QString>* files = nullptr;
    std::vector<char>* played = nullptr;
    int* index = nullptr;
    int* remaining = nullptr;
    explicit operator bool() const { return files != nullptr; }
};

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

// ---- window -------------------------------------------------------------------------------

ObText* TAudPlay::AddText(const QString& text, const QRect& r, const QColor& ink, bool framed) {
    auto* t = new ObText(text, m_panel);
    t->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    t->SetInk(ink);
    t->setFont(ObLook().ObStdFont);
    if (framed) {
        t->SetAlign(ObAlignCenter);
        t->SetFrame(ObFrame::ThinInset);
    }
    return t;
}

ObButton* TAudPlay::AddButton(const QString& text, const QRect& r, const QColor& ink, void (TAudPlay::*action)()) {
    auto* b = new ObButton(text, m_panel);
    b->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    b->setFont(ObLook().ObStdFont);
    b->SetColors(ink, kButtonSecond, kButtonFace, kButtonHot);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
    return b;
}

ObButton* TAudPlay::AddImageButton(const QString& image, const QRect& r, void (TAudPlay::*action)()) {
    ObButton* b = AddButton(QString(), r, kGrey, action);
    b->setObjectName(image);
    b->SetImage(image, ObLook().ObLookCh);
    return b;
}

void TAudPlay::BuildWindow() {
    m_panel = new ObPanel(this);
    m_panel->SetBaseRect(0, 0, kDesignSize.width(), kDesignSize.height());
    setGeometry(0, 0, kDesignSize.width(), kDesignSize.height());

    m_title = AddText(QString(), {4, 3, 330, 17}, m_fileColor, true);
    m_dirLabel = AddText(QStringLiteral("Directory"), {4, 23, 45, 15}, kGrey, false);
    m_folder = AddText(QString(), {49, 22, 240, 17}, kGrey, true);
    m_choose = AddButton(QStringLiteral("Choose"), {292, 22, 42, 18}, kGrey, &TAudPlay::ChoosePlayDir);
    m_play = AddImageButton(QStringLiteral("VidPlyOf"), {4, 41, 20, 18}, &TAudPlay::Play);
    m_stop = AddImageButton(QStringLiteral("VidStop"), {25, 41, 20, 18}, &TAudPlay::Stop);
    m_reset = AddImageButton(QStringLiteral("VidReset"), {46, 41, 20, 18}, &TAudPlay::Rewind);
    m_loop = AddButton(QStringLiteral("Loop"), {66, 41, 42, 18}, QColor(85, 187, 187), &TAudPlay::ToggleLoop);
    m_slider = new ObSlider(m_panel);
    m_slider->SetBaseRect(111, 42, 144, 18);
    m_slider->setRange(0, kSliderEnd);
    m_slider->setSingleStep(1);
    m_slider->setValue(0);
    m_slider->KeysOff = true;
    m_slider->setFocusPolicy(Qt::NoFocus);
    connect(m_slider, &QSlider::sliderReleased, this, &TAudPlay::SeekToSlider);
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove) QMetaObject::invokeMethod(this, &TAudPlay::SeekToSlider, Qt::QueuedConnection);
    });
    m_length = AddText(QString(), {258, 41, 38, 18}, QColor(0, 0, 111), true);
    m_position = AddText(QString(), {296, 41, 38, 18}, QColor(111, 0, 0), true);
    for (ObText* t : {m_length, m_position}) t->SetPaper(QColor(161, 161, 161), true);
    m_select = AddButton(QStringLiteral("Select"), {338, 3, 42, 18}, m_fileColor, &TAudPlay::SelectFile);
    m_help = AddButton(QStringLiteral("?"), {384, 3, 20, 18}, QColor(85, 153, 136), &TAudPlay::ShowHelp);
    m_hide = AddButton(QStringLiteral("M"), {408, 3, 20, 18}, QColor(204, 85, 85), &TAudPlay::HidePlayer);
    m_playDirBtn = AddButton(QStringLiteral("Play Dir"), {338, 22, 42, 18}, m_dirColor, &TAudPlay::PlayDirectory);
    m_random = AddButton(QStringLiteral("Random"), {384, 22, 44, 18}, QColor(204, 136, 119), &TAudPlay::ToggleRandom);
    m_cdBtn = AddButton(QStringLiteral("CD"), {338, 41, 42, 18}, m_cdColor, &TAudPlay::PlayCD);
    m_prev = AddImageButton(QStringLiteral("leftRnBRB"), {384, 41, 20, 18}, &TAudPlay::PrevTrack);
    m_next = AddImageButton(QStringLiteral("rightRnBRB"), {408, 41, 20, 18}, &TAudPlay::NextTrack);
    m_help->SizeStep = 7;
    m_hide->SizeStep = 5;
    QFont bold = ObStdFontAt(18);
    bold.setBold(true);
    m_help->setFont(bold);
    bold.setPixelSize(16);
    m_hide->setFont(bold);

    if (ObLook().ObSizeCh != 'n') ScaleLayout();
    if (ObLook().ObLookCh == 'S')
        ApplyLookS();
    else if (ObLook().ObLookCh == 'C')
        ApplyLookC();
}

void TAudPlay::ScaleLayout() {
    const ObLookSettings& s = ObLook();
    resize(int(float(kDesignSize.width()) * s.ObScaleX + 0.5f), int(float(kDesignSize.height()) * s.ObScaleY + 0.5f));
    const bool randomUnder = m_random->font().underline();
    const bool dirUnder = m_playDirBtn->font().underline();
    const bool cdUnder = m_cdBtn->font().underline();
    m_panel->ScaleLayout(true);
    m_play->SetImage(m_halted ? QStringLiteral("VidPlyOf") : QStringLiteral("VidPlyOn"), s.ObLookCh);
    m_play->setObjectName(m_halted ? QStringLiteral("VidPlyOf") : QStringLiteral("VidPlyOn"));
    m_stop->SetImage(QStringLiteral("VidStop"), s.ObLookCh);
    m_reset->SetImage(QStringLiteral("VidReset"), s.ObLookCh);
    m_prev->SetImage(QStringLiteral("leftRnBRB"), s.ObLookCh);
    m_next->SetImage(QStringLiteral("rightRnBRB"), s.ObLookCh);
    for (auto [button, step] : {std::pair{m_help, 7}, std::pair{m_hide, 5}}) {
        QFont f = ObStdFontAt(s.ObFontHt + step);
        f.setBold(true);
        button->setFont(f);
    }
    if (randomUnder) SetButtonFont(m_random, false, true);
    if (dirUnder) SetButtonFont(m_playDirBtn, false, true);
    if (cdUnder) SetButtonFont(m_cdBtn, true, true);
}

void TAudPlay::ApplyLookW() { m_panel->ApplyLookW(); }

void TAudPlay::ApplyLookS() {
    m_panel->ApplyLookS(SColorFace());
    for (ObText* t : {m_title, m_folder, m_length, m_position}) t->SetPaper(SColorPaper(), false);
}

void TAudPlay::ApplyLookC() {
    m_panel->ApplyLookC(ObLook().ObLookColor1);
    for (ObText* t : {m_title, m_folder, m_length, m_position}) t->SetPaper(ObLook().ObLookColor3, false);
}

void TAudPlay::SetTitleColor(const QColor& c) {
    m_titleColor = c;
    if (ObLook().ObLookCh != 'S') m_title->SetInk(c);
}

QColor TAudPlay::TitleInk() const { return m_title->Ink(); }

void TAudPlay::SetButtonFont(ObButton* b, bool bold, bool underline) {
    QFont f = b->font();
    if (!bold && !underline) {
        f = ObLook().ObStdFont;
    } else {
        f.setBold(f.bold() || bold);
        f.setUnderline(f.underline() || underline);
    }
    b->setFont(f);
}

void TAudPlay::ShowTitle(const QString& text) {
    m_title->SetText(ElideText(text, m_title->width() - 4, ObLook().ObStdFont));
    m_title->setToolTip(m_curFile);
}

void TAudPlay::ShowLength(uint32_t ms) { m_length->SetText(TimeText(ms)); }

void TAudPlay::ShowElapsed(uint32_t ms) {
    m_elapsedMs = ms;
    m_position->SetText(TimeText(ms));
    m_slider->setValue(m_lengthMs ? int(std::min<uint64_t>(uint64_t(ms) * kSliderEnd / m_lengthMs, kSliderEnd)) : 0);
}

QString TAudPlay::TitleText() const { return m_title->Text(); }
QString TAudPlay::LengthText() const { return m_length->Text(); }
QString TAudPlay::PositionText() const { return m_position->Text(); }
QString TAudPlay::FolderText() const { return m_folder->Text(); }
QString TAudPlay::LoopText() const { return m_loop->text(); }
int TAudPlay::SliderValue() const { return m_slider->value(); }
void TAudPlay::SetSliderValue(int value) { m_slider->setValue(value); }

ObButton* TAudPlay::ButtonFor(const QString& label) const {
    for (ObButton* b : m_panel->findChildren<ObButton*>())
        if (b->text() == label || b->objectName() == label) return b;
    return nullptr;
}

QRect TAudPlay::Rect() const {
    if (m_owner && m_open) return QRect(m_owner->mapFromGlobal(geometry().topLeft()), size());
    return QRect(QPoint(0, 0), size());
}

void TAudPlay::Open(QWidget* owner, const QRect& rect) {
    m_owner = owner;
    m_open = true;
    SetRect(rect);
}

void TAudPlay::SetRect(const QRect& rect) {
    const QPoint at = m_owner ? m_owner->mapToGlobal(rect.topLeft()) : rect.topLeft();
    setGeometry(QRect(at, rect.size()));
}

void TAudPlay::Close() {
    hide();
    m_open = false;
}

void TAudPlay::HidePlayer() { hide(); }

void TAudPlay::ShowHelp() {
    if (m_core) m_core->ShowHelp(QStringLiteral("Aud000.htm"));
}

// The player reacts to no key: each one goes to the owner window as if pressed there.
void TAudPlay::keyPressEvent(QKeyEvent* e) {
    QWidget* target = m_owner ? m_owner.data() : (m_core ? m_core->Owner : nullptr);
    if (target) {
        QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                       e->nativeModifiers(), e->text(), e->isAutoRepeat(), e->count());
        QCoreApplication::sendEvent(target, &copy);
    }
    e->accept();
}

void TAudPlay::keyReleaseEvent(QKeyEvent* e) { e->accept(); }

void TAudPlay::Inform(const QString& text) {
    if (!m_quiet) Report(text);
}

void TAudPlay::Report(const QString& text) {
    if (m_core) m_core->Prompts().Info(text);
}

// ---- state and transport ------------------------------------------------------------------

void TAudPlay::QueryState() {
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
        if (m_trackNo >= 1 && m_trackNo <= m_trackCount && m_trackElapsed < m_lengthMs) {
            m_cd->Seek(m_trackStart + m_trackElapsed);
            m_cd->Play();
        }
    } else if (m_media) {
        m_media->Run();
    } else {
        return;
    }
    m_play->SetImage(QStringLiteral("VidPlyOn"), ObLook().ObLookCh);
    m_play->setObjectName(QStringLiteral("VidPlyOn"));
    m_halted = false;
    m_resumeWanted = false;
    SetProgressTimer(true);
}

void TAudPlay::Stop() {
    m_progress.stop();
    m_progressOn = false;
    if (m_playMode == 'C' && m_cd) m_cd->Stop();
    if (m_media) m_media->Stop();
    m_play->SetImage(QStringLiteral("VidPlyOf"), ObLook().ObLookCh);
    m_play->setObjectName(QStringLiteral("VidPlyOf"));
    m_halted = true;
    m_resumeWanted = false;
}

void TAudPlay::TogglePlay() {
    m_resumeWanted = false;
    if (m_curFile.isEmpty()) return;
    QueryState();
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
    if (!album || !m_playDir.isEmpty()) return;
    QString dir = album->LocalPath(album->PlayDir);
    if (dir.isEmpty()) dir = album->LocalPath(album->AudioDir);
    if (!dir.isEmpty()) SetPlayDir(album->AV.IncludeSubDirs(), dir, album->AV.RandomSeq());
}

// A name the album gives, joined to the album's audio folder unless it is a full path, and found
// here as the album's paths are (another case, "\" for "/", the tail under the folder).
QString TAudPlay::AlbumAudioPath(TAlbum* album, const QByteArray& file) const {
    const QString name = album ? album->LocalPath(file) : QString::fromLocal8Bit(file);
    const QString dir = album ? album->LocalPath(album->AudioDir) : QString();
    const bool full = name.startsWith('/') || name.startsWith('\\') || platform::HasDriveLetter(name);
    const QString joined = dir.isEmpty() || full ? name : WithSeparator(dir) + name;
    const QString found = platform::ResolveExisting(joined, platform::EntryKind::File);
    if (!found.isEmpty()) return found;
    QString tail = joined;
    if (!dir.isEmpty() && platform::FindByTail(tail, WithSeparator(dir), false)) return tail;
    return joined;
}

void TAudPlay::PlayFile(TAlbum* album, const QByteArray& file, bool playNow) {
    m_album = album;
    PlayDirFromAlbum(album);
    if (file.isEmpty()) return;
    OpenFilePath(album != nullptr, AlbumAudioPath(album, file), playNow);
}

void TAudPlay::OpenFilePath(bool fromAlbum, const QString& path, bool playNow) {
    if (!fromAlbum && path == m_curFile) return;
    if (!OrbImgUt::TImgCtx::FileFound(path)) {
        Inform(QStringLiteral("Audio File does not exist!  -  ") + path);
        return;
    }
    Stop();
    m_curFile = m_curTitle = path;
    m_playOnOpen = playNow;
    m_playMode = 'F';
    SetTitleColor(m_fileColor);
    SetButtonFont(m_playDirBtn, false, false);
    SetButtonFont(m_cdBtn, false, false);
    OpenMedia();
}

void TAudPlay::OpenMedia() {
    QueryState();
    const char previous = m_playState;
    Stop();
    ReleaseMedia();
    if (m_curFile.isEmpty()) {
        m_title->SetText(QString());
        return;
    }
    std::unique_ptr<platform::MediaPlayback> media = m_backend.newPlayback ? m_backend.newPlayback() : nullptr;
    const platform::MediaOpen opened = media ? media->OpenFile(m_curFile) : platform::MediaOpen::InitFailed;
    if (opened != platform::MediaOpen::Ok) {
        m_lastError = media ? media->Error() : QStringLiteral("no media library");
        Report(opened == platform::MediaOpen::InitFailed ? QStringLiteral("Audio Init failed!")
                                                         : QStringLiteral("Audio Render failed!"));
        ShowTitle(m_curTitle);
        return;
    }
    m_media = std::move(media);
    m_media->SetVolume(1.0);
    m_duration = m_media->Duration();
    m_lengthMs = ClampMs(m_duration / kUnitsPerMs);
    ShowLength(m_lengthMs);
    ShowElapsed(0);

    QString title = m_curTitle;
    if (Source src = CurrentSource(); src && !src.files->empty())
        title += QStringLiteral("  (%1 of %2)").arg(*src.index + 1).arg(src.files->size());
    ShowTitle(title);
    if (m_playOnOpen || previous == 'r') {
        Play();
        m_playOnOpen = false;
    }
}

void TAudPlay::ReleaseMedia() {
    m_media.reset();
    m_duration = 0;
}

// ---- progress -----------------------------------------------------------------------------

void TAudPlay::UpdateProgress() {
    struct AfterPoll {
        TAudPlay* player;
        ~AfterPoll() { emit player->Polled(); }
    } after{this};
    QueryState();
    if (m_playState != 'x') {
        uint32_t elapsed = 0;
        if (m_playMode == 'C') {
            if (!CdProgress(elapsed)) return;
        } else if (m_media) {
            const int64_t position = m_media->Position();
            elapsed = ClampMs(position / kUnitsPerMs);
            // An unknown length ends nothing until the stream itself ends.
            if (m_media->AtEnd() || (m_duration > 0 && position >= m_duration)) {
                Stop();
                elapsed = m_lengthMs;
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
            if (m_loopOn || m_randomOn || *src.index < int(src.files->size()) - 1) {
                NextTrack();
                Play();
                keep = true;
            }
        }
    }
    if (!m_curFile.isEmpty() && keep)
        m_progressOn = true;
    else
        SetProgressTimer(false);
}

// ---- play directory and play list ---------------------------------------------------------

void TAudPlay::SetPlayDir(bool includeSubDirs, const QString& folder, bool random) {
    m_playDir = folder;
    m_folder->SetText(ElideText(folder, m_folder->width() - 4, ObLook().ObStdFont));
    m_folder->setToolTip(folder);
    m_includeSubDirs = includeSubDirs;
    if (random != m_randomOn) ToggleRandom();
    m_dirScanned = false;
    ++m_scanGeneration;
    m_scanning = false;
}

QString TAudPlay::DirEntryPath(const QString& entry) const { return WithSeparator(m_playDir) + entry; }

void TAudPlay::PlayDirectory() {
    if (m_playDir.isEmpty()) {
        Inform(QStringLiteral("Please choose a Play Directory"));
        return;
    }
    Stop();
    if (m_scanning) {
        m_playAfterScan = true;
        return;
    }
    if (!m_dirScanned) {
        m_dirFiles.clear();
        m_dirPlayed.clear();
        m_dirScanned = true;
        m_dirIndex = 0;
        m_dirRemaining = 0;
        m_scanning = true;
        m_playAfterScan = true;
        const int generation = m_scanGeneration;
        const QString folder = m_playDir;
        const bool subDirs = m_includeSubDirs;
        QPointer<TAudPlay> self(this);
        QThreadPool::globalInstance()->start([self, generation, folder, subDirs] {
            PlayDirScan scan = ScanPlayDir(folder, subDirs);
            if (!self) return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, generation, scan = std::move(scan)]() mutable {
                    if (!self || generation != self->m_scanGeneration) return;
                    self->m_scanning = false;
                    self->m_dirFiles = std::move(scan.files);
                    self->m_dirRemaining = int(self->m_dirFiles.size());
                    self->m_dirPlayed.assign(self->m_dirFiles.size(), 0);
                    // A folder that is not there ends the first call without a word.
                    if (scan.folderFound && self->m_playAfterScan) self->AfterScan();
                    self->m_playAfterScan = false;
                },
                Qt::QueuedConnection);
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
    if (m_randomOn) {
        SetButtonFont(m_random, false, true);
        NextDirTrack();
    } else {
        SetButtonFont(m_random, false, false);
    }
    m_dirIndex = std::clamp(m_dirIndex, 0, int(m_dirFiles.size()) - 1);
    m_curTitle = m_dirFiles[size_t(m_dirIndex)];
    m_curFile = DirEntryPath(m_curTitle);
    OpenMedia();
}

void TAudPlay::ClearPlayList() { m_playListFiles.clear(); }

void TAudPlay::AddToPlayList(TAlbum* album, const QByteArray& file) {
    if (!album) return;
    m_album = album;
    PlayDirFromAlbum(album);
    m_playListFiles.push_back(AlbumAudioPath(album, file));
}

void TAudPlay::PlayList() {
    m_listIndex = 0;
    m_listRemaining = int(m_playListFiles.size());
    if (m_playListFiles.empty()) return;
    Stop();
    m_listPlayed.assign(m_playListFiles.size(), 0);
    SetTitleColor(m_fileColor);
    SetButtonFont(m_playDirBtn, false, false);
    SetButtonFont(m_cdBtn, false, false);
    m_playMode = 'L';
    if (m_randomOn) NextDirTrack();
    m_curFile = m_playListFiles[size_t(m_listIndex)];
    m_curTitle = EntryName(m_curFile);
    OpenMedia();
}

void TAudPlay::NextDirTrack() {
    Source src = CurrentSource();
    if (!src) return;
    const int count = int(src.files->size());
    *src.remaining = std::min(*src.remaining, count);
    if (*src.remaining < 1) {
        src.played->assign(size_t(count), 0);
        *src.remaining = count;
    }
    src.played->resize(size_t(count), 0);
    *src.index = 0;
    if (*src.remaining <= 0 || !m_core) return;
    int r = m_core->Rng().Random(*src.remaining);
    --*src.remaining;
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
    const bool wasRunning = m_playState == 'r';
    if (wasRunning) Stop();
    // Each round either opens an entry or removes an empty one, so the list bounds the rounds.
    while (!src.files->empty()) {
        const int count = int(src.files->size());
        if (m_randomOn)
            NextDirTrack();
        else
            *src.index = forward ? (*src.index + 1) % count : (*src.index - 1 + count) % count;
        *src.index = std::clamp(*src.index, 0, count - 1);
        const QString& entry = (*src.files)[size_t(*src.index)];
        if (m_playMode == 'P') {
            m_curTitle = entry;
            m_curFile = DirEntryPath(entry);
        } else {
            m_curFile = entry;
            m_curTitle = EntryName(entry);
        }
        OpenMedia();
        if (!m_curFile.isEmpty()) break;
        src.files->erase(src.files->begin() + *src.index);
        if (size_t(*src.index) < src.played->size()) src.played->erase(src.played->begin() + *src.index);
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
    bool& flag = m_playMode == 'C' ? m_cdRandom : m_randomOn;
    flag = !flag;
    SetButtonFont(m_random, false, flag);
}

QWidget* TAudPlay::DialogOwner() const {
    if (m_owner) return m_owner;
    return m_core ? m_core->Owner : nullptr;
}

void TAudPlay::ChoosePlayDir() {
    if (!m_core) return;
    if (!m_backend.dialogs) {
        qWarning("The folder dialog is not available here.");
        return;
    }
    m_core->InputOn = false;
    OrbImgUt::SelectFolderAsk ask;
    ask.folder = m_playDir;
    ask.title = QStringLiteral("Audio Play Directory");
    ask.showSubDirsOption = true;
    ask.includeSubDirs = m_includeSubDirs;
    const OrbImgUt::FolderChoice choice = m_backend.dialogs->SelectFolder(DialogOwner(), ask);
    if (choice.ok) {
        if (m_playMode == 'P') {
            QueryState();
            if (m_playState == 'r') Stop();
        }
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
    if (choice.ok && !choice.file.isEmpty()) {
        PlayDirFromAlbum(m_album);
        OpenFilePath(m_album != nullptr, choice.file, true);
    }
    m_core->InputOn = true;
}

// ---- audio CD -----------------------------------------------------------------------------

void TAudPlay::PlayCD() {
    Stop();
    m_cd.reset();
    m_trackCount = 0;
    m_trackNo = 0;
    if (m_searchingCd) return;
    m_searchingCd = true;
    QPointer<TAudPlay> self(this);
    MusicBackend backend = m_backend;
    QThreadPool::globalInstance()->start([self, backend] {
        QString device;
        platform::CdToc toc;
        const QStringList drives = backend.cdDrives ? backend.cdDrives() : QStringList();
        for (const QString& drive : drives) {
            platform::CdToc read;
            if (!backend.readToc || !backend.readToc(drive, read)) continue;
            if (std::any_of(read.tracks.begin(), read.tracks.end(), [](const platform::CdTrack& t) { return t.audio; })) {
                device = drive;
                toc = std::move(read);
                break;
            }
        }
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(), [self, device, toc] {
                if (self) self->AfterCdSearch(device, toc);
            },
            Qt::QueuedConnection);
    });
}

void TAudPlay::AfterCdSearch(const QString& device, const platform::CdToc& toc) {
    m_searchingCd = false;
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
        m_trackNo = uint32_t(m_core ? m_core->Rng().Random(int(m_trackCount)) : 0) + 1;
    } else {
        SetButtonFont(m_random, false, false);
        m_trackNo = m_trackCount > 0 ? 1 : 0;
    }
    SetTitleColor(m_cdColor);
    m_title->SetText(m_curFile);
    SetButtonFont(m_cdBtn, true, true);
    SetButtonFont(m_playDirBtn, false, false);
    m_playMode = 'C';
    SelectCDTrack();
    Play();
    m_playOnOpen = false;
}

void TAudPlay::SelectCDTrack() {
    if (!m_cd) return;
    m_trackStart = m_cd->TrackPosition(int(m_trackNo));
    m_trackElapsed = 0;
    m_lengthMs = m_cd->TrackLength(int(m_trackNo));
    m_cd->Seek(m_trackStart);
    ShowLength(m_lengthMs);
    ShowElapsed(0);
    ShowTitle(QStringLiteral("%1 - Track:  %2 of %3").arg(m_curFile).arg(m_trackNo).arg(m_trackCount));
    // The end of the last track is seen before the drive stops.
    if (m_trackNo == m_trackCount && m_lengthMs > 100) m_lengthMs -= 100;
}

bool TAudPlay::CdProgress(uint32_t& elapsed) {
    if (!m_cd) return false;
    // Signed: a position read that fails (0) must not count as the track's end.
    int64_t played = std::max<int64_t>(int64_t(m_cd->Position()) - m_trackStart, 0);
    if (played < m_lengthMs) {
        m_trackElapsed = elapsed = uint32_t(played);
        return true;
    }
    if (m_cdRandom) {
        Stop();
        NextTrack();
        return false;
    }
    if (m_trackNo < m_trackCount) {
        ++m_trackNo;
        m_trackStart = m_cd->TrackPosition(int(m_trackNo));
        m_lengthMs = m_cd->TrackLength(int(m_trackNo));
        ShowLength(m_lengthMs);
        ShowTitle(QStringLiteral("%1 - Track:  %2 of %3").arg(m_curFile).arg(m_trackNo).arg(m_trackCount));
        played = std::max<int64_t>(int64_t(m_cd->Position()) - m_trackStart, 0);
        m_trackElapsed = elapsed = uint32_t(played);
        return true;
    }
    Stop();
    if (m_loopOn) PlayCD();
    return false;
}

void TAudPlay::StepCD(bool forward) {
    if (!m_cd) return;
    if (m_playState == 'r') Stop();
    if (m_trackCount == 0) return;
    uint32_t t;
    if (m_cdRandom) {
        t = uint32_t(m_core ? m_core->Rng().Random(int(m_trackCount)) : 0) + 1;
        if (t == m_trackNo) t = forward ? m_trackNo % m_trackCount + 1 : (m_trackNo > 1 ? m_trackNo - 1 : m_trackCount);
    } else {
        t = forward ? m_trackNo % m_trackCount + 1 : (m_trackNo > 1 ? m_trackNo - 1 : m_trackCount);
    }
    m_trackNo = t;
    SelectCDTrack();
    Play();
}

// ---- reset button and slider --------------------------------------------------------------

void TAudPlay::Rewind() {
    Stop();
    if (m_curFile.isEmpty()) return;
    ShowElapsed(0);
    if (m_playMode == 'C' && m_cd) {
        if (m_trackElapsed > 0) {
            m_trackElapsed = 0;
            m_cd->Seek(m_trackStart);
        } else {
            PlayCD();
        }
        return;
    }
    if (m_media && m_media->Position() > 1) {
        m_media->Seek(0);
        return;
    }
    Source src = CurrentSource();
    if (!src || src.files->empty()) return;
    *src.index = 0;
    *src.remaining = 0;
    if (m_randomOn) NextDirTrack();
    const QString& entry = (*src.files)[size_t(*src.index)];
    if (m_playMode == 'P') {
        m_curTitle = entry;
        m_curFile = DirEntryPath(entry);
    } else {
        m_curFile = entry;
        m_curTitle = EntryName(entry);
    }
    OpenMedia();
}

void TAudPlay::SeekToSlider() {
    QueryState();
    if (m_playState == 'x') {
        m_slider->setValue(0);
        return;
    }
    const float fraction = float(m_slider->value()) * 0.005f;
    if (m_playMode == 'C') {
        if (m_cd) {
            const bool running = m_playState == 'r';
            m_cd->Seek(m_trackStart + uint32_t(float(m_lengthMs) * fraction));
            if (running) m_cd->Play();
        }
    } else if (m_media) {
        m_media->Seek(int64_t(double(m_duration) * double(fraction)));
    }
    UpdateProgress();
}
