/*
 * Paints the OrbPix image list entries with QPainter into transparent premultiplied ARGB images.
 * Draw looks up an entry by index in OrbPix::Table and sends the program icon and the two blank
 * entries to their own painters. Every other entry goes to MediaIcon, which picks a glyph by the
 * start of the entry's name and draws it in a square at the entry's width. Glyph outlines are
 * QPainterPaths placed as fractions of the side s, so every proportion scales with size, and all
 * of them are filled through Glyph with one Tone.
 */
#include "tools/lib/orbpix_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include "widgets/OrbPix.h"

namespace orbpix_art {
namespace {

// The media icons are glyph-shaped (no disc behind them), so that a button drawing them in one
// colour still shows the glyph.
struct Tone {
    // light is the top of the fill gradient, dark the bottom; dark, darkened further, is also the
    // rim.
    QColor light, dark;
};

// The two arrows share kArrow, and step forward and step back share kStep; kPlayOn and kPlayOff
// tell the two play states apart.
const Tone kArrow{QColor(110, 170, 240), QColor(40, 95, 175)};
const Tone kStop{QColor(236, 96, 88), QColor(150, 36, 36)};
const Tone kStep{QColor(240, 196, 96), QColor(168, 112, 28)};
const Tone kReset{QColor(96, 214, 206), QColor(28, 130, 128)};
const Tone kPlayOn{QColor(120, 236, 110), QColor(30, 140, 40)};
const Tone kPlayOff{QColor(170, 196, 170), QColor(96, 128, 100)};

QImage Blank(int w, int h) {
    // The fill matters because a new QImage's pixels are uninitialised; without it the untouched
    // area would not be transparent.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Fills a glyph with a top-to-bottom gradient and rims it with its dark tone.
void Glyph(QPainter& p, const QPainterPath& path, const Tone& tone, qreal side) {
    // The gradient spans y from 0 to side, not the path's own bounds, so a glyph's shade depends
    // on its height within the icon.
    QLinearGradient g(0, 0, 0, side);
    g.setColorAt(0, tone.light);
    g.setColorAt(1, tone.dark);
    // The rim is side/18 wide but never under 1 pixel: 1.78 at side 32, 1 at side 16. darker(140)
    // divides the brightness by 1.4.
    p.setPen(QPen(tone.dark.darker(140), std::max(1.0, side / 18.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(path);
}

// The apex sits at the vertical middle of the side it points to, and the base spans the full
// height on the other side.
QPainterPath Triangle(qreal left, qreal top, qreal right, qreal bottom, bool pointsRight) {
    QPainterPath path;
    const qreal mid = (top + bottom) / 2;
    if (pointsRight) {
        path.moveTo(left, top);
        path.lineTo(right, mid);
        path.lineTo(left, bottom);
    } else {
        path.moveTo(right, top);
        path.lineTo(left, mid);
        path.lineTo(right, bottom);
    }
    path.closeSubpath();
    return path;
}

QPainterPath Bar(qreal left, qreal top, qreal width, qreal height) {
    QPainterPath path;
    path.addRect(QRectF(left, top, width, height));
    return path;
}

// An arrow with a shaft and a head, pointing right; mirrored for the left arrow.
QPainterPath Arrow(qreal s, bool pointsRight) {
    // At s=32: m=3.84, mid=16, shaft=5.12, headX=16. The shaft is 10.24 thick from x 3.84 to 16,
    // and the head spans y 3.84 to 28.16 with its tip at x 28.16.
    const qreal m = s * 0.12, mid = s / 2, shaft = s * 0.16, headX = s * 0.5;
    QPainterPath path;
    path.moveTo(m, mid - shaft);
    path.lineTo(headX, mid - shaft);
    path.lineTo(headX, m);
    path.lineTo(s - m, mid);
    path.lineTo(headX, s - m);
    path.lineTo(headX, mid + shaft);
    path.lineTo(m, mid + shaft);
    path.closeSubpath();
    // x' = s - x mirrors the path across the icon's vertical centre line.
    if (!pointsRight) path = QTransform(-1, 0, 0, 1, s, 0).map(path);
    return path;
}

QImage MediaIcon(const QString& name, int side) {
    QImage img = Blank(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // m is a 16% margin; bar is 14% of the side but at least 2 pixels wide.
    const qreal s = side, m = s * 0.16, bar = std::max(2.0, s * 0.14);
    // The name prefixes do not overlap, so the order of the tests does not matter; an unmatched
    // name leaves the image transparent.
    if (name.startsWith(QLatin1String("right"))) {
        Glyph(p, Arrow(s, true), kArrow, s);
    } else if (name.startsWith(QLatin1String("left"))) {
        Glyph(p, Arrow(s, false), kArrow, s);
    } else if (name.startsWith(QLatin1String("VidStop"))) {
        QPainterPath path;
        path.addRoundedRect(QRectF(m, m, s - 2 * m, s - 2 * m), s * 0.08, s * 0.08);
        Glyph(p, path, kStop, s);
    } else if (name.startsWith(QLatin1String("VidStFo"))) {
        // The triangle ends 6% of the side before the bar, leaving a visible gap.
        Glyph(p, Triangle(m, m, s - m - bar - s * 0.06, s - m, true), kStep, s);
        Glyph(p, Bar(s - m - bar, m, bar, s - 2 * m), kStep, s);
    } else if (name.startsWith(QLatin1String("VidStBk"))) {
        Glyph(p, Bar(m, m, bar, s - 2 * m), kStep, s);
        Glyph(p, Triangle(m + bar + s * 0.06, m, s - m, s - m, false), kStep, s);
    } else if (name.startsWith(QLatin1String("VidReset"))) {
        // At s=32: left 3.07, right 28.93, bar 4.48, half 10.69. The first triangle runs from x
        // 7.55 to 20.8 and overlaps the second, which runs from 18.24 to 28.93, by 0.08 s.
        const qreal left = m * 0.6, right = s - m * 0.6, half = (right - left - bar) / 2;
        Glyph(p, Bar(left, m, bar, s - 2 * m), kReset, s);
        Glyph(p, Triangle(left + bar, m, left + bar + half + s * 0.08, s - m, false), kReset, s);
        Glyph(p, Triangle(left + bar + half, m, right, s - m, false), kReset, s);
    } else if (name.startsWith(QLatin1String("VidPlyOn"))) {
        Glyph(p, Triangle(m * 1.2, m * 0.8, s - m * 0.8, s - m * 0.8, true), kPlayOn, s);
    } else if (name.startsWith(QLatin1String("VidPlyOf"))) {
        // Hollow while not playing, so the two states differ in shape as well as in colour.
        QPainterPath outer = Triangle(m * 1.2, m * 0.8, s - m * 0.8, s - m * 0.8, true);
        const qreal inset = std::max(2.0, s * 0.15);
        // The inner triangle is inset more vertically (1.4x) and at the tip (1.6x) than at its
        // flat side, so the ring looks even along the slanted edges; subtracting it leaves only
        // the outline.
        QPainterPath inner = Triangle(m * 1.2 + inset, m * 0.8 + inset * 1.4, s - m * 0.8 - inset * 1.6,
                                      s - m * 0.8 - inset * 1.4, true);
        Glyph(p, outer.subtracted(inner), kPlayOff, s);
    }
    return img;
}

// The program's icon: two photographs of an album, one tilted behind the other.
QImage ProgramIcon(int side) {
    QImage img = Blank(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;

    // save and restore keep the translate and rotate to the back photograph only.
    p.save();
    p.translate(s * 0.55, s * 0.42);
    p.rotate(-14);
    p.setPen(QPen(QColor(70, 60, 50), 1));
    p.setBrush(QColor(236, 228, 212));
    // The rectangle is centred on the translated origin, so the -14 degree turn pivots it about
    // its own middle.
    p.drawRect(QRectF(-s * 0.36, -s * 0.3, s * 0.72, s * 0.56));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(196, 120, 80));
    p.drawRect(QRectF(-s * 0.3, -s * 0.24, s * 0.6, s * 0.44));
    p.restore();

    // The front photograph is painted after the back one, so it covers the overlap.
    const QRectF frame(s * 0.06, s * 0.3, s * 0.72, s * 0.6);
    p.setPen(QPen(QColor(50, 45, 40), 1));
    p.setBrush(QColor(248, 244, 234));
    p.drawRect(frame);
    const QRectF photo = frame.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06);
    QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(190, 220, 250));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(photo);
    p.setBrush(QColor(250, 210, 70));
    // A sun with a radius of 6% of the side, inset from the photograph's top-right corner.
    p.drawEllipse(QPointF(photo.right() - s * 0.12, photo.top() + s * 0.1), s * 0.06, s * 0.06);
    QPainterPath hills;
    hills.moveTo(photo.left(), photo.bottom());
    hills.lineTo(photo.left(), photo.bottom() - s * 0.1);
    hills.lineTo(photo.left() + photo.width() * 0.35, photo.top() + photo.height() * 0.35);
    hills.lineTo(photo.left() + photo.width() * 0.6, photo.bottom() - s * 0.12);
    hills.lineTo(photo.left() + photo.width() * 0.78, photo.top() + photo.height() * 0.55);
    hills.lineTo(photo.right(), photo.bottom() - s * 0.08);
    hills.lineTo(photo.right(), photo.bottom());
    hills.closeSubpath();
    p.setBrush(QColor(60, 140, 70));
    p.drawPath(hills);
    return img;
}

}  // namespace

QImage Draw(int index) {
    const auto& table = OrbPix::Table();
    // An out-of-range index gives a null QImage.
    if (index < 0 || index >= int(table.size())) return {};
    const OrbPix::Entry& e = table[size_t(index)];
    const QString name = QLatin1String(e.name);
    // The program icon is square, taking its side from the entry's width.
    if (index == OrbPix::kTSSIcon) return ProgramIcon(e.width);
    // The transparent button face and the empty cursor are blank by design.
    if (index == OrbPix::kTrans || index == OrbPix::kEmptyCursor) return Blank(e.width, e.height);
    return MediaIcon(name, e.width);
}

}  // namespace orbpix_art
