#include "config/sub_dialog.h"

#include <QPainter>

#include "widgets/ObButton.h"
#include "widgets/ObLook.h"

SubDialog::SubDialog(QWidget* parent) : QDialog(parent) {}

void SubDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Background);
}

QFont ObStdFontStyled(bool bold, bool underline) {
    QFont f = ObLook().ObStdFont;
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

ObButton* MakeDialogButton(QWidget* parent, const QString& text, const QRect& design, const QColor& ink,
                           const QFont& font) {
    auto* b = new ObButton(text, parent);
    b->SetBaseRect(design.x(), design.y(), design.width(), design.height());
    b->setFont(font);
    b->SetColors(ink, Qt::black, QColor(111, 44, 44), QColor(33, 66, 101));
    return b;
}
