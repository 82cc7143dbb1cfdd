/*
 * Paints a combo box as a value area plus a drop button. ValueDisplay draws the shown value, and
 * ListDisplay draws each open-list entry through a delegate. The delegate turns hover and
 * selection into ObDisplay marks and passes highlight colours, which a giving-way display uses
 * instead of its own. ApplyLook, SetColors and ScaleToLook change both displays' colours and
 * fonts.
 */
#include "widgets/ObDrop.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOption>
#include <QStyledItemDelegate>

#include "widgets/ObLook.h"

namespace {

// Ascent plus descent plus leading gives one line's full height, used while ListLineHeight is 0.
int LineHeightOf(const QFont& font) {
    const QFontMetrics fm(font);
    return fm.ascent() + fm.descent() + fm.leading();
}

// Paints the entries of the open list through the drop list's list display.
class ListDelegate : public QStyledItemDelegate {
public:
    explicit ListDelegate(ObDrop* drop) : QStyledItemDelegate(drop), m_drop(drop) {}

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        unsigned marks = 0;
        // Selection marks both Select and Cursor, and hover marks only Cursor. Either one passes
        // highlight colours as the framework pair.
        if (opt.state & QStyle::State_Selected) marks |= ObDisplay::Select | ObDisplay::Cursor;
        if (opt.state & QStyle::State_MouseOver) marks |= ObDisplay::Cursor;
        const bool marked = marks != 0;
        m_drop->ListDisplay.Paint(*p, opt.rect, index.data().toString(), marked ? SColorHighlightText() : SColorText(),
                                  marked ? SColorHighlight() : SColorPaper(), marks);
    }

    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        const int h = m_drop->ListLineHeight > 0 ? m_drop->ListLineHeight : LineHeightOf(m_drop->ListDisplay.Font);
        return {QFontMetrics(m_drop->ListDisplay.Font).horizontalAdvance(index.data().toString()) + 4, h};
    }

private:
    ObDrop* m_drop;
};

}  // namespace

ObDrop::ObDrop(QWidget* parent) : QComboBox(parent), ObWidget(this) {
    setFocusPolicy(Qt::NoFocus);
    ValueDisplay.Font = ListDisplay.Font = ObLook().ObStdFont;
    setFont(ObLook().ObStdFont);
    setItemDelegate(new ListDelegate(this));
    SetFrame(ObFrame::Field);
}

// The key is stored as the entry's item data, which Key and SetKey look up.
void ObDrop::AddItem(int key, const QString& text) { addItem(text, key); }

void ObDrop::SetColors(const QColor& ink, const QColor& paper, const QFont& font) {
    for (ObDisplay* d : {&ValueDisplay, &ListDisplay}) {
        d->Ink = d->DefInk = ink;
        d->Paper = d->DefPaper = paper;
        d->Font = font;
        d->OwnColors = true;
    }
    ValueDisplay.GiveWay = false;
    ListDisplay.GiveWay = true;
    setFont(font);
    update();
}

int ObDrop::Key() const { return currentIndex() < 0 ? -1 : currentData().toInt(); }

// An unknown key makes findData return -1, which clears the current entry.
void ObDrop::SetKey(int key) { setCurrentIndex(findData(key)); }

void ObDrop::ApplyLook(char look) {
    SetFrame(ObFrame::Inset);
    for (ObDisplay* d : {&ValueDisplay, &ListDisplay}) {
        // The 'S' look hands both displays to the framework's colours. 'C' uses the look's second
        // and third colours, and any other letter restores the defaults stored by SetColors.
        if (look == 'S') {
            d->OwnColors = false;
            continue;
        }
        d->Ink = look == 'C' ? ObLook().ObLookColor2 : d->DefInk;
        d->Paper = look == 'C' ? ObLook().ObLookColor3 : d->DefPaper;
        d->OwnColors = true;
    }
    update();
}

void ObDrop::ScaleToLook() {
    ObWidget::ScaleToLook();
    ValueDisplay.Font = ListDisplay.Font = ObLook().ObStdFont;
    setFont(ObLook().ObStdFont);
    // Fixes the entry height to the new font's line height.
    ListLineHeight = LineHeightOf(ObLook().ObStdFont);
}

int ObDrop::DropButtonWidth(const QRect& inner) const {
    // The button stays square until the scaled 17 pixels are narrower. At 'g' (2.386) that is 41
    // pixels, so a 30-pixel-high field gets a 30-pixel button.
    return std::min(inner.height(), ObScaleX(17));
}

void ObDrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect inner = contentsRect();
    const int bw = DropButtonWidth(inner);
    const QRect value(inner.left(), inner.top(), inner.width() - bw, inner.height());
    const QRect button(value.right() + 1, inner.top(), bw, inner.height());

    const bool enabled = isEnabled();
    // A disabled field carries the ReadOnly mark, so a value display that gives way draws in the
    // framework's disabled colours.
    const unsigned marks = enabled ? 0u : unsigned(ObDisplay::ReadOnly);
    ValueDisplay.Paint(p, value.adjusted(2, 0, 0, 0), currentText(), enabled ? SColorText() : SColorDisabled(),
                       enabled ? SColorPaper() : SColorFace(), marks);
    // Fills the 2-pixel indent with the paper ColorsFor picks, so the strip matches the value's
    // background.
    p.fillRect(QRect(value.left(), value.top(), 2, value.height()),
               ValueDisplay.ColorsFor(SColorText(), enabled ? SColorPaper() : SColorFace(), marks).second);

    p.fillRect(button, SColorFace());
    PaintObFrames(p, button, {ObFrame::Outset});
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = button.adjusted(3, 3, -3, -3);
    arrow.palette.setColor(QPalette::ButtonText, enabled ? SColorText() : SColorDisabled());
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
    PaintFrames(p);
}
