/*
 * Draws a two-pixel engraved line, shadow then light, through the middle of the control: vertical
 * when taller than wide, horizontal otherwise, including when square.
 */
#include "widgets/ObSep.h"

#include <QPainter>

#include "widgets/ObLook.h"

ObSep::ObSep(QWidget* parent) : QWidget(parent), ObWidget(this) {}

void ObSep::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    if (r.height() > r.width()) {
        // Centres the two pixels: a width of 10 gives x = left + 4, with lines at columns 4 and 5.
        const int x = r.left() + (r.width() - 2) / 2;
        p.fillRect(QRect(x, r.top(), 1, r.height()), SColorShadow());
        p.fillRect(QRect(x + 1, r.top(), 1, r.height()), SColorLight());
    } else {
        const int y = r.top() + (r.height() - 2) / 2;
        p.fillRect(QRect(r.left(), y, r.width(), 1), SColorShadow());
        p.fillRect(QRect(r.left(), y + 1, r.width(), 1), SColorLight());
    }
}
