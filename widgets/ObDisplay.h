#pragma once
// How a drop list paints its shown value and its entries: its own ink and paper when asked,
// giving way to the framework's colours for marked entries when it gives way.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

class ObDisplay {
public:
    // The framework's marks on an entry being painted.
    enum Mark : unsigned { Cursor = 0x01, Focus = 0x02, Select = 0x04, ReadOnly = 0x08 };
    // The marks for which a giving-way display uses the framework's colours.
    static constexpr unsigned kGiveWayMarks = Cursor | Select | ReadOnly;

    QColor Ink{0xC0, 0xC0, 0xC0};
    QColor Paper{0, 0, 0};
    QColor DefInk{0xC0, 0xC0, 0xC0};
    QColor DefPaper{0, 0, 0};
    QFont Font;
    bool OwnColors = false;
    bool GiveWay = true;

    // The ink and paper used for an entry with these marks and the framework's colours.
    std::pair<QColor, QColor> ColorsFor(const QColor& fwInk, const QColor& fwPaper, unsigned marks) const;
    void Paint(QPainter& p, const QRect& r, const QString& text, const QColor& fwInk, const QColor& fwPaper,
               unsigned marks) const;
};
