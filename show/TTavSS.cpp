#include "show/TTavSS.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TSaverSettings.h"
#include "core/decode_pool.h"
#include "core/photo_preparation.h"
#include "core/resource_textures.h"
#include "show/color_anim.h"
#include "show/show_album.h"
#include "show/preview_follow.h"
#include "show/show_exit.h"
#include "show/slide_compose.h"
#include "widgets/ObLook.h"
#include "widgets/OrbPix.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "platform/prompt.h"
#include "platform/x11_host.h"
#include "platform/x11_window.h"

namespace {

enum CursorKind { kBlankCursor = 0, kArrowCursor = 1 };

// The keys a box over the show answers (its default button, its escape, its focused button).
bool AnswersBox(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Space;
}

// How often the show asks the X server about its host: inside a screensaver's window and in the
// preview it must end within 150 ms of that window going away.
constexpr int kHostPollMs = 100;
// How often the pointer is asked while a box stands over the show.
constexpr int kPromptWatchMs = 50;
// How often the full-screen show tells the X server that the display is in use.
constexpr int kAwakeMs = 30000;
// The photos held by the page on screen and the page decoded ahead together. Measured, the show
// takes about 100 MB besides its photos, and must stay under 300 MB: two pages of nine
// 24-megapixel photos loaded for a 1920 x 1080 screen (2 x 91 MB) do not fit, and such a page
// is decoded when it comes.
constexpr size_t kHeldPhotoBytes = size_t{128} << 20;

}  // namespace

TTavSS::TTavSS(char mode, uint64_t previewWnd, TCoreEnv env, ShowMediaFactories media) : m_previewWnd(previewWnd) {
    m_view.Mode = mode == 'P' ? 'P' : 'S';
    ObApplyDefaultLook();
    if (m_view.Mode == 'S') setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    else setWindowFlags(Qt::FramelessWindowHint);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_settings = std::make_unique<TSaverSettings>(this, std::move(env));
    m_core = m_settings->Core.get();
    m_album = m_settings->Album.get();
    m_settings->ApplyToAlbum();
    if (m_view.Mode != 'S') {
        // The preview never stops at pictures and plays no walk sounds.
        m_core->GalOpts.SetViewPhotos(false);
        m_core->GalOpts.SetSoundEffects(false);
        m_core->Preview = true;
    }

    m_showAlbum = MakeShowAlbum(*m_album);
    ShowPort& port = *this;
    ShowMediaPort& mediaPort = *this;
    m_seq = std::make_unique<ShowSequence>(m_view, *m_core, *m_showAlbum, m_core->Rng(), port);
    m_core->Media = std::move(media);
    m_media = std::make_unique<ShowMedia>(m_view, *m_core, *m_showAlbum, mediaPort);
    m_controls = std::make_unique<ShowControls>(ShowControls{m_view, *m_core, *m_seq, *m_media, port});

    m_view.Page = 1;
    m_showAlbum->LoadPage(1);
    m_view.ShowTitles = false;
    m_view.SingleView = false;
    m_view.Slot = -1;
    m_core->ShowRunning = false;
    m_core->ScreenImg = std::make_unique<OrbImgUt::TDibImg>();
    m_core->ScreenImg->SelBrush(0);
    m_composer = std::make_unique<TSlideComposer>(*m_core, m_album);
    connect(&m_framesLimit, &QTimer::timeout, this, [this] {
        m_framesLate = true;
        if (!Preparing() && !(m_core->GalleryMode && m_media->Renderer())) Repaint();
    });
    m_prep = std::make_unique<PhotoPreparation>();
    m_aheadPrep = std::make_unique<PhotoPreparation>();
    m_tilePrep = std::make_unique<PhotoPreparation>();
    m_surfacePrep = std::make_unique<PhotoPreparation>();
    // No picture waits for ever: a decode that has not come by the limit is drawn as one that
    // does not load.
    for (PhotoPreparation* prep : {m_prep.get(), m_aheadPrep.get(), m_tilePrep.get(), m_surfacePrep.get()})
        prep->SetTimeLimit(m_decodeLimitMs);
    // What is on screen next goes before what may come after it.
    m_prep->SetPriority(1);
    m_tilePrep->SetPriority(1);
    m_surfacePrep->SetPriority(1);  // a gallery show's start and the gallery key wait for them

    m_core->SaverNotify = [this](int code) { OnNotify(code); };
    m_core->InputEndsShow = [this] { return PointerEndsShow(); };
    m_core->InputOn = true;

    // A coarse timer may fire up to 5% early, which would cut each page's time short.
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, [this] { m_seq->OnTimer(); });
    connect(&m_follow, &QTimer::timeout, this, &TTavSS::FollowHost);
    connect(&m_awake, &QTimer::timeout, this, [] { platform::X11KeepDisplayAwake(); });
    connect(&m_promptWatch, &QTimer::timeout, this, &TTavSS::AskPointer);
}

TTavSS::~TTavSS() {
    // Hidden first: stopping the show must not paint any more.
    hide();
    m_prep.reset();
    m_aheadPrep.reset();
    m_tilePrep.reset();
    m_surfacePrep.reset();
    m_follow.stop();
    m_awake.stop();
    m_seq->StopTimer();
    m_core->InputOn = false;
    if (m_core->Prompts().CurrentOwner().window == this) m_core->Prompts().SetOwner({});
    if (m_core->ShowRunning) m_seq->StartStopShow();
    // The clipboard is left alone: emptying it would throw away what the user had copied.
    m_media->Shutdown();
    AnimImg.reset();
    m_core->SaverNotify = nullptr;
    m_core->InputEndsShow = nullptr;
    if (m_cursorKind >= 0) QGuiApplication::restoreOverrideCursor();
    m_composer.reset();
    m_controls.reset();
    m_media.reset();
    m_seq.reset();
    m_showAlbum.reset();
    // The native window goes before the host's stand-in, which would otherwise take it along.
    destroy();
    delete m_hostWindow;
    m_settings.reset();
}

void TTavSS::RunInHost() { m_inHost = m_view.Mode == 'S'; }

bool TTavSS::Open() {
    if (m_inHost || m_view.Mode == 'P') return EmbedInHost();
    // Without a window manager the full-screen request is not acted on: take the screen's
    // rectangle ourselves.
    if (const QScreen* s = screen()) setGeometry(s->geometry());
    showFullScreen();
    FocusBack();
    m_core->Prompts().SetOwner({this, [this](bool open) { HoldForPrompt(open); }});
    // Neither another screensaver nor the monitor's power saving may start during the show.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        platform::X11KeepDisplayAwake();
        m_awake.start(kAwakeMs);
    }
    return true;
}

bool TTavSS::EmbedInHost() {
    m_host = std::make_unique<platform::X11Host>(m_previewWnd);
    const std::optional<platform::X11HostState> host = m_host->Query();
    if (!host) return false;
    m_hostWindow = QWindow::fromWinId(WId(m_previewWnd));
    if (!m_hostWindow) return false;
    // The host keeps the keyboard and the mouse: pointer events fall through to it.
    if (m_inHost) setWindowFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    winId();
    if (!windowHandle()) return false;
    windowHandle()->setParent(m_hostWindow);
    setGeometry(0, 0, std::max(1, host->width), std::max(1, host->height));
    show();
    m_follow.start(kHostPollMs);
    return true;
}

// ---- painting ----

const OrbImgUt::TDibImg* TTavSS::ShownImage() const {
    if (m_media->GalleryFrameShown() && m_core->GalleryImg) return m_core->GalleryImg.get();
    if (AnimImg) return AnimImg.get();
    return m_core->ScreenImg.get();
}

bool TTavSS::NeedsCompose() const {
    const OrbImgUt::TDibImg* screen = m_core->ScreenImg.get();
    return m_view.Relayout || m_core->ClientW != m_core->ScreenW || m_core->ClientH != m_core->ScreenH ||
           !screen || !screen->HasPixels() || screen->Width() != m_core->ClientW ||
           screen->Height() != m_core->ClientH;
}

void TTavSS::paintEvent(QPaintEvent*) {
    m_core->ClientW = width();
    m_core->ClientH = height();
    if (!m_view.FirstPaintDone && isVisible()) {
        m_view.FirstPaintDone = true;
        m_view.ExitThreshold = 22;
        m_view.MouseRef = MousePos();
        SetCursorKind(m_view.Mode == 'S' ? kBlankCursor : kArrowCursor);
        m_view.ExitArmed = true;
        // The first page's photos, the background's pattern and the gallery's graphics are on their
        // way while the show starts. A gallery show draws no background until it leaves the gallery.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Only the full-screen show enters the gallery at a key (inside a host no key
                // reaches it); elsewhere only a gallery show does.
                const bool galleryShow = m_album->Opts.ShowType() == 2;
                if ((m_view.Mode == 'S' && !m_inHost) || galleryShow) {
                    m_media->WarmUpGallery();
                    m_core->Textures().Prepare(GalleryKeys());
                }
                if (!galleryShow) PrepareTile();
                PrepareFrames();
                DecodeAhead(true);
            },
            Qt::QueuedConnection);
        // Starting the show composes and may open windows: never inside a paint.
        QMetaObject::invokeMethod(this, &TTavSS::StartShow, Qt::QueuedConnection);
    } else if (NeedsCompose()) {
        m_view.Relayout = true;
        QueueCompose();
    }

    QPainter p(this);
    const OrbImgUt::TDibImg* shown = ShownImage();
    QSize covered;
    if (shown && shown->HasPixels()) {
        OrbImgUt::PaintDib(p, *shown, m_screenRows);
        covered = QSize(shown->Width(), shown->Height());
    }
    if (covered.width() < width()) p.fillRect(covered.width(), 0, width() - covered.width(), height(), Qt::black);
    if (covered.height() < height()) p.fillRect(0, covered.height(), covered.width(), height() - covered.height(), Qt::black);
}

void TTavSS::StartShow() {
    // A gallery show builds its gallery as it starts.
    m_startAwaitsSurfaces = m_album->Opts.ShowType() == 2 && PrepareSurfaces();
    if (m_startAwaitsSurfaces) return;
    if (m_core->ClientW != m_core->ScreenW || m_core->ClientH != m_core->ScreenH) m_media->OnResize();
    // The start comes after the first paint that armed the exits, not inside it: the music
    // player's panel that it opens and hides must not move the point the mouse's travel is
    // measured from, or a movement made since the paint would be lost.
    const QPoint mouseRef = m_view.MouseRef;
    if (!m_core->ShowRunning) m_seq->StartStopShow();
    m_view.MouseRef = mouseRef;
    if (NeedsCompose()) Repaint();
}

bool TTavSS::Preparing() const {
    return m_prep->Busy() || m_awaitAhead || m_tilePrep->Busy() ||
           (!m_framesLate && m_core->Textures().Busy(FrameKeys()));
}

std::vector<ResourceTextures::Key> TTavSS::FrameKeys() const {
    if (m_view.Page == 0) return {};
    return SlideTextureKeys(m_album->Opts.ShowFrameChoice());
}

std::vector<ResourceTextures::Key> TTavSS::GalleryKeys() const {
    if (!m_core->Media.makeRenderer) return {};
    return GalleryTextureKeys(m_album->Opts);
}

bool TTavSS::PrepareFrames() {
    const bool coming = m_core->Textures().Prepare(FrameKeys(), this, [this] {
        m_framesLimit.stop();
        if (!Preparing() && !(m_core->GalleryMode && m_media->Renderer())) Repaint();
    });
    if (coming && !m_framesLate && !m_framesLimit.isActive()) {
        m_framesLimit.setSingleShot(true);
        m_framesLimit.setTimerType(Qt::PreciseTimer);
        m_framesLimit.start(m_decodeLimitMs);
    }
    return coming && !m_framesLate;
}

bool TTavSS::PrepareTile() {
    if (m_tilePrep->Busy()) return true;
    return PreparePatterns(*m_tilePrep, *m_album, {TAlbum::kBkgTile}, [this] {
        // The photos arriving compose the page; else the page waited for the pattern alone. The
        // gallery's frames come at their own pace.
        if (!Preparing() && !(m_core->GalleryMode && m_media->Renderer())) Repaint();
    });
}

bool TTavSS::PrepareSurfaces() {
    const auto arrived = [this] {
        if (m_startAwaitsSurfaces) {
            m_startAwaitsSurfaces = false;
            StartShow();
        } else if (m_galleryKeyHeld) {
            m_galleryKeyHeld = false;
            if (m_core->InputOn && isVisible()) OnShowKey(Qt::Key_G, false);
        }
    };
    // The gallery's doors, borders and frames come with its surfaces: its generation decodes none.
    const bool textures = m_core->Textures().Prepare(GalleryKeys(), this, arrived);
    if (m_surfacePrep->Busy()) return true;
    return PreparePatterns(*m_surfacePrep, *m_album, {0, 1, 2}, arrived) || textures;
}

bool TTavSS::AheadDecoding() const { return m_aheadPrep->Busy(); }

bool TTavSS::PreparePhotos() {
    if (m_core->ClientW != m_core->ScreenW || m_core->ClientH != m_core->ScreenH) m_media->OnResize();
    const QSize size(m_core->ScreenW, m_core->ScreenH);
    TAlbumPage* page = m_album->CurPage.get();
    std::vector<int> wanted;
    const bool gallery = m_core->GalleryMode && m_media->Renderer();
    const bool photosShown = page && !gallery;
    // The gallery's frames show no background; a page is never drawn without its pattern.
    const bool patternComing = !gallery && PrepareTile();
    const bool framesComing = !gallery && PrepareFrames();
    if (photosShown && TakeAhead(size)) {
        m_prep->Cancel();
        return true;
    }
    if (photosShown) wanted = SlotsToPrepare(*page, m_view.SingleView, m_view.Slot, size.width(), size.height());
    if (m_prep->Busy() && wanted == m_prepSlots && m_album->CurPageNo == m_prepPage && size == m_prepSize)
        return true;
    std::vector<PhotoPreparation::Job> jobs;
    if (!wanted.empty()) jobs = PhotoJobs(*m_album, *page, wanted, size.width(), size.height());
    MarkNotFound(*page, wanted, jobs);
    // Whatever was on its way is for another picture: a key that moved on supersedes it.
    m_prep->Cancel();
    if (jobs.empty()) return patternComing || framesComing;
    m_prepSlots = wanted;
    m_prepPage = m_album->CurPageNo;
    m_prepSize = size;
    m_prep->Start(std::move(jobs), [this](std::vector<PhotoPreparation::Result>& results) {
        TAlbumPage* held = m_album->CurPage.get();
        if (!held || m_album->CurPageNo != m_prepPage) return;
        TakePhotos(*held, results);
        if (!isVisible() || !NeedsCompose() || Preparing()) return;
        Compose();
        repaint();
    });
    return true;
}

bool TTavSS::TakeAhead(const QSize& size) {
    if (m_ahead.page == 0) return false;
    TAlbumPage* page = m_album->CurPage.get();
    if (m_album->CurPageNo != m_ahead.page || size != m_ahead.size || !page) {
        // The page on screen composed again keeps what is decoded for the next one.
        if (m_album->CurPageNo != m_ahead.from || size != m_ahead.size) DropAhead();
        return false;
    }
    if (m_aheadPrep->Busy()) {
        m_awaitAhead = true;
        return true;
    }
    for (int s : m_aheadSlots) {
        if (m_aheadPage->Attr[size_t(s)][kAttrPhoto] != page->Attr[size_t(s)][kAttrPhoto]) continue;
        std::unique_ptr<OrbImgUt::TDibImg>& img = m_aheadPage->Imgs[size_t(s)];
        // A photo that failed ahead is not decoded again now.
        page->Failed[size_t(s)] = m_aheadPage->Failed[size_t(s)];
        if (img) page->Imgs[size_t(s)] = std::move(img);
    }
    DropAhead();
    return false;
}

void TTavSS::DropAhead() {
    m_aheadPrep->Cancel();
    m_aheadPage.reset();
    m_ahead = {};
    m_aheadSlots.clear();
    m_awaitAhead = false;
}

void TTavSS::DecodeAhead(bool atStart) {
    if (!isVisible() || m_core->ShowRunning == atStart || m_prep->Busy()) return;
    if (m_core->ClientW != m_core->ScreenW || m_core->ClientH != m_core->ScreenH) m_media->OnResize();
    const AheadOf next{m_seq->UpcomingPage(), m_album->CurPageNo, QSize(m_core->ScreenW, m_core->ScreenH)};
    if (next == m_ahead || next == m_overBudget) return;
    DropAhead();
    // The start reads page 1 again, which drops whatever the page held had decoded.
    if (next.page <= 0 || (next.page == next.from && !atStart)) return;
    auto page = std::make_unique<TAlbumPage>(m_core, m_album->Opts.DefLayout());
    if (!m_album->LoadPage(page.get(), next.page)) return;
    const int W = next.size.width(), H = next.size.height();
    const std::vector<int> wanted = SlotsToPrepare(*page, false, -1, W, H);
    // Asking for a CD belongs to the page when it is shown, not before.
    std::vector<PhotoPreparation::Job> jobs = PhotoJobs(*m_album, *page, wanted, W, H, false);
    if (jobs.empty()) return;
    // Counted before a byte is decoded: the page on screen and this one stay within the budget.
    const TAlbumPage* shown = m_album->CurPage.get();
    if ((shown ? PhotoBytes(*shown) : 0) + EstimatedBytes(jobs, W, H) > kHeldPhotoBytes) {
        m_overBudget = next;
        return;
    }
    m_aheadPage = std::move(page);
    m_ahead = next;
    for (const PhotoPreparation::Job& job : jobs) m_aheadSlots.push_back(job.slot);
    m_aheadPrep->Start(std::move(jobs), [this](std::vector<PhotoPreparation::Result>& results) {
        TakePhotos(*m_aheadPage, results);
        if (m_awaitAhead) {
            m_awaitAhead = false;
            Repaint();
        }
    });
}

void TTavSS::TakePhotos(TAlbumPage& page, std::vector<PhotoPreparation::Result>& results) {
    for (PhotoPreparation::Result& r : results) {
        const bool loaded = r.ok && r.img && r.img->HasPixels();
        page.Failed[size_t(r.slot)] = !loaded;
        page.Imgs[size_t(r.slot)] = loaded ? std::move(r.img) : nullptr;
    }
}

void TTavSS::MarkNotFound(TAlbumPage& page, const std::vector<int>& wanted,
                          const std::vector<PhotoPreparation::Job>& jobs) {
    for (int s : wanted)
        if (std::none_of(jobs.begin(), jobs.end(), [s](const PhotoPreparation::Job& j) { return j.slot == s; }))
            page.Failed[size_t(s)] = true;
}

void TTavSS::Compose() {
    if (m_core->ClientW != m_core->ScreenW || m_core->ClientH != m_core->ScreenH) m_media->OnResize();
    AnimImg.reset();
    TSlideView view;
    view.page = m_view.Page;
    view.slot = m_view.Slot;
    view.singleView = m_view.SingleView;
    view.showTitles = m_view.ShowTitles;
    view.gallery = m_core->GalleryMode && m_media->Renderer();
    const TComposeResult result = m_composer->Compose(view);
    // What the show moved to is on screen, or is as much as it can be: its time begins.
    m_seq->PictureShown();
    if (result.zoom >= 0) m_view.Zoom = uint8_t(result.zoom);
    if (result.composed) {
        m_view.Relayout = false;
        RestartColorCycle(*m_core);
        emit Composed(view.page, view.singleView ? view.slot : -1);
        // After the paint that follows, not before it.
        if (!view.gallery) QMetaObject::invokeMethod(this, [this] { DecodeAhead(); }, Qt::QueuedConnection);
    }
}

void TTavSS::QueueCompose() {
    if (m_composeQueued) return;
    m_composeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_composeQueued = false;
            if (!isVisible() || !NeedsCompose() || PreparePhotos()) return;
            const QSize before = ScreenSize();
            Compose();
            // A composition that changed nothing must not paint again: that paint would only
            // ask for the same composition once more.
            if (!m_view.Relayout || ScreenSize() != before) update();
        },
        Qt::QueuedConnection);
}

QSize TTavSS::ScreenSize() const {
    const OrbImgUt::TDibImg* screen = m_core->ScreenImg.get();
    return screen && screen->HasPixels() ? QSize(screen->Width(), screen->Height()) : QSize();
}

void TTavSS::Repaint() {
    if (!isVisible() || (m_core->GalleryMode && PointerEndsShow())) return;
    if (NeedsCompose() && !PreparePhotos()) Compose();
    if (m_core->GalleryMode && m_media->Renderer() && m_core->GalleryImg) m_media->RenderGalleryFrame(m_core->TimerOn);
    repaint();
}

void TTavSS::RedrawAll() { update(); }

void TTavSS::resizeEvent(QResizeEvent*) {
    m_core->ClientW = width();
    m_core->ClientH = height();
    if (m_view.Mode == 'P' || m_inHost) {
        m_core->MaxPicW = m_core->WorkRight = m_core->ClientW;
        m_core->MaxPicH = m_core->WorkBottom = m_core->ClientH;
        if (m_inHost) m_media->PlacePanel();
    } else if (const QScreen* s = screen()) {
        const QRect desk = s->geometry();
        const QRect work = s->availableGeometry();
        m_core->MaxPicW = desk.x() + desk.width();
        m_core->MaxPicH = desk.y() + desk.height();
        m_core->WorkRight = work.x() + work.width();
        m_core->WorkBottom = work.y() + work.height();
        m_media->PlacePanel();
    }
    m_view.PreviewPlaced = false;
}

// ---- input ----

void TTavSS::keyPressEvent(QKeyEvent* e) {
    if (m_view.Mode != 'S' || m_inHost || !m_core->InputOn) {
        QWidget::keyPressEvent(e);
        return;
    }
    OnShowKey(e->key(), e->modifiers().testFlag(Qt::ControlModifier));
}

void TTavSS::OnShowKey(int key, bool ctrl) {
    if (DispatchShowKey(*m_controls, key, ctrl) == KeyOutcome::Exit && m_view.ExitArmed) close();
}

void TTavSS::mouseMoveEvent(QMouseEvent* e) {
    if (m_inHost) return;
    const ExitDecision d = MouseExit(ShowMouse::Move, e->position().toPoint());
    if (d.cursor != ExitCursor::Keep) SetCursorKind(d.cursor == ExitCursor::Arrow ? kArrowCursor : kBlankCursor);
}

void TTavSS::mousePressEvent(QMouseEvent* e) {
    if (m_inHost || (e->button() != Qt::LeftButton && e->button() != Qt::RightButton)) return;
    MouseExit(e->button() == Qt::LeftButton ? ShowMouse::LeftDown : ShowMouse::RightDown, e->position().toPoint());
}

ExitDecision TTavSS::MouseExit(ShowMouse event, QPoint pos) {
    ExitInput in;
    in.mode = m_view.Mode;
    in.armed = m_view.ExitArmed;
    if (ShowMusicPlayer* panel = m_media->Panel()) {
        in.panelExists = true;
        in.panelVisible = panel->IsVisible();
        in.panelRect = panel->Rect();
    }
    in.pos = pos;
    in.mouseRef = m_view.MouseRef;
    in.threshold = m_view.ExitThreshold;
    const ExitDecision d = DecideMouseExit(event, in);
    if (d.close) close();
    return d;
}

void TTavSS::closeEvent(QCloseEvent* e) {
    e->accept();
    m_follow.stop();
    emit Closed();
}

void TTavSS::OnNotify(int code) { OnShowNotify(*m_controls, code); }

// ---- preview ----

void TTavSS::FollowHost() {
    if (!m_host) return;
    const PreviewDecision d = ::FollowHost(m_host->Query(), m_view.FirstPaintDone, size());
    if (d.step == PreviewStep::Close) {
        close();
        return;
    }
    if (d.step == PreviewStep::Resize) resize(d.size);
    m_view.PreviewPlaced = true;
}

void TTavSS::PlacePreview() {
    if (m_view.Mode == 'P') FollowHost();
}

// ---- the rest of the window's services ----

void TTavSS::StartTickTimer(int intervalMs) { m_tick.start(intervalMs); }
void TTavSS::StopTickTimer() { m_tick.stop(); }
bool TTavSS::TickTimerActive() const { return m_tick.isActive(); }
void TTavSS::StartTimer() { m_seq->StartTimer(); }
void TTavSS::StopTimer() { m_seq->StopTimer(); }

void TTavSS::HideTitlePanel() { m_composer->HideTitlePanel(); }
void TTavSS::ToggleTitles() { m_media->ToggleTitles(); }

void TTavSS::ZoomPhoto() {
    if (m_view.Zoom >= 3 || !ShowView::ValidSlot(m_view.Slot)) return;
    if (!m_composer->ZoomSlot(m_view.Slot)) return;
    // The zoom is drawn into ScreenImg: a colour-animated copy would hide it.
    AnimImg.reset();
    m_view.Zoom = 2;
    repaint();
}

ShowMusicPlayer* TTavSS::Player() { return m_media->Panel(); }
void TTavSS::StartMusic() { m_media->StartMusic(); }
void TTavSS::StartSlideMedia() { m_media->StartSlideMedia(); }
bool TTavSS::HasRenderer() const { return m_media->Renderer() != nullptr; }
bool TTavSS::HoldGalleryKey() {
    m_galleryKeyHeld = !m_media->Renderer() && PrepareSurfaces();
    return m_galleryKeyHeld;
}
void TTavSS::GalleryGoToPhoto(int page, int slot) {
    if (m_media->Renderer()) m_media->Renderer()->GoToPhoto(page, slot);
}
void TTavSS::ToggleGalleryMode() { m_media->ToggleGalleryMode(); }
void TTavSS::ToggleAutoWalk() { m_media->ToggleAutoWalk(); }

void TTavSS::FocusBack() {
    // Taking the focus from the host would take the keyboard from the program that owns it.
    if (m_inHost) return;
    activateWindow();
    setFocus();
}

QPoint TTavSS::MousePos() const { return mapFromGlobal(QCursor::pos()); }

void TTavSS::SetCursorKind(int kind) {
    if (kind == m_cursorKind) return;
    m_cursorKind = kind;
    ObOverrideCursor(kind == kArrowCursor ? QCursor(Qt::ArrowCursor) : OrbPix::Cursor(OrbPix::kEmptyCursor));
}

void TTavSS::HoldForPrompt(bool open) {
    if (open) {
        if (m_promptDepth++ > 0) return;
        m_heldTimerOn = m_core->TimerOn;
        m_heldInputOn = m_core->InputOn;
        m_core->TimerOn = false;
        m_core->InputOn = false;
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        // Over another modal window (video, photo window, a dialog) that window's rules hold.
        WatchThroughPrompt(m_view.Mode == 'S' && !m_inHost && !QApplication::activeModalWidget());
        return;
    }
    if (m_promptDepth == 0 || --m_promptDepth > 0) return;
    WatchThroughPrompt(false);
    QGuiApplication::restoreOverrideCursor();
    m_core->TimerOn = m_heldTimerOn;
    m_core->InputOn = m_heldInputOn;
}

// The pointer asked where its motion events cannot reach the show in time. Only a movement seen
// between two questions counts, as only a movement makes a motion event.
void TTavSS::AskPointer() {
    const QPoint at = MousePos();
    const bool moved = m_pointerSeen && *m_pointerSeen != at;
    m_pointerSeen = at;
    if (moved) MouseExit(ShowMouse::Move, at);
}

// Gallery work comes in pieces of tens of milliseconds, and the pointer's motion events wait
// behind several of them; asked before each piece, the pointer ends the show at the first.
bool TTavSS::PointerEndsShow() {
    // A box over the show has the pointer watched already.
    if (m_watchingPrompt) return !isVisible();
    const bool asked = m_view.Mode == 'S' && !m_inHost && isVisible() && m_core->InputOn &&
                       !QApplication::activeModalWidget();
    if (asked) AskPointer();
    else m_pointerSeen.reset();
    return !isVisible();
}

void TTavSS::WatchThroughPrompt(bool on) {
    if (on == m_watchingPrompt) return;
    m_watchingPrompt = on;
    if (on) {
        qApp->installEventFilter(this);
        // Where the pointer stands as the box comes: only a movement from there counts.
        m_pointerSeen = MousePos();
        m_promptWatch.start(kPromptWatchMs);
    } else {
        qApp->removeEventFilter(this);
        m_promptWatch.stop();
        m_pointerSeen.reset();
    }
}

bool TTavSS::eventFilter(QObject* watched, QEvent* event) {
    // Each key reaches the filter once for its window and once per widget it passes: the
    // widgets' deliveries are enough.
    if (!m_watchingPrompt || event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    // The key that answers the box is the box's alone: Enter closed the box and the show with it.
    if (AnswersBox(key->key())) return false;
    if (!m_view.ExitArmed || !ShowKeyEnds(*m_controls, key->key(), key->modifiers().testFlag(Qt::ControlModifier)))
        return false;
    close();
    return true;
}

void TTavSS::ApplyCursor(bool arrow) { SetCursorKind(arrow ? kArrowCursor : kBlankCursor); }
QWidget* TTavSS::OwnerWidget() { return this; }
WId TTavSS::NativeWindow() { return winId(); }
void TTavSS::DropAnimImage() { AnimImg.reset(); }
void TTavSS::DropPageDecodes() {
    m_prep->Cancel();
    DropAhead();
}
