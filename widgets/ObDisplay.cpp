/*
 * Chooses between a display's own ink and paper and the framework's colours, then paints one line
 * of text in them.
 */
#include "widgets/ObDisplay.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

std::pair<QColor, QColor> ObDisplay::ColorsFor(const QColor& fwInk, const QColor& fwPaper, unsigned marks) const {
    const bool own = OwnColors && !(GiveWay && (marks & kGiveWayMarks));
    return own ? std::pair{Ink, Paper} : std::pair{fwInk, fwPaper};
}

void ObDisplay::Paint(QPainter& p, const QRect& r, const QString& text, const QColor& fwInk, const QColor& fwPaper,
                      unsigned marks) const {
    const auto [ink, paper] = ColorsFor(fwInk, fwPaper, marks);
    p.fillRect(r, paper);
    const QFontMetrics fm(Font);
    // Centres the line and clips it to the rect: a 14-pixel line in a 20-pixel rect starts 3
    // pixels down.
    const int top = std::max(0, (r.height() - fm.height()) / 2);
    p.setFont(Font);
    p.setPen(ink);
    p.drawText(QRect(r.left(), r.top() + top, r.width(), std::min(fm.height(), r.height() - top)),
               Qt::AlignLeft | Qt::AlignTop, text);
}
