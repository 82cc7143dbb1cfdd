/*
 * Holds what every gallery renderer shares: the window, core, album, a working copy of the album
 * page and the camera matrices. Init and Reset take the render size from the core's screen size
 * and start or recover the engine through the subclass. They then set the viewport and generate
 * the scene. RenderFrame draws and reads back one frame, advances an automatic tour, and starts a
 * timer while pictures remain unhung. Each tick of that timer hangs a few more and asks the window
 * to repaint. The axes choose between the Direct3D and OpenGL matrix conventions.
 */
#include "gallery/TGallery.h"

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "gallery/hanging_decodes.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "platform/sound_voice.h"

namespace {

// Each hanging tick comes every 10 ms and hangs at most 6 pictures, within TickBudgetMs.
constexpr int kHangingTickMs = 10;
constexpr int kPicturesPerTick = 6;
// The window's notify code that renders the next frame and repaints.
constexpr int kRepaintNotify = 101;
// The caption font's face name is cut to this many characters.
constexpr int kMaxFaceChars = 32;

}  // namespace

// The cursor starts on the album's current page (1 without an album) with no slot chosen.
// Automatic walking is switched off, and the door overlay is loaded only when the core has none.
// The hanging timer is only set up here; RenderFrame starts it.
TGallery::TGallery(WId window, TAppCore* core, TAlbum* album, gallery::Axes axes)
    : m_window(window), m_core(core), m_album(album), m_decodes(std::make_unique<HangingDecodes>()),
      m_axes(axes) {
    m_page = std::make_unique<TAlbumPage>(core, ' ');
    CopyCurrentPage();
    CursorPage = album ? album->CurPageNo : 1;
    CursorSlot = -1;
    core->AutoWalk = false;
    if (!core->DoorOverlay) core->LoadResourceImage(core->DoorOverlay, QStringLiteral("ARRBKTOP"), true);
    m_hangTimer.setInterval(kHangingTickMs);
    QObject::connect(&m_hangTimer, &QTimer::timeout, [this] { HangingTick(); });
}

TGallery::~TGallery() = default;

bool TGallery::Init(bool generate) {
    m_renderW = m_core->ScreenW;
    m_renderH = m_core->ScreenH;
    if (!StartEngine()) return false;
    if (m_axes == gallery::Axes::Direct3D) SetViewport();
    // A frame width of 150 gives a scale of 1.5.
    m_core->FrameScale = float(m_album->Opts.FrameWidth()) * 0.01f;
    if (!generate) return true;
    // A nonzero resume page reloads the working page; the resume slot counts from 1, so 3 becomes
    // cursor slot 2.
    if (m_core->ResumePage != 0) {
        CursorPage = m_core->ResumePage;
        ReadWorkingPage(CursorPage);
        CursorSlot = m_core->ResumeSlot - 1;
    }
    return Generate(true, false, false);
}

bool TGallery::Reset() {
    m_renderW = m_core->ScreenW;
    m_renderH = m_core->ScreenH;
    if (!RecoverEngine()) return false;
    SetViewport();
    return Generate(false, false, true);
}

void TGallery::SetViewport() {
    m_renderW = m_core->ScreenW;
    m_renderH = m_core->ScreenH;
    auto& img = m_core->GalleryImg;
    if (!img) img = std::make_unique<OrbImgUt::TDibImg>();
    // The frame bitmap is made anew only when its size differs or it has no pixels; if that fails
    // it is left null.
    if (img->Width() != m_renderW || img->Height() != m_renderH || !img->HasPixels()) {
        if (!img->CreateDib(m_renderW, m_renderH, 0, 0)) img.reset();
    }
    m_projection = gallery::Projection(m_core->GalOpts.FieldOfView(), m_renderW, m_renderH, NearPlane, FarPlane);
    // The OpenGL axes mirror every height; the projection mirrors them back, so that the frame
    // read back bottom row first into the bottom-up bitmap stands the right way up.
    if (m_axes == gallery::Axes::OpenGL) m_projection[5] = -m_projection[5];
    HandOverProjection();

    int smooth = m_core->GalOpts.MotionSmoothness();
    if (smooth < 1 || smooth > 20) {
        smooth = 5;
        m_core->GalOpts.SetMotionSmoothness(smooth);
    }
    // Smoothness 5 gives v = 0.9, 20 gives 0.15, and 1 gives 1.1. With a relative velocity of 4, u
    // = 1, so StepLength = 0.9 * 0.185 = 0.1665 and TurnRate = 0.9 * 12.1 = 10.89.
    const float v = float(115 - 5 * smooth) * 0.01f;
    const float u = float(m_core->GalOpts.RelVelocity()) * 0.25f;
    StepLength = v * (u * 0.06f + 0.125f);
    TurnRate = v * (u * 1.6f + 10.5f);

    // Direct3D rebuilds the view from the camera here; OpenGL keeps the inverse of the projection
    // instead.
    if (m_axes == gallery::Axes::Direct3D) UpdateView();
    else m_inverseProjection = gallery::Inverse(m_projection);
}

void TGallery::UpdateView() {
    if (m_axes == gallery::Axes::Direct3D) {
        m_view = gallery::ViewMatrix(Cam);
        m_inverseView = gallery::InverseViewMatrix(Cam);
    } else {
        m_view = gallery::ModelViewGL(Cam);
    }
}

void TGallery::RenderFrame(bool advance) {
    if (!CanDraw()) return;
    // A tour step is taken only when walking automatically, when asked to advance and once every
    // picture hangs; afterwards only the OpenGL axes rebuild the view here.
    if (m_core->AutoWalk && advance && AllHung && TourStep() && m_axes == gallery::Axes::OpenGL) UpdateView();
    if (PendingSound != ' ') PlayWalkSound();
    if (!DrawAndReadBack()) return;
    // A failed draw returns before this point, so the timer starts only after a frame got through.
    // Once every picture hangs and the tour has no target, a view point is chosen.
    if (!AllHung && !m_hangTimer.isActive()) m_hangTimer.start();
    else if (AllHung && TourTarget < 0) ChooseViewPoint(0);
}

void TGallery::HangingTick() {
    if (AllHung) {
        m_hangTimer.stop();
        return;
    }
    // While input ends the show, the tick does nothing, but the timer keeps running.
    if (m_core->InputEndsShow && m_core->InputEndsShow()) return;
    const int before = HungCount;
    HangPictures(kPicturesPerTick, TickBudgetMs);
    // A tick that found nothing decoded yet has nothing new to show.
    if ((HungCount != before || AllHung) && m_core->SaverNotify) m_core->SaverNotify(kRepaintNotify);
}

void TGallery::CopyCurrentPage() {
    if (!m_album || !m_album->CurPage) return;
    // The gallery decodes its photographs at its own size; copying the show's would only take
    // room and, for camera photos, hold the key that started the gallery.
    TAlbumPage::CopyPage(*m_page, *m_album->CurPage, TAlbumPage::Bitmaps::Leave);
}

bool TGallery::ReadWorkingPage(int n) { return m_album && m_album->LoadPage(m_page.get(), n); }

// Passes only the x and z of p and q and of the camera, so heights play no part; the result is
// LabyRaysClear's as it stands.
bool TGallery::HitsLabyrinthWall(const Vec3& p, const Vec3& q, bool mirror) const {
    const auto pieces = gallery::LabyBuiltPieces(PictCount, WallCount, DirSign, Unit);
    return gallery::LabyRaysClear(pieces, Cam.tx, Cam.tz, mirror, p.x, p.z, q.x, q.z);
}

bool TGallery::CaptionBitmap(const TGalPict& pict, OrbImgUt::TDibImg& img) const {
    const TAlbumOpts& o = m_album->Opts;
    const QString text = QStringLiteral(" ") + m_album->Text(pict.Title) + QStringLiteral(" ");
    auto selectFont = [&] {
        img.SelFont(m_album->Text(m_album->FontFace).left(kMaxFaceChars), int16_t(o.CaptionPoints() + 2),
                    o.CaptionWeight(), o.CaptionItalic(), o.CaptionCharset(), o.PageColor1(), o.PageColor2(), false);
    };
    // The text is first measured on a 1x1 bitmap. The bitmap is then made at the measured size, at
    // least 1x1, and the font is selected again before drawing. The point size is two above the
    // caption option, and one space pads each side of the title.
    if (!img.CreateDib(1, 1, 0, 0)) return false;
    selectFont();
    const QSize extent = OrbImgUt::DeviceContext(img).TextExtent(text);
    if (!img.CreateDib(std::max(1, extent.width()), std::max(1, extent.height()), 0, 0)) return false;
    selectFont();
    OrbImgUt::DeviceContext(img).TextOut(0, 0, text);
    return true;
}
