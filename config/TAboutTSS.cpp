/*
 * Builds the about box and its animated picture. ATImgBox holds two copies of the picture: Shown,
 * which is drawn, and Pristine, taken at the first start of the animation. Each timer tick
 * rewrites every byte of Shown from Pristine through Cycled, using offsets set by the step.
 * Compose then renders Shown into the cached m_frame, which paintEvent only copies. A click
 * toggles the timer, and a full cycle stops it and restores Shown from Pristine. The dialog also
 * switches between the hand and arrow cursors as the pointer enters and leaves the picture.
 */
#include "config/TAboutTSS.h"

#include <QKeyEvent>
#include <QPainter>

#include "core/TAppCore.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/dib_draw.h"
#include "widgets/ObButton.h"
#include "widgets/ObLook.h"
#include "widgets/ObText.h"

using OrbImgUt::TDibImg;

namespace {

constexpr int kWidth = 296, kHeight = 179;
constexpr int kTickMs = 100;
const QColor kGreyInk(181, 181, 181);

ObText* MakeCentred(QWidget* parent, const QString& text, const QRect& r, const QColor& ink) {
    auto* t = new ObText(text, parent);
    t->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    t->SetAlign(ObAlignCenter);
    t->SetInk(ink);
    return t;
}

QFont ProductFont(int pixelHeight) {
    QFont f = ObStdFontAt(pixelHeight);
    f.setBold(true);
    return f;
}

// One byte of the cycling picture: the offset added with a wrap at 255, then folded so that every
// channel stays between 17 and 144.
uint8_t Cycled(int v, int offset) {
    // After the wrap u runs 0..255, and values from 128 to 255 fold back down. For example, v =
    // 100 with offset 200 gives u = 45 and a byte of 62, while u = 200 gives 72.
    int u = v + offset;
    if (u > 255) u -= 255;
    return uint8_t(u > 127 ? 272 - u : u + 17);
}

}  // namespace

ATImgBox::ATImgBox(QWidget* parent) : ObPanel(parent) {
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &ATImgBox::AnimStep);
}

ATImgBox::~ATImgBox() = default;

void ATImgBox::Compose() {
    // Cleared first, so a missing picture, an empty box or a failed bitmap leaves a null frame,
    // and paintEvent then fills with DefBkg instead.
    m_frame = QImage();
    const QSize size = contentsRect().size();
    if (Shown && Shown->HasPixels() && ImgCtx && !size.isEmpty()) {
        TDibImg frame;
        if (frame.CreateDib(size.width(), size.height(), 0, 0)) {
            OrbImgUt::DeviceContext dc(frame);
            dc.SelBrush(ColorToRef(Fill));
            OrbImgUt::TRect box{0, 0, size.width(), size.height()};
            OrbImgUt::TImgCtx::DrawImg(dc, Shown.get(), &box, true, 1, false, true, 0);
            m_frame = OrbImgUt::DibToQImage(frame);
        }
    }
    update();
}

void ATImgBox::resizeEvent(QResizeEvent* e) {
    ObPanel::resizeEvent(e);
    // The frame is sized to the contents rectangle, so each resize composes it again.
    Compose();
}

void ATImgBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_frame.isNull())
        p.fillRect(contentsRect(), DefBkg);
    else
        p.drawImage(contentsRect().topLeft(), m_frame);
    PaintFrames(p);
}

void ATImgBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    ToggleAnimation();
    // Repaints at once, so the click's effect shows without waiting for the event loop.
    repaint();
}

void ATImgBox::ToggleAnimation() {
    if (m_running) {
        m_tick.stop();
        m_running = false;
        return;
    }
    // Without pixels there is nothing to cycle, and the animation stays off.
    if (!Shown || !Shown->HasPixels()) return;
    // Pristine is taken only on the first start, and later starts cycle from that same copy. A
    // failed copy keeps the animation off.
    if (!Pristine) {
        auto copy = std::make_unique<TDibImg>();
        if (!copy->CopyFrom(Shown.get())) return;
        Pristine = std::move(copy);
    }
    m_tick.start();
    m_running = true;
}

void ATImgBox::AnimStep() {
    // A picture replaced or resized since Pristine was taken makes the step do nothing, because
    // the loop below walks both pictures using Shown's sizes.
    if (!m_running || !Shown || !Pristine || !Shown->HasPixels() || !Pristine->HasPixels()) return;
    if (Shown->Width() != Pristine->Width() || Shown->Height() != Pristine->Height()) return;

    // m_step runs 1..384 and wraps, giving phase 0..2 and pos 0..127. At step 200, phase is 1 and
    // pos is 71, so the offsets are 2*71 = 142, 4*71 = 284 (which becomes 29) and 8*71 = 568
    // (which becomes 58).
    if (++m_step > kCycle) m_step = 1;
    const int phase = (m_step - 1) / kPhaseLength;
    const int pos = m_step - kPhaseLength * phase - 1;
    // Blue, green and red, in the bitmap's byte order; the multipliers turn by one each phase.
    std::array<int, 3> offset{};
    for (size_t i = 0; i < 3; ++i) {
        offset[i] = m_multipliers[(size_t(phase) + i) % 3] * pos;
        if (offset[i] > 255) offset[i] %= 255;
    }
    const int w = Shown->Width();
    for (int r = 0; r < Shown->Height(); ++r) {
        const uint8_t* in = Pristine->Row(r);
        uint8_t* out = Shown->Row(r);
        // Each new byte comes from Pristine, not from the previous frame, so a frame depends only
        // on the step.
        for (int x = 0; x < 3 * w; x += 3)
            for (size_t c = 0; c < 3; ++c) out[x + int(c)] = Cycled(in[x + int(c)], offset[c]);
    }

    // m_ticks counts the steps taken. After 384 of them the animation stops and Shown gets the
    // loaded picture back.
    if (++m_ticks > kCycle - 1) {
        ToggleAnimation();
        m_ticks = 0;
        Shown->CopyFrom(Pristine.get());
    }
    Compose();
    repaint();
}

TAboutTSS::TAboutTSS(TAppCore* core, QWidget* parent)
    : SubDialog(parent), m_core(core) {
    const ObLookSettings& look = ObLook();
    setWindowTitle(QStringLiteral("About Tavro Screensaver"));
    // Unless the size setting is 'n', the 296 x 179 box is scaled.
    setFixedSize(look.ObSizeCh == 'n' ? QSize(kWidth, kHeight) : QSize(ObScaleX(kWidth), ObScaleY(kHeight)));
    // Mouse tracking lets mouseMoveEvent see moves made with no button down, for the cursor
    // change.
    setMouseTracking(true);

    MainPanel = new ObPanel(this);
    MainPanel->SetBaseRect(8, 8, 280, 131);
    MainPanel->SetFrame(ObFrame::Inset);
    MainPanel->AddFrame(ObFrame::Outset);

    Picture = new ATImgBox(MainPanel);
    Picture->SetBaseRect(8, 12, 100, 100);
    Picture->ImgCtx = core->ImgCtx.get();
    Picture->Fwd = this;

    ProductName = MakeCentred(MainPanel, QStringLiteral("Tavro Screensaver"), {116, 12, 150, 17}, QColor(0xC0, 0xC0, 0xC0));
    ProductName->setFont(ProductFont(13));
    MakeCentred(MainPanel, QStringLiteral("Version 4.4"), {147, 29, 88, 15}, kGreyInk);
    // In place of a rights notice: what the program is.
    MakeCentred(MainPanel, QStringLiteral("Photo-album screensaver"), {128, 55, 126, 15}, kGreyInk);
    MakeCentred(MainPanel, QStringLiteral("for Linux desktops"), {141, 73, 100, 15}, kGreyInk);
    auto* web = new ObText(QStringLiteral("Web Site:"), MainPanel);
    web->SetBaseRect(117, 100, 50, 15);
    web->SetInk(kGreyInk);
    Link = MakeDialogButton(MainPanel, QStringLiteral("Help pages"), {167, 99, 96, 17}, QColor(102, 136, 221),
                            ObStdFontStyled(false, true));

    ButtonPanel = new ObPanel(this);
    ButtonPanel->SetBaseRect(123, 149, 50, 22);
    DoneButton = MakeDialogButton(ButtonPanel, QStringLiteral("Done"), {0, 0, 50, 22}, QColor(221, 221, 102),
                                  ObStdFontStyled(true, true));

    if (look.ObSizeCh != 'n') {
        for (ObPanel* p : {MainPanel, static_cast<ObPanel*>(Picture), ButtonPanel}) p->ScaleLayout(true);
        // After scaling, the fonts are set again, with the product name two pixels above ObFontHt.
        ProductName->setFont(ProductFont(look.ObFontHt + 2));
        Link->setFont(ObStdFontStyled(false, true));
        DoneButton->setFont(ObStdFontStyled(true, true));
    }
    if (look.ObLookCh == 'C' || look.ObLookCh == 'S') {
        const bool c = look.ObLookCh == 'C';
        Background = c ? look.ObLookColor3 : SColorPaper();
        for (ObPanel* p : {MainPanel, static_cast<ObPanel*>(Picture), ButtonPanel}) {
            if (c)
                p->ApplyLookC(look.ObLookColor1);
            else
                p->ApplyLookS(SColorFace());
        }
        // The picture's fill takes the box's background as the look left it, so the area around
        // the drawn picture matches it.
        Picture->Fill = Picture->Bkg;
    }

    // Loads the resource into Shown, then composes the first frame from it.
    core->LoadResourceImage(Picture->Shown, QStringLiteral("TSSABT"), false);
    Picture->Compose();

    connect(Link, &QAbstractButton::clicked, this, &TAboutTSS::OpenWebPage);
    connect(DoneButton, &QAbstractButton::clicked, this, &QWidget::close);
}

TAboutTSS::~TAboutTSS() = default;

void RunAbout(QWidget* owner, TAppCore& core) {
    TAboutTSS about(&core, owner);
    about.Execute();
}

void TAboutTSS::OpenWebPage() {
    m_core->ShowHelp(QString::fromLatin1(kLinkTopic));
}

void TAboutTSS::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        close();
        return;
    }
    // Other keys are ignored, so Qt passes them on to the parent widget.
    e->ignore();
}

// The pointer starts on the picture, 16 pixels in from its right edge and level with its middle.
void TAboutTSS::showEvent(QShowEvent* e) {
    SubDialog::showEvent(e);
    Picture->setFocus();
    const QRect box = Picture->rect();
    // right() + 1 is the picture's width, so x is 16 pixels in from its right edge.
    QCursor::setPos(Picture->mapToGlobal(QPoint(box.right() + 1 - 16, box.height() / 2)));
    ObOverrideCursor(Qt::PointingHandCursor);
}

// The hand shape belongs to this window's picture; the windows below expect the arrow back.
void TAboutTSS::hideEvent(QHideEvent* e) {
    ObOverrideCursor(Qt::ArrowCursor);
    SubDialog::hideEvent(e);
}

void TAboutTSS::mouseMoveEvent(QMouseEvent* e) {
    // Picture's geometry is in MainPanel's coordinates, so the pointer is mapped into MainPanel
    // before the test.
    const QPoint at = MainPanel->mapFromGlobal(e->globalPosition().toPoint());
    ObOverrideCursor(Picture->geometry().contains(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
