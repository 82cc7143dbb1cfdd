/*
 * A modal video player dialog built on a MediaPlayback made by its VideoBackend. The constructor
 * turns the album and file into the core's CurVideo and opens it. OpenVideo reads size and length,
 * places the window and starts a 15 ms frame timer, while Play starts a 500 ms progress timer that
 * updates the position and detects the end. Positions are in 100 ns units and are shown in ms.
 * Layout changes (controls, full screen) go through PlaceVideo, which resizes and centres the
 * window in place so that a running exec() is not ended.
 */
#include "players/TVidPlay.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "imglib/TImgCtx.h"
#include "platform/prompt.h"
#include "platform/quit_signals.h"
#include "platform/win_path.h"
#include "players/album_media_path.h"
#include "players/aud_play_common.h"
#include "imglib/elide_text.h"
#include "widgets/ObLook.h"
#include "widgets/ObPanel.h"
#include "widgets/ObSlider.h"
#include "widgets/ObText.h"

using namespace audplay;

namespace {

// Dividing a position by kUnitsPerMs gives milliseconds.
constexpr int64_t kOneSecond = 10'000'000;  // 100 ns units
constexpr int kProgressMs = 500;

}  // namespace

// The system backend makes video playbacks with a 3 s open limit and discovers media within the
// same limit.
VideoBackend VideoBackend::System() {
    VideoBackend b;
    b.newPlayback = [] {
        platform::PlaybackOptions options;
        options.video = true;
        options.openLimit = std::chrono::milliseconds(3000);
        return platform::MakeMediaPlayback(options);
    };
    b.discover = [](const QString& path, platform::MediaFacts& facts) {
        QString why;
        return platform::DiscoverMedia(path, facts, why, std::chrono::milliseconds(3000));
    };
    return b;
}

// A core is needed for any file to open. An album, when given, supplies the video folder for the
// file name.
TVidPlay::TVidPlay(TAppCore* core, TAlbum* album, const QByteArray& file, bool autoPlay, bool closeAtEnd,
                   bool showControls, VideoBackend backend)
    : QDialog(core ? core->Owner : nullptr),
      m_core(core),
      m_album(album),
      m_backend(std::move(backend)),
      m_autoPlay(autoPlay),
      m_closeAtEnd(closeAtEnd),
      m_showControls(showControls) {
    setWindowTitle(QStringLiteral("Video Player"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_progress.setInterval(kProgressMs);
    connect(&m_progress, &QTimer::timeout, this, [this] {
        if (m_progressOn) UpdateProgress();
    });
    // Frames are polled about every 15 ms while media is open, whether playing or not.
    m_frameTimer.setInterval(15);
    connect(&m_frameTimer, &QTimer::timeout, this, &TVidPlay::TakeFrame);
    BuildWindow();

    if (m_core) {
        if (!file.isEmpty()) m_core->CurVideo = AlbumMediaPath(album, album ? album->VideoDir : QByteArray(), file);
        // Only an existing file is opened, and a failed open releases whatever OpenVideo left
        // behind.
        if (OrbImgUt::TImgCtx::FileFound(m_core->CurVideo) && !OpenVideo()) ReleaseMedia();
    }
    // An unattended show must not stand behind an empty window that waits for an end.
    m_nothingToPlay = autoPlay && closeAtEnd && !m_media;
}

int TVidPlay::exec() {
    // The dialog closes at once when an unattended show has nothing to play, or when ModalEnd
    // reports an ending.
    if (m_nothingToPlay || platform::ModalEnd::Ending()) return QDialog::Rejected;
    return QDialog::exec();
}

TVidPlay::~TVidPlay() {
    Stop();
    ReleaseMedia();
}

QSize TVidPlay::ScreenSize() const {
    // The core's screen size comes first, then the primary screen, and 800×600 if there is
    // neither.
    if (m_core && m_core->ScreenW > 0 && m_core->ScreenH > 0) return {m_core->ScreenW, m_core->ScreenH};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(800, 600);
}

bool TVidPlay::OpenVideo() {
    ReleaseMedia();
    m_videoSizeKnown = false;
    // Without a core or a path nothing is opened, and the media stays released.
    if (!m_core || m_core->CurVideo.isEmpty()) return false;
    const QString path = m_core->CurVideo;
    m_fileName->SetText(ElideText(EntryName(path), m_fileName->width() - 4, ObLook().ObStdFont));

    m_facts = platform::MediaFacts{};
    // Failed discovery leaves the default facts, so size and length come from playback instead.
    if (m_backend.discover && !m_backend.discover(path, m_facts)) m_facts = platform::MediaFacts{};

    std::unique_ptr<platform::MediaPlayback> media = m_backend.newPlayback ? m_backend.newPlayback() : nullptr;
    // No playback object counts as an InitFailed open.
    const platform::MediaOpen opened = media ? media->OpenFile(path) : platform::MediaOpen::InitFailed;
    if (opened != platform::MediaOpen::Ok) {
        m_lastError = media ? media->Error() : QStringLiteral("no media library");
        // A file that cannot be played leaves the window empty without a word.
        if (opened == platform::MediaOpen::InitFailed)
            m_core->Prompts().Info(QStringLiteral("Video Init failed! - ") + m_lastError);
        else if (opened == platform::MediaOpen::OutputFailed)
            m_core->Prompts().Info(QStringLiteral("Video output could not be created! - ") + m_lastError);
        return false;
    }
    m_media = std::move(media);
    // Size comes from discovery first, else from the current frame. If both are empty, the old
    // width and height remain and the size is marked unknown.
    QSize size = m_facts.videoSize;
    if (size.isEmpty()) {
        uint64_t serial = 0;
        size = m_media->Frame(serial).size();
    }
    if (!size.isEmpty()) {
        m_videoW = size.width();
        m_videoH = size.height();
        m_videoSizeKnown = true;
    }
    PlaceVideo();
    m_media->SetVolume(1.0);
    m_duration = 0;
    TakeLength();
    // A rate chosen earlier is kept across files.
    if (m_rate != 1.0) m_media->SetRate(m_rate);
    m_length->SetText(TimeText(m_lengthMs));
    ShowPosition(0);
    m_rateField->SetText(RateText());
    m_frameTimer.start();
    if (m_autoPlay) {
        Play();
        m_autoPlay = false;
    } else {
        // Stepping one second forward and back leaves play paused at its position without running.
        // From 0 in a 10 s file it goes to 1 s, then back to 0.
        StepSecond(true);
        StepSecond(false);
    }
    return true;
}

void TVidPlay::ReleaseMedia() {
    m_videoSizeKnown = false;
    m_videoShown = false;
    m_frameTimer.stop();
    // The frame timer stops before the media goes, so TakeFrame is not left polling without it.
    m_media.reset();
    m_picture = QImage();
    m_frameSerial = 0;
    update();
}

// In place: hiding a window that runs exec() would end its modal loop.
void TVidPlay::PlaceVideo() {
    const QSize bar(ObScaleX(398), ObScaleY(40)), side(ObScaleX(14), ObScaleY(56));
    const QSize screen = ScreenSize();
    // Window and panel rects come from the video size, the screen, and the bar or side panel
    // depending on m_showControls.
    m_placement = PlaceVideoRects({m_videoW, m_videoH}, screen, m_showControls, bar, side);
    // The floor of 10 pixels applies after placement, so the placement above saw the raw size.
    m_videoW = std::max(m_videoW, 10);
    m_videoH = std::max(m_videoH, 10);
    QWidget* panel = VisiblePanel();
    panel->move(m_placement.panel);
    const QSize w = m_placement.window;
    // The window is centred on the screen.
    setGeometry((screen.width() - w.width()) / 2, (screen.height() - w.height()) / 2, w.width(), w.height());
    m_videoShown = m_videoSizeKnown;
    // The old picture and frame serial are cleared before TakeFrame takes a frame for the new
    // layout.
    m_picture = QImage();
    m_frameSerial = 0;
    TakeFrame();
    update();
}

void TVidPlay::Play() {
    if (!m_media) return;
    m_media->Run();
    ShowPlayImage(true);
    m_progress.start();
    m_progressOn = true;
}

void TVidPlay::Stop() {
    m_progress.stop();
    m_progressOn = false;
    ShowPlayImage(false);
    if (m_media) m_media->Stop();
}

void TVidPlay::StepSecond(bool forward) {
    Stop();
    if (!m_media) return;
    int64_t position = m_media->Position();
    // Back only if a full second lies behind, forward only if a full second remains. At 0.4 s a
    // step back stays at 0.4 s, and an unknown length (0) never steps forward.
    if (!forward && position >= kOneSecond) position -= kOneSecond;
    if (forward && m_duration - position >= kOneSecond) position += kOneSecond;
    m_media->Seek(position);
    m_media->Pause();
    UpdateProgress();
}

void TVidPlay::Rewind() {
    Stop();
    if (!m_media) return;
    m_media->Seek(0);
    m_media->Pause();
    ShowPosition(0);
    // A manual rewind cancels closing at the end.
    m_closeAtEnd = false;
}

void TVidPlay::ChangeRate(int direction) {
    if (!m_media) return;
    // In tenths, so that nine steps down from 1.0 land on 0.1 exactly and never below it.
    int tenths = int(std::lround(m_rate * 10));
    // From 0.2 a step down gives 0.1, and further steps stay at 0.1. Direction 0 resets to 1.0.
    if (direction < 0 && tenths > 1) --tenths;
    if (direction == 0) tenths = 10;
    if (direction > 0) ++tenths;
    m_rate = tenths / 10.0;
    m_media->SetRate(m_rate);
    m_rateField->SetText(RateText());
}

void TVidPlay::SeekToSlider() {
    if (!m_media) return;
    const float fraction = float(m_slider->value()) * 0.005f;
    // An unknown length seeks to 0.
    const int64_t target = m_duration > 0 ? int64_t(double(m_duration) * double(fraction)) : 0;
    m_media->Seek(target);
    m_position->SetText(TimeText(ClampMs(target / kUnitsPerMs)));
}

void TVidPlay::UpdateProgress() {
    if (!m_media) return;
    TakeLength();
    // A stop while not at the end is handled like an end: the controls stop and, with
    // close-at-end, the dialog closes.
    if (!m_media->AtEnd() && m_media->State(kStateWait) == platform::MediaState::Stopped) {
        Stop();
        if (m_closeAtEnd) CloseVideo();
        return;
    }
    const int64_t position = m_media->Position();
    ShowPosition(position);
    // An unknown length closes nothing until the stream itself ends.
    if (m_media->AtEnd() || (m_duration > 0 && position >= m_duration)) {
        Stop();
        if (m_closeAtEnd) CloseVideo();
    }
}

// Some files (constant-bitrate MP3 among them) tell their length only once they play.
void TVidPlay::TakeLength() {
    // Once a positive length is known it is kept. While it is 0, each progress tick asks again.
    if (m_duration > 0 || !m_media) return;
    m_duration = m_media->Duration();
    m_lengthMs = ClampMs(m_duration / kUnitsPerMs);
    if (m_duration > 0) m_length->SetText(TimeText(m_lengthMs));
}

void TVidPlay::ShowPosition(int64_t position) {
    // The slider is scaled from the position as a share of m_lengthMs, capped at kSliderEnd, and
    // stays at 0 while the length is unknown.
    const uint32_t ms = ClampMs(position / kUnitsPerMs);
    m_position->SetText(TimeText(ms));
    m_slider->setValue(m_lengthMs ? int(std::min<uint64_t>(uint64_t(ms) * kSliderEnd / m_lengthMs, kSliderEnd)) : 0);
}

void TVidPlay::CloseVideo() {
    Stop();
    ReleaseMedia();
    close();
}

int64_t TVidPlay::Position() const { return m_media ? m_media->Position() : 0; }

bool TVidPlay::Running() const {
    return m_media && m_media->State(kStateWait) == platform::MediaState::Running;
}

QString TVidPlay::RateText() const { return QString::number(m_rate, 'f', 1); }

// Swaps the bar and the side panel. A running video resumes after the relayout, and otherwise it
// stays paused.
void TVidPlay::ToggleControls() {
    m_showControls = !m_showControls;
    bool running = false;
    if (m_media && m_core && !m_core->CurVideo.isEmpty()) {
        running = Running();
        if (running) Stop();
    }
    m_bar->setVisible(m_showControls);
    m_side->setVisible(!m_showControls);
    PlaceVideo();
    if (running)
        Play();
    else if (m_media)
        m_media->Pause();
}

// The pipeline does not depend on the window, so only the window's style and placement change,
// both in place: setWindowFlags would hide the window and so end its modal loop.
void TVidPlay::ToggleFullScreen() {
    const bool running = Running();
    if (running) Stop();
    m_fullScreenOn = !m_fullScreenOn;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::FramelessWindowHint, m_fullScreenOn);
    overrideWindowFlags(flags);
    // The native window gets the same flags when it already exists.
    if (QWindow* window = windowHandle()) window->setFlags(flags);
    PlaceVideo();
    if (!m_media) return;
    if (running) {
        Play();
    } else {
        m_media->Pause();
        // The display is refreshed for the paused position.
        UpdateProgress();
    }
}

void TVidPlay::SelectFile() {
    // Choosing a file ends unattended close-at-end.
    m_closeAtEnd = false;
    Stop();
    if (!m_core) return;
    if (!m_backend.dialogs) {
        qWarning("The file dialog is not available here.");
        return;
    }
    OrbImgUt::OpenImageAsk ask;
    ask.title = QStringLiteral("Select Video File");
    ask.kind = OrbImgUt::kVideos;
    if (m_core->CurVideo.isEmpty()) {
        ask.folder = m_core->VidDir;
    } else {
        ask.file = m_core->CurVideo;
        QString name;
        platform::SplitLastComponent(m_core->CurVideo, ask.folder, name);
    }
    const OrbImgUt::FileChoice choice = m_backend.dialogs->OpenImage(this, ask);
    setFocus();
    if (!choice.ok || choice.file.isEmpty() || platform::ModalEnd::Ending()) return;
    m_core->CurVideo = choice.file;
    // A chosen file starts playing once opened, and OpenVideo clears the flag after Play.
    m_autoPlay = true;
    if (!OpenVideo()) ReleaseMedia();
}

void TVidPlay::ShowHelp() {
    if (m_core) m_core->ShowHelp(QStringLiteral("Vid100.htm"));
}
