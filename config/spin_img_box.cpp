/*
 * Draws the spin arrows and keeps them placed inside a picture box's frames. Each arrow repeats
 * while held and never takes the focus; the box reserves a right-hand strip of ButtonWidth as
 * extra content margin so the picture keeps clear of it, and lays the two arrows into that strip
 * whenever its frames, scale or size change. Clicks reach OnStep as -1 from the upper arrow and +1
 * from the lower.
 */
#include "config/spin_img_box.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/ObLook.h"

namespace {

// The button strip's width in design units, scaled through ObScaleX.
constexpr int kDesignButtonW = 12;

}  // namespace

SpinArrow::SpinArrow(bool up, QWidget* parent) : QAbstractButton(parent), m_up(up) {
    setAutoRepeat(true);
    setFocusPolicy(Qt::NoFocus);
}

void SpinArrow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, SColorFace());
    // A pressed arrow gets a sunken frame; the triangle is fitted to the area left inside the
    // frame.
    std::vector<ObFrame> frame{isDown() ? ObFrame::ThinInset : ObFrame::ThinOutset};
    const QRect inner = PaintObFrames(p, r, frame);

    // A triangle as wide as a third of the button on each side of its middle, half as tall.
    const double half = std::max(2, std::min(inner.width() / 3, inner.height() / 2));
    // While pressed the arrow moves one pixel down and right, as if pushed.
    const QPointF c = QRectF(inner).center() + (isDown() ? QPointF(1, 1) : QPointF());
    const double dy = m_up ? -half / 2 : half / 2;
    QPainterPath arrow;
    // The base lies at c.y - dy and the tip at c.y + dy: for the up arrow, half 4 and centre y 10
    // give a base at y 12 and a tip at y 8.
    arrow.moveTo(c.x() - half, c.y() - dy);
    arrow.lineTo(c.x() + half, c.y() - dy);
    arrow.lineTo(c.x(), c.y() + dy);
    arrow.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(arrow, isEnabled() ? SColorText() : SColorDisabled());
}

SpinImgBox::SpinImgBox(QWidget* parent) : ObImgBox(parent) {
    Up = new SpinArrow(true, this);
    Down = new SpinArrow(false, this);
    connect(Up, &QAbstractButton::clicked, this, [this] {
        if (OnStep) OnStep(-1);
    });
    connect(Down, &QAbstractButton::clicked, this, [this] {
        if (OnStep) OnStep(+1);
    });
    // Run once here so the margin is reserved and the arrows placed as soon as they exist.
    FramesChanged();
}

int SpinImgBox::ButtonWidth() const { return ObScaleX(kDesignButtonW); }

void SpinImgBox::FramesChanged() {
    // The frame margins plus the button strip on the right, so the picture stays left of the
    // arrows.
    setContentsMargins(FrameMargins() + QMargins(0, 0, ButtonWidth(), 0));
    PlaceButtons();
    update();
}

void SpinImgBox::ScaleBox() {
    ObImgBox::ScaleBox();
    // A hidden box gets its resize event only when shown.
    PlaceButtons();
}

void SpinImgBox::resizeEvent(QResizeEvent* e) {
    ObImgBox::resizeEvent(e);
    PlaceButtons();
}

void SpinImgBox::PlaceButtons() {
    // Placement is skipped until the constructor has made the arrows.
    if (!Up) return;
    const QRect inner = rect().marginsRemoved(FrameMargins());
    const int w = ButtonWidth();
    // The upper arrow gets half the inner height and the lower the rest, so an odd height favours
    // the lower one: 21 gives 10 and 11.
    const int upH = inner.height() / 2;
    Up->setGeometry(inner.right() + 1 - w, inner.top(), w, upH);
    Down->setGeometry(inner.right() + 1 - w, inner.top() + upH, w, inner.height() - upH);
}
