/*
 * Shows one photo of an album page in a frameless window on top and full screen, and runs it in a
 * modal event loop until it closes. The constructor picks the page: the album's current one, or a
 * copy read into m_ownPage. It then composes the picture into m_img, which the child TSTavBox
 * blits. The photo is decoded on a worker through m_prep, and each arrival runs Compose again
 * through Recompose. Keys go through the kKeys table to member actions; keys of the show are
 * handed on through m_showKey, then close the window. While open, the window takes the core's
 * ShowNotify hook and holds the core's TimerOn at false; the destructor clears the hook and
 * restores TimerOn.
 */
#include "show/TTavShow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <utility>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "core/album_page_photo.h"
#include "core/decode_pool.h"
#include "imglib/dib_draw.h"
#include "platform/memory_tuning.h"
#include "platform/quit_signals.h"
#include "show/TTavSS.h"
#include "show/captions.h"
#include "show/color_anim.h"
#include "show/show_album.h"
#include "show/show_keys.h"
#include "show/slide_compose.h"

using OrbImgUt::TDibImg;
using OrbImgUt::TRect;

namespace {

// A search for the next slot with content gives up after this many slots.
constexpr int kStepLimit = 22;

// Shown through the core's notice hook when it has one, otherwise written as a qWarning; see
// Notice below.
const QString kNoPlayer = QStringLiteral("The music player is not available yet: the show runs without music.");
const QString kNoVideo = QStringLiteral("The video player is not available yet: album videos are not played.");

// Either matches both states; With and Without match only their own. For example, need With and
// ctrl false gives (true == false), so no match.
bool Fits(CtrlNeed need, bool ctrl) { return need == CtrlNeed::Either || (need == CtrlNeed::With) == ctrl; }

// The caller keeps slot within the page's slots; this does no range check.
bool SlotHasContent(const TAlbumPage& page, int slot) { return page.Slots[size_t(slot)].HasAny(); }

void Notice(const TAppCore& core, const QString& text) {
    if (core.Media.notice)
        core.Media.notice(text);
    else
        qWarning("%s", qPrintable(text));
}

}  // namespace

// ---- the picture child ----

TSTavBox::TSTavBox(TTavShow& owner) : QWidget(&owner), m_owner(owner) {
    // Every exposed pixel is painted below, by the blit or by a fill, so Qt need not clear the box
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

// A bitmap with no pixels counts as none, and paint then fills with the palette's window colour.
// Only the pointer is kept, so the image must outlive its showing; this is why the window's
// destructor calls Show(nullptr) before freeing its images.
void TSTavBox::Show(const TDibImg* bitmap) {
    m_bitmap = bitmap && bitmap->HasPixels() ? bitmap : nullptr;
    update();
}

void TSTavBox::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRect r = e->rect();
    if (!m_bitmap) {
        p.fillRect(r, palette().window());
        return;
    }
    // Only the part of the exposed area that the bitmap covers is blitted, at the same coordinates
    // in both. With a 1600-wide bitmap in a 1920-wide box, x 0 to 1599 is blitted and the rest is
    // filled black below.
    const QRect covered = r.intersected(QRect(0, 0, m_bitmap->Width(), m_bitmap->Height()));
    if (!covered.isEmpty()) {
        OrbImgUt::DeviceContext dc(p, size());
        dc.BitBlt(covered.x(), covered.y(), covered.width(), covered.height(), *m_bitmap, covered.x(), covered.y());
    }
    const QRegion rest = QRegion(r).subtracted(QRegion(covered));
    for (const QRect& part : rest) p.fillRect(part, Qt::black);
}

// A click on the picture reaches the window's own press handler, so a left or right click closes
// the window here too.
void TSTavBox::mousePressEvent(QMouseEvent* e) { m_owner.mousePressEvent(e); }

// ---- the window ----

struct TTavShow::KeyRow {
    // One command key: the key, whether Ctrl must be held, and the member that is called with arg.
    int key;
    CtrlNeed ctrl;
    void (TTavShow::*act)(int);
    int arg;
};

// OnKey takes the first row that fits, so Left, Right and Down can each appear twice with opposite
// Ctrl needs. Down alone is DownKey; Ctrl+Down plays or pauses the music.
const TTavShow::KeyRow TTavShow::kKeys[] = {
    {Qt::Key_Space, CtrlNeed::Either, &TTavShow::PauseKey, 0},
    {Qt::Key_Pause, CtrlNeed::Either, &TTavShow::PauseKey, 0},
    {Qt::Key_PageUp, CtrlNeed::Either, &TTavShow::ColorStepKey, ColorCode::Back},
    {Qt::Key_PageDown, CtrlNeed::Either, &TTavShow::ColorStepKey, ColorCode::Advance},
    {Qt::Key_Left, CtrlNeed::Without, &TTavShow::StepKey, 1},
    {Qt::Key_Right, CtrlNeed::Without, &TTavShow::StepKey, 2},
    {Qt::Key_Left, CtrlNeed::With, &TTavShow::MusicKey, MusicStep::Prev},
    {Qt::Key_Right, CtrlNeed::With, &TTavShow::MusicKey, MusicStep::Next},
    {Qt::Key_Down, CtrlNeed::With, &TTavShow::MusicKey, MusicStep::PlayPause},
    {Qt::Key_Up, CtrlNeed::Either, &TTavShow::UpKey, 0},
    {Qt::Key_Down, CtrlNeed::Without, &TTavShow::DownKey, 0},
    {Qt::Key_Return, CtrlNeed::Either, &TTavShow::CloseKey, 0},
    {Qt::Key_Enter, CtrlNeed::Either, &TTavShow::CloseKey, 0},
    {Qt::Key_T, CtrlNeed::Either, &TTavShow::TitlesKey, 0},
    {Qt::Key_M, CtrlNeed::Either, &TTavShow::PlayerKey, 0},
    {Qt::Key_V, CtrlNeed::Either, &TTavShow::VideoKey, 0},
    {Qt::Key_F9, CtrlNeed::Without, &TTavShow::ColorsKey, 0},
    {Qt::Key_F9, CtrlNeed::With, &TTavShow::ColorsKey, 1},
    {Qt::Key_F10, CtrlNeed::Either, &TTavShow::PlainKey, 0},
    {Qt::Key_Home, CtrlNeed::Either, &TTavShow::PlainKey, 0},
    // Keys of the show: it acts on them, and the photo window closes. F2 and N end the show, so
    // the photo window must not stay on screen over nothing.
    {Qt::Key_F2, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_F2},
    {Qt::Key_N, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_N},
    {Qt::Key_E, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_E},
    {Qt::Key_G, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_G},
    {Qt::Key_F5, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_F5},
    {Qt::Key_F6, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_F6},
    {Qt::Key_F7, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_F7},
    {Qt::Key_F8, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_F8},
    {Qt::Key_X, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_X},
    {Qt::Key_A, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_A},
    {Qt::Key_O, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_O},
    {Qt::Key_W, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_W},
    {Qt::Key_F1, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_F1},
    {Qt::Key_F3, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_F3},
    {Qt::Key_Minus, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_Minus},
    {Qt::Key_Escape, CtrlNeed::Either, &TTavShow::PassKey, Qt::Key_Escape},
};

// Composes the first picture at once, so Run only has to show the window. If Compose closes it,
// with no album or no memory for the picture, Run returns without showing anything.
TTavShow::TTavShow(TAppCore& core, const ShowPhotoRequest& request, ShowKeyFn showKey)
    : m_core(core), m_album(request.album), m_showKey(std::move(showKey)), m_box(*this) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_page = request.page;
    m_slot = request.slot;
    m_showTitles = request.titles;
    m_zoom = request.zoom;
    // A negative limit becomes 0, which OnTick treats as no limit.
    m_timeLimitMs = std::max(0, request.timeLimitMs);
    m_frameChar = request.frame;
    // A zoom above 2 is actual size. A window opened that way is closed by DownKey instead of
    // stepping back to the fitted view.
    m_startZoomed = m_zoom > 2;

    m_panelWasWanted = core.PanelWanted;
    m_timerWasOn = core.TimerOn;
    core.TimerOn = false;
    // The show's ticks stop while the window is open. m_resumeShow starts as the show's state and
    // is flipped by each PauseKey; the destructor reads it.
    m_resumeShow = m_timerWasOn;
    m_colorAnimOn = core.ColorAnim;
    // With colour animation on, the album's colour show time replaces the requested limit.
    if (m_colorAnimOn && m_album) m_timeLimitMs = ColorShowTimeMs(*m_album);

    // The view is kept at least 1 by 1 pixel, so the picture is never created empty.
    m_viewW = std::max(1, core.MaxPicW);
    m_viewH = std::max(1, core.MaxPicH);
    setGeometry(0, 0, m_viewW, m_viewH);
    m_box.setGeometry(0, 0, m_viewW, m_viewH);
    // The bars stay hidden until a composition is larger than the view; see PlaceBars.
    for (QScrollBar* bar : {&m_hBar, &m_vBar}) {
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);  // the window's keys stay the window's
    }
    connect(&m_hBar, &QScrollBar::valueChanged, this, &TTavShow::OnScroll);
    connect(&m_vBar, &QScrollBar::valueChanged, this, &TTavShow::OnScroll);
    // A coarse timer may fire up to 5% early, which would cut the time limit short.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_prep.SetTimeLimit(DecodeLimitMs());
    m_patternPrep.SetTimeLimit(DecodeLimitMs());
    connect(&m_timer, &QTimer::timeout, this, &TTavShow::OnTick);

    if (m_album) {
        // The album's current page object is used directly when it is the page asked for. Any
        // other page is read into a page object the window owns.
        if (m_album->CurPage && m_page == m_album->CurPageNo) {
            m_pageObj = m_album->CurPage.get();
        } else {
            m_ownPage = std::make_unique<TAlbumPage>(&core, m_album->Opts.DefLayout());
            // A page that cannot be read shows the background alone.
            m_album->LoadPage(m_ownPage.get(), m_page);
            m_pageObj = m_ownPage.get();
        }
    }

    m_img = std::make_unique<TDibImg>();
    if (m_album) {
        SelectCaptionFont(*m_img, *m_album);
        // The height of "Mg" covers both ascender and descender; Compose reserves this height plus
        // 6 pixels for the title line.
        m_captionLineH = CaptionExtent(*m_img, QStringLiteral("Mg")).height();
    }
    ChooseBackground(request.surface);

    Compose();
    // The timer runs only for a time limit or for colour animation; otherwise the window stays
    // until a key or click.
    if (m_timeLimitMs != 0 || m_colorAnimOn) StartTimer();
    if (m_panelWasWanted) BorrowPlayer();
    // The core's notify codes reach this window until the destructor clears the hook.
    core.ShowNotify = [this](int code) { OnNotify(code); };
}

// Restores the show's TimerOn. If the show was paused when the window opened, it stays off. If it
// was running, it runs again unless PauseKey was pressed an odd number of times. For example:
// running, Space once, m_resumeShow false, TimerOn false.
TTavShow::~TTavShow() {
    StopTimer();
    m_core.ShowNotify = nullptr;
    // The box lets go of the picture before the images it points to are freed.
    m_box.Show(nullptr);
    m_img.reset();
    m_animImg.reset();
    m_ownPage.reset();
    // The player is closed only if this window opened it and it is still the core's open player.
    // The show is then told to put its panel back as wanted.
    if (m_playerBorrowed) {
        if (ShowMusicPlayer* player = m_core.AudPlay.get(); player && player == m_player && player->IsOpen())
            player->Close();
        if (m_core.SaverNotify) m_core.SaverNotify(ShowNotifyCode::PanelAsWanted);
    }
    // A show paused here stays paused.
    m_core.TimerOn = (!m_timerWasOn || m_resumeShow) ? m_timerWasOn : false;
    // If the window switched colour animation, the show is asked to toggle its own so the two
    // agree again.
    if (m_colorAnimOn != m_core.ColorAnim && m_core.SaverNotify) m_core.SaverNotify(ShowNotifyCode::ToggleColors);
}

// A surface of 1 to 3 takes that surface's colour and pattern choice; any other value keeps the
// album's background colour and tile.
void TTavShow::ChooseBackground(int surface) {
    if (!m_album) return;
    const TAlbumOpts& opts = m_album->Opts;
    int which = TAlbum::kBkgTile;
    m_bkgColour = opts.BkgColor();
    if (surface >= 1 && surface <= 3) {
        const auto s = TAlbumOpts::Surface(surface - 1);
        m_bkgColour = opts.SurfColor(s);
        // A surface on the album's pattern shows the album's tile, as the slide show draws it; one
        // on its own its whole picture, which its texture may hold reduced.
        if (!opts.SurfPattern(s)) which = -1;
        else if (!opts.SurfUseAlbum(s)) which = TAlbum::kSurfBackdrop + surface - 1;
    }
    // The pattern may not be decoded yet. The preparation's callback reads it again and recomposes
    // once it exists, unless the window has closed.
    m_bkgPattern = m_album->Pattern(which);
    PreparePatterns(m_patternPrep, *m_album, {which}, [this, which] {
        m_bkgPattern = m_album->Pattern(which);
        if (!m_closed && m_bkgPattern) Recompose();
    });
}

void TTavShow::Run() {
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &TTavShow::Closed, &loop, &QEventLoop::quit);
    // Closed may already have been emitted from the constructor, before this connection existed,
    // so the loop would never quit; the flag catches that case.
    if (m_closed) return;
    setGeometry(0, 0, m_viewW, m_viewH);
    showFullScreen();
    activateWindow();
    setFocus();
    loop.exec();
}

void TTavShow::Close() {
    if (m_closed) return;
    m_closed = true;
    // Cancelling the decodes keeps their callbacks from recomposing a closed window. The photo
    // decoded for the window is freed, and the freed memory is returned to the system.
    m_prep.Cancel();
    m_patternPrep.Cancel();
    m_ownPhoto.reset();
    platform::ReturnFreedMemory();
    StopTimer();
    close();
    emit Closed();
}

// Window-manager closes also go through Close, so Closed is emitted once. When Close itself calls
// close(), m_closed is already set and nothing repeats.
void TTavShow::closeEvent(QCloseEvent* e) {
    e->accept();
    if (!m_closed) Close();
}

// ---- composition ----

QByteArray TTavShow::SlotAttr(int attr) const {
    // Empty for no page or a slot outside the page.
    if (!m_pageObj || m_slot < 0 || m_slot >= kPageSlots) return {};
    return m_pageObj->Attr[size_t(m_slot)][size_t(attr)];
}

const TDibImg* TTavShow::SlotBitmap() const {
    if (!m_pageObj || m_slot < 0 || m_slot >= kPageSlots) return nullptr;
    // The photo decoded for this window is used when it was decoded for this page object, page
    // number and slot. Otherwise the page's own image is used, which may be a reduced copy.
    if (m_ownPhoto && m_ownFor.SamePhoto({m_pageObj, m_page, m_slot})) return m_ownPhoto.get();
    const TDibImg* img = m_pageObj->Imgs[size_t(m_slot)].get();
    return img && img->HasPixels() ? img : nullptr;
}

// Rebuilds the whole picture: background, framed photo or media markers, then the title. The tick
// flag is held off during the work, and the colour cycle starts again.
void TTavShow::Compose() {
    if (!m_img || !m_album) {
        Close();
        return;
    }
    const bool timerWasOn = m_timerOn;
    m_timerOn = false;
    RestartColorCycle(m_core);

    int W = m_viewW, H = m_viewH;
    // Room for the title only when titles are on and the photo is fitted (zoom below 2). A
    // 18-pixel line reserves 24 pixels.
    m_captionSpace = m_showTitles && m_zoom < 2 ? m_captionLineH + 6 : 0;
    // True while the photo for this zoom and view is being decoded; the decode's arrival composes
    // again.
    const bool decoding = DecodeSlotPhoto();
    // Until the photo has come, a smaller copy that the show loaded stands in for it, fitted;
    // at actual size nothing does, and the zoom waits for the photo's real size.
    const TDibImg* photo = decoding && m_zoom > 2 ? nullptr : SlotBitmap();

    bool scroll = false;
    // At actual size, a photo larger than the view grows the picture to its size and brings the
    // scroll bars. With a 1920x1080 view, a 4000x3000 photo gives a 4000x3000 picture; an 800x600
    // one falls back to zoom 2.
    if (m_zoom > 2 && photo) {
        if (photo->Width() > W || photo->Height() > H) {
            scroll = true;
            W = std::max(W, photo->Width());
            H = std::max(H, photo->Height());
        } else {
            m_zoom = 2;
        }
    }

    m_picRect = TRect{0, 0, W, H};
    // The picture is reallocated only when its size changes. Failing to allocate closes the
    // window.
    if (!m_img->HasPixels() || m_img->Width() != W || m_img->Height() != H) {
        if (!m_img->CreateDib(W, H, 0, 0)) {
            m_img.reset();
            m_box.Show(nullptr);
            Close();
            return;
        }
        m_scrollX = m_scrollY = 0;
        m_box.setGeometry(0, 0, W, H);
    }
    // The animated copy was taken from the old picture; the next ColorStep copies the new one.
    m_animImg.reset();
    m_box.Show(m_img.get());

    FillBackground(*m_img, m_bkgPattern, m_bkgColour);
    const TAlbumOpts& opts = m_album->Opts;
    if (photo) {
        int frameWidth = opts.FrameWidth();
        // A frame is drawn only on the fitted view (zoom below 2).
        FramePicture(m_core, *m_img, photo, m_picRect, scroll, m_zoom < 2 ? m_frameChar : kNoFrame, frameWidth,
                     m_captionSpace, opts.FrameColor());
    } else {
        // Without a photo, the title strip is still kept free. Audio and video markers are drawn
        // only once no decode is pending, so they do not flash before the photo.
        if (m_showTitles) m_picRect.bottom = H - m_captionSpace;
        if (!decoding)
            DrawMediaMarkers(*m_img, m_picRect, !SlotAttr(kAttrAudio).isEmpty(), !SlotAttr(kAttrVideo).isEmpty());
    }
    // A scrolled actual-size picture carries no title.
    if (m_showTitles && !scroll)
        DrawCentredText(*m_img, ' ' + m_album->Text(SlotAttr(kAttrTitle)) + ' ', m_picRect.left, m_picRect.right,
                        m_picRect.bottom + 4);

    if (m_scrollX != 0 || m_scrollY != 0) {
        m_scrollX = m_scrollY = 0;
        m_box.move(0, 0);
    }
    PlaceBars(W, H);
    // The borrowed player follows the view's bottom-right corner, which moves in when the scroll
    // bars appear.
    if (m_playerBorrowed && m_player && m_player == m_core.AudPlay.get())
        m_player->SetRect(PlayerRect(m_player->Rect().size()));
    if (timerWasOn) m_timerOn = true;
    // The time limit starts only once the photo is drawn, not while it decodes.
    if (!Decoding()) PictureShown();
}

void TTavShow::PictureShown() {
    // Acts once per StepPicture arrival; later compositions of the same photo leave the elapsed
    // time alone.
    if (!std::exchange(m_arriving, false)) return;
    m_elapsedMs = 0;
    // The interval under way began before the photo was drawn.
    if (m_timer.isActive()) m_timer.start(std::max(1, m_core.TickMs));
}

bool TTavShow::DecodeSlotPhoto() {
    // Fitted, the window never shows the photo larger than itself, so a decode to its size does:
    // a camera's whole photo would take tens of megabytes. Actual size needs every pixel.
    const bool whole = m_zoom > 2;
    // A box of 0 by 0 asks for the whole photo; otherwise the decode is bounded by the view.
    const int boxW = whole ? 0 : m_viewW, boxH = whole ? 0 : m_viewH;
    const DecodeTarget target{m_pageObj, m_page, m_slot, whole, boxW, boxH};
    // A decode that has come back, whole or unreadable, is not run again until the window shows
    // another photo: an unreadable one would otherwise be tried at every composition.
    if (!(target == m_decoded)) m_decoded = {};
    // The window's decoded photo is kept for the same target. A whole decode is also kept for any
    // zoom of the same photo, since it serves a fitted view as well.
    if (!(target == m_ownFor) && !(m_ownFor.whole && target.SamePhoto(m_ownFor))) m_ownPhoto.reset();
    // Only a slot with a photo attribute has anything to decode.
    const bool named = m_pageObj && m_slot >= 0 && m_slot < kPageSlots && !SlotAttr(kAttrPhoto).isEmpty();
    const TDibImg* loaded = named ? SlotBitmap() : nullptr;
    // A decode is wanted unless the window closed, KeepLoadedPhoto accepts the page's image for
    // this box, or this target already came back.
    const bool wanted =
        !m_closed && named && !(loaded && KeepLoadedPhoto(*loaded, boxW, boxH)) && !(target == m_decoded);
    // The same decode is already on its way; it is not started twice.
    if (wanted && m_prep.Busy() && target == m_decoding) return true;
    // Whatever is on its way is for another photo: a step that moved on drops it.
    m_prep.Cancel();
    if (!wanted) return false;
    std::vector<PhotoPreparation::Job> jobs = PhotoJobs(*m_album, *m_pageObj, {m_slot}, boxW, boxH);
    // PhotoJobs gives no job when the file is not found.
    if (jobs.empty()) return false;  // not found: the slot keeps what it holds
    m_decoding = target;
    m_prep.Start(std::move(jobs), [this, target](std::vector<PhotoPreparation::Result>& results) {
        // Set before the checks, so a decode that failed is not started again for this target.
        m_decoded = target;
        // A later Start or Cancel would have dropped this call; the check keeps the page safe anyway.
        if (!target.SamePhoto({m_pageObj, m_page, m_slot}) || results.size() != 1) return;
        m_ownPhoto = std::move(results.front().img);
        m_ownFor = target;
        if (!m_closed) Recompose();
    });
    return true;
}

void TTavShow::PlaceBars(int W, int H) {
    const bool scrolls = W > m_viewW || H > m_viewH;
    // Blocked signals keep setting the ranges and values from reaching OnScroll.
    const QSignalBlocker hb(m_hBar), vb(m_vBar);
    m_hBar.setVisible(scrolls);
    m_vBar.setVisible(scrolls);
    if (!scrolls) {
        m_hBar.setRange(0, 0);
        m_vBar.setRange(0, 0);
        return;
    }
    const int hh = m_hBar.sizeHint().height(), vw = m_vBar.sizeHint().width();
    const QRect view = ViewArea();
    m_hBar.setGeometry(0, m_viewH - hh, m_viewW - vw, hh);
    m_vBar.setGeometry(m_viewW - vw, 0, vw, m_viewH - hh);
    // The range is the picture's size less the visible area. A 4000-wide picture in a 1903-wide
    // area scrolls from 0 to 2097.
    m_hBar.setRange(0, std::max(0, W - view.width()));
    m_hBar.setPageStep(view.width());
    m_hBar.setValue(m_scrollX);
    m_vBar.setRange(0, std::max(0, H - view.height()));
    m_vBar.setPageStep(view.height());
    m_vBar.setValue(m_scrollY);
    m_hBar.raise();
    m_vBar.raise();
}

QRect TTavShow::ViewArea() const {
    // Both bars are shown and hidden together, so one bar's visibility decides.
    if (!m_hBar.isVisibleTo(this)) return QRect(0, 0, m_viewW, m_viewH);
    return QRect(0, 0, m_viewW - m_vBar.sizeHint().width(), m_viewH - m_hBar.sizeHint().height());
}

QRect TTavShow::PlayerRect(QSize size) const {
    const QRect view = ViewArea();
    // right() and bottom() are inclusive, hence the +1. A 1903x1063 area and a 300x80 player give
    // a top-left corner of 1603,983.
    return QRect(QPoint(view.right() + 1 - size.width(), view.bottom() + 1 - size.height()), size);
}

void TTavShow::OnScroll() {
    m_scrollX = m_hBar.value();
    m_scrollY = m_vBar.value();
    // The box is moved against the scroll, so the picture's offset shows at the window's corner.
    m_box.move(-m_scrollX, -m_scrollY);
    update();
}

void TTavShow::Recompose() {
    Compose();
    update();
}

void TTavShow::paintEvent(QPaintEvent*) {
    // The view follows the core's MaxPicW and MaxPicH; a change brings one recomposition at the
    // new size.
    const int viewW = std::max(1, m_core.MaxPicW), viewH = std::max(1, m_core.MaxPicH);
    if (m_viewW != viewW || m_viewH != viewH) {
        m_viewW = viewW;
        m_viewH = viewH;
        // Composing decodes the photo: never inside a paint.
        if (!m_composeQueued) {
            m_composeQueued = true;
            // Queued, so the composition runs after the paint. m_composeQueued merges paints that
            // arrive before it runs.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_composeQueued = false;
                    setGeometry(0, 0, m_viewW, m_viewH);
                    Recompose();
                },
                Qt::QueuedConnection);
        }
    }
    // The box covers the window; what it leaves (never more than a scroll bar's corner) is black.
    QPainter p(this);
    // Black is painted under the box; only the corner between the two scroll bars ever shows it.
    p.fillRect(rect(), Qt::black);
}

// ---- stepping ----

void TTavShow::StepPicture(int direction) {
    // Direction 1 goes back and any other value goes forward, over slots with content. The search
    // wraps from the last page to the first and back, within kStepLimit steps. Each page turn uses
    // one step without testing a slot.
    if (!m_album) return;
    int i = m_slot, n = m_page, found = -1;
    // Pages are read into a page object of the search's own; it replaces the window's only when
    // a slot is found, so a failed read or a fruitless search leaves the window as it was.
    std::unique_ptr<TAlbumPage> read;
    const TAlbumPage* page = m_pageObj;
    for (int step = 0; step < kStepLimit; ++step) {
        if (direction == 1) {
            // Going back from slot 0 of page 1: n becomes PageCount, that page is read, and i is
            // set past the end so the next step tests its last slot.
            if (--i < 0) {
                if (--n < 1) n = m_album->PageCount;
                if (!read) read = std::make_unique<TAlbumPage>(&m_core, m_album->Opts.DefLayout());
                // A page that cannot be read ends the step, and the window stays as it was.
                if (!m_album->LoadPage(read.get(), n)) return;
                page = read.get();
                i = kPageSlots;
                continue;
            }
        } else {
            if (++i >= kPageSlots) {
                if (++n > m_album->PageCount) n = 1;
                if (!read) read = std::make_unique<TAlbumPage>(&m_core, m_album->Opts.DefLayout());
                if (!m_album->LoadPage(read.get(), n)) return;
                page = read.get();
                i = -1;
                continue;
            }
        }
        // A slot number from outside 0..8 walks into the page before it finds anything.
        if (page && i >= 0 && i < kPageSlots && SlotHasContent(*page, i)) {
            found = i;
            break;
        }
    }
    if (found < 0) return;

    // The page read by the search becomes the window's only when the photo found is on it.
    if (read) {
        m_ownPage = std::move(read);
        m_pageObj = m_ownPage.get();
        m_page = n;
    }
    m_slot = found;
    // Every step lands on the fitted view.
    m_zoom = 1;
    const uint8_t choice = m_album->Opts.FrameChoice();
    const bool byPhoto = choice > kFrameTextures && choice != 'o';
    // When frames are chosen per photo, the frame follows slot, page and the core's FrameBase,
    // modulo kFrameTextures plus 1, so it stays in 1..kFrameTextures. A window with frame 0 keeps
    // 0.
    if (m_frameChar != 0 && byPhoto)
        m_frameChar = uint8_t((m_slot * 3 + m_core.FrameBase + m_page) % kFrameTextures + 1);
    // Until the new photo is drawn, OnTick counts no time for it.
    m_arriving = true;
    Recompose();
}

// ---- colour animation and the timer ----

void TTavShow::ColorStep(int code) {
    // The animated copy is made on the first step from the composed picture. At actual size, or
    // without a picture, there is no animation.
    if (!m_animImg) {
        if (m_zoom > 2 || !m_img || !m_img->HasPixels()) return;
        m_animImg = std::make_unique<TDibImg>();
        if (!m_animImg->CopyFrom(m_img.get())) {
            m_animImg.reset();
            return;
        }
    }
    TDibImg* anim = m_animImg.get();
    const TDibImg* img = m_img.get();
    const TRect& r = m_picRect;
    if (m_core.AnimImage && m_core.AnimBkg) {
        ColorTransform(m_core, anim, img, int16_t(code), 0, 0, 0, 0);
    } else if (m_core.AnimBkg) {
        // With only the background animated, the four margins around the picture are transformed.
        // Margins of zero width or height, such as a picture touching the left edge, are skipped.
        const TRect margins[] = {
            {0, r.top, r.left, r.bottom},
            {r.right, r.top, img->Width(), r.bottom},
            {r.left, 0, r.right, r.top},
            {r.left, r.bottom, r.right, img->Height()},
        };
        // Only the first margin transformed carries the caller's code; the margins after it use
        // DrawMore.
        int16_t c = int16_t(code);
        for (const TRect& m : margins) {
            if (m.Width() <= 0 || m.Height() <= 0) continue;
            ColorTransform(m_core, anim, img, c, m.left, m.top, m.Width(), m.Height());
            c = ColorCode::DrawMore;
        }
    } else {
        ColorTransform(m_core, anim, img, int16_t(code), r.left, r.top, r.Width(), r.Height());
    }
    // The box shows the animated copy until PlainKey or the next Compose puts the picture back.
    m_box.Show(anim);
}

void TTavShow::StartTimer() {
    // TickMs of 0 or less still gives a 1 ms interval.
    m_timer.start(std::max(1, m_core.TickMs));
    m_timerOn = true;
}

void TTavShow::StopTimer() {
    m_timer.stop();
    m_timerOn = false;
}

void TTavShow::OnTick() {
    // A paused window, or one without an album, counts nothing.
    if (!m_timerOn || !m_album) return;
    if (m_colorAnimOn) {
        // Ticks add up to the colour period. With TickMs 50 and ColorPeriod 200, every fourth tick
        // steps the colours.
        m_core.ColorAccum += m_core.TickMs;
        if (m_core.ColorAccum >= m_core.ColorPeriod) {
            ColorStep(ColorCode::Advance);
            m_core.ColorAccum = 0;
        }
    }
    // Its time counts from when its photo is drawn, not while the photo decodes.
    if (m_arriving) return;
    m_elapsedMs += m_core.TickMs;
    // The comparison is strict. With a 5000 ms limit and 50 ms ticks, the hundredth tick reaches
    // 5000, and the window closes on the hundred and first.
    if (m_timeLimitMs != 0 && m_timeLimitMs < m_elapsedMs) Close();
}

void TTavShow::OnNotify(int code) {
    // Only these two codes are handled; any other is ignored.
    if (code == ShowNotifyCode::Repaint) update();
    if (code == ShowNotifyCode::ColorsAgain) ColorStep(ColorCode::Recompute);
}

// ---- music and video ----

void TTavShow::BorrowPlayer() {
    if (!m_album) return;
    // The core's player is taken over when there is one, and the show closes its panel. Otherwise
    // a player is made through the core's factory, and its play folder is set from the album when
    // it has none. Without a player a notice is shown and nothing else happens.
    if (!m_player || !m_playerBorrowed) {
        if (m_core.AudPlay) {
            if (m_core.SaverNotify) m_core.SaverNotify(ShowNotifyCode::ClosePanel);
            m_player = m_core.AudPlay.get();
        } else {
            if (m_core.Media.makePlayer) m_core.AudPlay = m_core.Media.makePlayer(m_core, m_album);
            if (!m_core.AudPlay) {
                Notice(m_core, kNoPlayer);
                return;
            }
            m_player = m_core.AudPlay.get();
            // The album's play folder is preferred; its audio folder is used when there is none.
            if (m_player->PlayDir().isEmpty()) {
                const std::unique_ptr<ShowAlbum> show = MakeShowAlbum(*m_album);
                QString dir = show->PlayDirPath();
                if (dir.isEmpty()) dir = show->AudioDirPath();
                if (!dir.isEmpty()) m_player->SetPlayDir(show->AV().IncludeSubDirs(), dir, show->AV().RandomSeq());
            }
        }
        m_player->SetVisible(false);
    }
    ShowMusicPlayer& player = *m_player;
    // An open player has its panel toggled (hidden if shown, shown if hidden); a closed one is
    // opened in this window and counts as borrowed.
    if (player.IsOpen()) {
        m_core.PanelWanted = !player.IsVisible();
    } else {
        player.Open(this, PlayerRect(player.Rect().size()));
        m_playerBorrowed = true;
        m_core.PanelWanted = true;
    }
    player.SetVisible(m_core.PanelWanted);
    if (!m_core.PanelWanted) return;
    player.QueryState();
    const QByteArray audio = SlotAttr(kAttrAudio);
    // The slot's audio is played under the window's album, and the player's own album is put back
    // afterwards.
    if (player.PlayState() == 'x' && !audio.isEmpty()) {
        TAlbum* before = player.Album();
        player.PlayFile(m_album, audio, false);
        player.SetAlbum(before);
    }
}

void TTavShow::PlayVideo() {
    if (!m_album) return;
    if (!m_core.Media.runVideo) {
        Notice(m_core, kNoVideo);
        return;
    }
    // No time counts while the video runs. Music that was playing is paused, then resumed once
    // runVideo returns.
    const bool timerWasOn = m_timerOn;
    m_timerOn = false;
    ShowMusicPlayer* player = m_core.AudPlay.get();
    bool paused = false;
    if (player) {
        player->QueryState();
        if (player->PlayState() == 'r') {
            player->TogglePlay();
            paused = true;
        }
    }
    ShowVideoRequest request;
    request.album = m_album;
    request.file = SlotAttr(kAttrVideo);
    // A slot without a video plays the core's current video.
    if (request.file.isEmpty()) request.file = m_core.CurVideo.toUtf8();
    request.autoPlay = true;
    request.closeAtEnd = false;
    request.showControls = true;
    m_core.Media.runVideo(m_core, request);
    // Focus comes back to this window so its keys work again.
    activateWindow();
    setFocus();
    if (player = m_core.AudPlay.get(); paused && player) player->TogglePlay();
    if (timerWasOn) m_timerOn = true;
}

// ---- keys and mouse ----

bool TTavShow::OnKey(int key, bool ctrl) {
    for (const KeyRow& row : kKeys) {
        // The first row that fits wins; the Ctrl state is kept for PassKey, which forwards it.
        if (row.key != key || !Fits(row.ctrl, ctrl)) continue;
        m_ctrlHeld = ctrl;
        (this->*row.act)(row.arg);
        return true;
    }
    return false;
}

void TTavShow::keyPressEvent(QKeyEvent* e) {
    // Keys no row takes go to QWidget's handling.
    if (!OnKey(e->key(), e->modifiers().testFlag(Qt::ControlModifier))) QWidget::keyPressEvent(e);
}

void TTavShow::mousePressEvent(QMouseEvent* e) {
    // Left or right closes; other buttons do nothing.
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) Close();
}

void TTavShow::PauseKey(int) {
    // With the timer running, Space stops it and pauses playing music. With it stopped and there
    // being a limit or animation, Space starts it and resumes music that asks for it. With
    // neither, only the music toggles.
    m_resumeShow = !m_resumeShow;
    ShowMusicPlayer* player = m_core.AudPlay.get();
    const auto playing = [player] {
        player->QueryState();
        return player->PlayState() == 'r';
    };
    if (m_timerOn) {
        StopTimer();
        if (player && playing()) player->TogglePlay();
    } else if (m_timeLimitMs != 0 || m_colorAnimOn) {
        StartTimer();
        if (player && player->ResumeWanted()) player->TogglePlay();
    } else if (player) {
        if (playing() || player->ResumeWanted()) player->TogglePlay();
    }
}

void TTavShow::MusicKey(int step) {
    // The player is always the core's one, once there is one.
    m_player = m_core.AudPlay.get();
    if (!m_player) BorrowPlayer();
    if (m_player) StepMusic(*m_player, step);
}

void TTavShow::UpKey(int) {
    const TDibImg* photo = SlotBitmap();
    // A reduced copy stands in for the photo; the photo's own size (turned with it) says whether
    // it is larger.
    if (!photo || (photo->FileWidth <= m_picRect.Width() && photo->FileHeight <= m_picRect.Height())) return;
    ++m_zoom;
    Recompose();
}

void TTavShow::DownKey(int) {
    // A window opened at actual size, or already at the fitted zoom, closes on Down.
    if (m_startZoomed || m_zoom < 2) {
        Close();
        return;
    }
    --m_zoom;
    Recompose();
}

void TTavShow::TitlesKey(int) {
    m_showTitles = !m_showTitles;
    Recompose();
}

void TTavShow::ColorsKey(int withCtrl) {
    m_colorAnimOn = !m_colorAnimOn;
    if (m_colorAnimOn) {
        // Switching the animation on also replaces the time limit with the album's colour show
        // time. Switching it off stops the timer only when there is no limit.
        if (m_album) m_timeLimitMs = ColorShowTimeMs(*m_album);
        // The show may never have run its animation: without a period every tick would step.
        if (m_core.ColorPeriod <= 0) m_core.ColorPeriod = m_core.AnClOpts.ColorPeriodMs();
        StartTimer();
    } else if (m_timeLimitMs == 0) {
        StopTimer();
    }
    // Ctrl+F9 also puts the plain picture back at once.
    if (withCtrl) PlainKey(0);
}

void TTavShow::PlainKey(int) {
    m_animImg.reset();
    m_box.Show(m_img.get());
    // Restarts the colour state, so a later animation begins afresh.
    StepColorState(m_core.ColorState, ColorCode::Restart);
    update();
}

void TTavShow::PassKey(int key) {
    if (m_showKey) {
        // The show takes the key with its input switched on, then the previous state is put back.
        const bool inputWas = m_core.InputOn;
        m_core.InputOn = true;
        m_showKey(key, m_ctrlHeld);
        m_core.InputOn = inputWas;
    }
    // Every passed key closes the window, whether the show acted on it or not.
    Close();
}

// ---- the core's hook ----

void RunPhotoWindow(TAppCore& core, const ShowPhotoRequest& request) {
    // Nothing opens while the program is ending.
    if (platform::ModalEnd::Ending()) return;
    // QPointer keeps forwarded keys from reaching a show window that was deleted meanwhile; an
    // owner that is not a TTavSS gets none.
    QPointer<TTavSS> show = qobject_cast<TTavSS*>(core.Owner);
    TTavShow window(core, request, [show](int key, bool ctrl) {
        if (show) show->OnShowKey(key, ctrl);
    });
    window.Run();
}
