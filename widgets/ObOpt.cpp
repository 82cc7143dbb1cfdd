/*
 * Paints an option as a framework check or radio mark sized by the scale, then its text in the
 * look's colour and, when focused, a focus rectangle around that text, with the ObWidget frames
 * drawn last. The look hook changes only the text colour, while the scale hook moves the control
 * and resets its font.
 */
#include "widgets/ObOpt.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "widgets/ObLook.h"

namespace {
constexpr int kMarkSide = 13;
constexpr int kLabelGap = 4;
}  // namespace

ObOpt::ObOpt(QWidget* parent)
    : QAbstractButton(parent), ObWidget(this), TextColor(0xC0, 0xC0, 0xC0), DefTextColor(0xC0, 0xC0, 0xC0) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFont(ObLook().ObStdFont);
}

ObOpt::ObOpt(const QString& text, QWidget* parent) : ObOpt(parent) { setText(text); }

void ObOpt::SetTextColor(const QColor& c, bool asDefault) {
    TextColor = c;
    if (asDefault) DefTextColor = c;
    update();
}

void ObOpt::SetSwitchImage(bool radio) {
    m_radio = radio;
    update();
}

// Rounded by adding 0.5: at ObScaleX 1.5, 13 × 1.5 = 19.5 becomes 20.
int ObOpt::MarkSize() const { return int(float(kMarkSide) * ObLook().ObScaleX + 0.5f); }

void ObOpt::ApplyLook(char look) {
    // 'C' takes the album's second colour; 'S', or any other letter, takes the framework's label
    // colour.
    if (look == 'W')
        TextColor = DefTextColor;
    else
        TextColor = look == 'C' ? ObLook().ObLookColor2 : SColorLabel();
    update();
}

void ObOpt::ScaleToLook() {
    ObWidget::ScaleToLook();
    setFont(ObLook().ObStdFont);
}

void ObOpt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = contentsRect();
    const int side = MarkSize();

    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = QRect(r.left(), r.top() + (r.height() - side) / 2, side, side);
    // The state copied from the widget may carry on, off and focus bits. They are cleared so the
    // mark shows only the checked state, and focus is drawn around the text instead.
    opt.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_HasFocus);
    opt.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
    if (isDown()) opt.state |= QStyle::State_Sunken;
    style()->drawPrimitive(m_radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &opt, &p, this);

    // The text starts after the mark plus the gap; its width is clamped at zero for a control
    // narrower than the mark.
    const QRect label(r.left() + side + kLabelGap, r.top(), std::max(0, r.width() - side - kLabelGap), r.height());
    p.setFont(font());
    p.setPen(isEnabled() ? TextColor : SColorDisabled());
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus rectangle hugs the drawn text, widened by one pixel on each side, rather than
        // covering the whole label area.
        focus.rect = p.boundingRect(label, Qt::AlignLeft | Qt::AlignVCenter, text()).adjusted(-1, 0, 1, 0);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
    PaintFrames(p);
}
