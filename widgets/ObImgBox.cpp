/*
 * A panel that keeps its own copy of a picture and draws it through the image library into the
 * contents rect, falling back to DefBkg. It then draws the optional name and the frames. m_shown
 * tracks the contents size on resize and after ScaleBox. Mouse presses, releases and moves go to
 * Fwd.
 */
#include "widgets/ObImgBox.h"

#include <QMouseEvent>
#include <QPainter>

#include "widgets/ObLook.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/dib_draw.h"

ObImgBox::ObImgBox(QWidget* parent) : ObPanel(parent), NameFont(ObLook().ObStdFont) {}

ObImgBox::~ObImgBox() = default;

void ObImgBox::SetImage(const OrbImgUt::TDibImg* img) {
    m_image.reset();
    if (img && img->HasPixels()) {
        auto copy = std::make_unique<OrbImgUt::TDibImg>();
        // If copying fails, the box shows no image.
        if (copy->CopyFrom(img)) m_image = std::move(copy);
    }
    update();
}

void ObImgBox::ScaleBox() {
    ScaleLayout(true);
    m_shown = contentsRect().size();
}

void ObImgBox::resizeEvent(QResizeEvent* e) {
    ObPanel::resizeEvent(e);
    m_shown = contentsRect().size();
}

void ObImgBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect inner = contentsRect();
    if (m_image && ImgCtx) {
        p.save();
        // The library draws in box coordinates from 0,0, so the painter moves to the contents rect
        // first.
        p.translate(inner.topLeft());
        OrbImgUt::DeviceContext dc(p, m_shown);
        if (m_shown == QSize(m_image->Width(), m_image->Height())) {
            dc.BitBlt(0, 0, m_shown.width(), m_shown.height(), *m_image, 0, 0);
        } else {
            dc.SelBrush(OrbImgUt::Rgb(0, 0, 0));
            OrbImgUt::TRect box{0, 0, m_shown.width(), m_shown.height()};
            ImgCtx->DrawImg(dc, m_image.get(), &box, true, 1, Stretch, true, 0);
        }
        p.restore();
    } else {
        p.fillRect(inner, DefBkg);
    }
    if (ShowName && !Name.isEmpty()) {
        p.setFont(NameFont);
        p.setPen(NameColor);
        const QFontMetrics fm(NameFont);
        const QSize text(fm.horizontalAdvance(Name), fm.height());
        // A name wider than the box starts at the left edge rather than at a negative offset.
        const int x = inner.left() + std::max(0, (inner.width() - text.width()) / 2);
        const int y = inner.top() + std::max(0, (inner.height() - text.height()) / 2);
        p.drawText(QRect(QPoint(x, y), text), Qt::AlignLeft | Qt::AlignTop, Name);
    }
    PaintFrames(p);
}

void ObImgBox::Forward(QMouseEvent* e, QEvent::Type type, Qt::MouseButton button) {
    if (Fwd) ObForwardMouse(Fwd, e, type, button);
    // Events are accepted even without Fwd, so they never pass on to the parent.
    e->accept();
}

void ObImgBox::mousePressEvent(QMouseEvent* e) {
    // A right press reaches the forward target as a left press.
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
        Forward(e, QEvent::MouseButtonPress, Qt::LeftButton);
}

void ObImgBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Forward(e, QEvent::MouseButtonRelease, Qt::LeftButton);
}

void ObImgBox::mouseMoveEvent(QMouseEvent* e) { Forward(e, QEvent::MouseMove, Qt::NoButton); }
