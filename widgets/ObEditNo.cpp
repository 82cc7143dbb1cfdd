/*
 * An integer line edit that filters keys and checks its range only when Value is read. Depending
 * on the look, it paints the framework's paper or nothing under the text.
 */
#include "widgets/ObEditNo.h"

#include <QIntValidator>
#include <QKeyEvent>
#include <QPainter>

#include "widgets/ObLook.h"

ObEditNo::ObEditNo(QWidget* parent) : QLineEdit(parent), ObWidget(this), m_ink(0xC0, 0xC0, 0xC0) {
    setFrame(false);
    // Out of the tab order, but a click still lets the user type.
    setFocusPolicy(Qt::ClickFocus);
    setFont(ObLook().ObStdFont);
    // Any whole number may be typed; the range is checked when the value is taken.
    setValidator(new QIntValidator(kMin, kMax, this));
    SetFrame(ObFrame::Field);
    UpdatePalette();
}

// The range only affects Value; the shown text is neither checked nor changed here.
void ObEditNo::SetMinMax(int min, int max) {
    m_min = min;
    m_max = max;
}

void ObEditNo::SetInk(const QColor& c) {
    m_ink = c;
    UpdatePalette();
}

void ObEditNo::SetNoBackground(bool on) {
    m_noBackground = on;
    update();
}

void ObEditNo::SetValue(int v) { setText(QString::number(v)); }

std::optional<int> ObEditNo::Value() const {
    bool ok = false;
    // Text that is not a number or that overflows int leaves ok false and yields no value; so does
    // a number outside the range.
    const int v = text().trimmed().toInt(&ok);
    if (!ok || v < m_min || v > m_max) return std::nullopt;
    return v;
}

bool ObEditNo::TakesKey(int key) {
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Space:
    case Qt::Key_Minus:
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete: return true;
    default: return key >= Qt::Key_0 && key <= Qt::Key_9;
    }
}

void ObEditNo::keyPressEvent(QKeyEvent* e) {
    if (!TakesKey(e->key())) {
        e->ignore();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void ObEditNo::ApplyLook(char look) {
    m_ownStyle = look == 'W';
    // The 'W' look always switches the background off again, undoing an earlier
    // SetNoBackground(false).
    if (m_ownStyle) m_noBackground = true;
    UpdatePalette();
}

void ObEditNo::ScaleToLook() {
    ObWidget::ScaleToLook();
    setFont(ObLook().ObStdFont);
}

void ObEditNo::UpdatePalette() {
    QPalette pal = palette();
    // Own style uses the field's ink and other looks use the framework text colour. Disabled text
    // always uses the framework's disabled colour.
    const QColor ink = m_ownStyle ? m_ink : SColorText();
    for (auto group : {QPalette::Active, QPalette::Inactive}) pal.setColor(group, QPalette::Text, ink);
    pal.setColor(QPalette::Disabled, QPalette::Text, SColorDisabled());
    // The background is painted here, under the text, so the line edit draws none of its own.
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    update();
}

void ObEditNo::changeEvent(QEvent* e) {
    // A new application palette, such as the one ObSetLook installs, changes the SColor values, so
    // the palette is rebuilt.
    if (e->type() == QEvent::ApplicationPaletteChange) UpdatePalette();
    QLineEdit::changeEvent(e);
}

void ObEditNo::paintEvent(QPaintEvent* e) {
    if (DrawsBackground()) {
        QPainter p(this);
        p.fillRect(contentsRect(), SColorPaper());
    }
    QLineEdit::paintEvent(e);
    QPainter p(this);
    PaintFrames(p);
}
