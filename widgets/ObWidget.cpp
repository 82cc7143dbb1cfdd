/*
 * Keeps each widget's design rectangle and stack of frames, and draws the frames as bevel rings
 * and separator lines in the system colours. Each of the three frame setters calls FramesChanged,
 * which sets the contents margins to the space the frames take. The widgets' paint routines then
 * get the area inside the frames from contentsRect(). The default scale hook only moves the widget
 * to its scaled design rectangle.
 */
#include "widgets/ObWidget.h"

#include <QPainter>
#include <QWidget>

#include "widgets/ObLook.h"

namespace {

QMargins MarginsOf(ObFrame f) {
    switch (f) {
    case ObFrame::Inset:
    // These margins must match how far each frame's drawing reaches inward, because PaintObFrames
    // shrinks by them and FrameMargins sums them.
    case ObFrame::Outset: return {2, 2, 2, 2};
    case ObFrame::ThinInset:
    case ObFrame::ThinOutset:
    case ObFrame::Field: return {1, 1, 1, 1};
    case ObFrame::LeftSeparator: return {2, 0, 0, 0};
    case ObFrame::BottomSeparator: return {0, 0, 0, 2};
    case ObFrame::RightSeparator: return {0, 0, 2, 0};
    }
    return {};
}

// One ring of a bevel: top and left in one colour, bottom and right in the other.
void Ring(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    // A ring on an empty rectangle is skipped, so stacked frames on a tiny widget stop drawing
    // once no space is left.
    if (r.width() <= 0 || r.height() <= 0) return;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    // QRect's bottom() and right() are the last pixels inside, so these lines lie on the
    // rectangle's own edge.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

}  // namespace

QRect PaintObFrames(QPainter& p, QRect r, const std::vector<ObFrame>& frames) {
    for (ObFrame f : frames) {
        switch (f) {
        case ObFrame::Inset:
            Ring(p, r, SColorShadow(), SColorLight());
            // The inner ring sits one pixel in, making the two-pixel bevel that MarginsOf gives
            // Inset.
            Ring(p, r.adjusted(1, 1, -1, -1), SColorDkShadow(), SColorFace());
            break;
        case ObFrame::Outset:
            Ring(p, r, SColorLight(), SColorDkShadow());
            Ring(p, r.adjusted(1, 1, -1, -1), SColorFace(), SColorShadow());
            break;
        case ObFrame::ThinInset: Ring(p, r, SColorShadow(), SColorLight()); break;
        case ObFrame::ThinOutset: Ring(p, r, SColorLight(), SColorShadow()); break;
        case ObFrame::Field: Ring(p, r, SColorShadow(), SColorShadow()); break;
        case ObFrame::LeftSeparator:
            p.fillRect(QRect(r.left(), r.top(), 1, r.height()), SColorShadow());
            p.fillRect(QRect(r.left() + 1, r.top(), 1, r.height()), SColorLight());
            break;
        case ObFrame::BottomSeparator:
            p.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 1), SColorShadow());
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), SColorLight());
            break;
        case ObFrame::RightSeparator:
            p.fillRect(QRect(r.right() - 1, r.top(), 1, r.height()), SColorShadow());
            p.fillRect(QRect(r.right(), r.top(), 1, r.height()), SColorLight());
            break;
        }
        // Each following frame is drawn inside this one: 100 by 20 with Inset then ThinInset
        // leaves 94 by 14.
        r = r.marginsRemoved(MarginsOf(f));
    }
    return r;
}

void ObWidget::SetBaseRect(int x, int y, int w, int h) {
    BaseRect = QRect(x, y, w, h);
    m_self->setGeometry(BaseRect);
}

void ObWidget::SetFrame(ObFrame frame) {
    // Replaces the whole stack with this single frame.
    m_frames.assign(1, frame);
    FramesChanged();
}

void ObWidget::AddFrame(ObFrame frame) {
    m_frames.push_back(frame);
    FramesChanged();
}

void ObWidget::ClearFrames() {
    m_frames.clear();
    FramesChanged();
}

QMargins ObWidget::FrameMargins() const {
    QMargins m;
    // Sums every frame: Inset plus ThinInset gives 3 on each side.
    for (ObFrame f : m_frames) m += MarginsOf(f);
    return m;
}

// Sets geometry only; the overrides set their fonts after calling this.
void ObWidget::ScaleToLook() { m_self->setGeometry(ObScaleRect(BaseRect)); }

void ObWidget::PaintFrames(QPainter& p) const { PaintObFrames(p, m_self->rect(), m_frames); }

void ObWidget::FramesChanged() {
    m_self->setContentsMargins(FrameMargins());
    m_self->update();
}
