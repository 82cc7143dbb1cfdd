/*
 * Paints fourteen synthetic pictures with QPainter, writes them as image files and builds a demo
 * album file that lays them out on pages. Each painting function takes a painter, the picture's
 * rectangle and a random generator. PaintPicture seeds that generator from the picture's index, so
 * a given index paints the same picture on every run with a given standard library. MakeDemoAlbum
 * writes the photos, a tiling background pattern and, on request, media files. It then fills an
 * album description with options and the page plans from kPages and hands it to BuildAlbum and
 * WriteFile. UseDemoAlbum points the config store at the album path that MakeDemoAlbum returns.
 */
#include "tools/lib/demo_album.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <cmath>
#include <random>

#include "core/TSaverSettings.h"
#include "platform/config_store.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/demo_media.h"

namespace demo {
namespace {

using Rng = std::mt19937;

// Each call builds a fresh distribution and takes one draw, so a picture depends on the order and
// number of calls. Adding, removing or reordering a draw in a painting function changes every
// later shape of that picture.
double Uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

// Parses a "#RRGGBB" name through QColor; a string QColor cannot parse gives an invalid colour.
QColor Hex(const char* rgb) { return QColor(QString::fromLatin1(rgb)); }

// The gradient runs from r's top edge to its bottom edge, so stop positions are fractions of r's
// height. A sky given only the rectangle above the horizon reaches its last stop exactly at the
// horizon.
void Sky(QPainter& p, const QRectF& r, std::initializer_list<std::pair<double, const char*>> stops) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    for (const auto& [at, colour] : stops) g.setColorAt(at, Hex(colour));
    p.fillRect(r, g);
}

// The gradient's radius is radius × glowFactor, so the stop at 1/glowFactor falls on the edge of
// the solid disc. With glowFactor 2.6, the core holds to 0.385 of the gradient, reaches a halo at
// alpha 110 by 0.46, and fades to transparent at the full 2.6 × radius. The halo alpha is 110
// whatever the core's own alpha is.
void Glow(QPainter& p, QPointF centre, double radius, const QColor& core, double glowFactor) {
    QRadialGradient g(centre, radius * glowFactor);
    QColor halo = core;
    halo.setAlpha(110);
    QColor clear = core;
    clear.setAlpha(0);
    g.setColorAt(0, core);
    g.setColorAt(1.0 / glowFactor, core);
    g.setColorAt(1.2 / glowFactor, halo);
    g.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius * glowFactor, radius * glowFactor);
}

// A jagged ridge from the left edge to the right edge, closed along the bottom.
QPainterPath Ridge(const QRectF& r, double base, double height, int peaks, Rng& rng) {
    // The path starts at the bottom-left corner, so closing it after the right-hand bottom corner
    // fills everything under the ridge line.
    QPainterPath path(QPointF(r.left(), r.bottom()));
    // The width is cut into 2 × peaks steps, giving 2 × peaks + 1 points. For example, width 6000
    // with 3 peaks gives a step of 1000 and 7 points.
    const double step = r.width() / (peaks * 2);
    for (int i = 0; i <= peaks * 2; ++i) {
        // Odd points are peaks, raised 55–100% of height above base. Even points are saddles,
        // raised only 0–35%.
        const double top = (i % 2) ? base - height * Uniform(rng, 0.55, 1.0) : base - height * Uniform(rng, 0.0, 0.35);
        // The sideways jitter of up to ±30% of a step is multiplied by a bool, so the first and
        // last points stay on the left and right edges and the ridge spans the whole rectangle.
        path.lineTo(r.left() + i * step + Uniform(rng, -step * 0.3, step * 0.3) * (i > 0 && i < peaks * 2), top);
    }
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

// A smooth hill line across the picture, closed along the bottom.
QPainterPath Hill(const QRectF& r, double y0, double y1, double bulge) {
    QPainterPath path(QPointF(r.left(), r.bottom()));
    path.lineTo(r.left(), y0);
    // Both control points are lifted by bulge, at 35% and 65% of the width, so a positive bulge
    // arches the line upward between y0 at the left and y1 at the right. A negative bulge makes a
    // dip instead.
    path.cubicTo(r.left() + r.width() * 0.35, y0 - bulge, r.left() + r.width() * 0.65, y1 - bulge, r.right(), y1);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

void Stars(QPainter& p, const QRectF& area, int count, Rng& rng) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QPointF at(Uniform(rng, area.left(), area.right()), Uniform(rng, area.top(), area.bottom()));
        // Each star gets its own alpha between 90 and 255, so brightness varies.
        p.setBrush(QColor(255, 255, 240, int(Uniform(rng, 90, 255))));
        // The radius scales with the area's width. On a 6000-pixel-wide area, stars are 2.4–9.6
        // pixels across in radius whatever the picture size.
        const double radius = Uniform(rng, 0.4, 1.6) * area.width() / 1000.0;
        p.drawEllipse(at, radius, radius);
    }
}

void Pine(QPainter& p, double x, double baseY, double h, const QColor& c) {
    QPainterPath tree;
    // Three triangles, each starting 0.22·h lower and wider than the one above. Half-widths are
    // 0.16·h, 0.23·h and 0.30·h, and each triangle is 0.42·h tall.
    for (int tier = 0; tier < 3; ++tier) {
        const double top = baseY - h + tier * h * 0.22;
        const double half = h * (0.16 + tier * 0.07);
        tree.moveTo(x, top);
        tree.lineTo(x + half, top + h * 0.42);
        tree.lineTo(x - half, top + h * 0.42);
        tree.closeSubpath();
    }
    // The trunk is a 0.05·h wide rectangle in the bottom tenth of the tree height, standing on
    // baseY.
    tree.addRect(x - h * 0.025, baseY - h * 0.1, h * 0.05, h * 0.1);
    p.fillPath(tree, c);
}

void HarbourSunset(QPainter& p, const QRectF& r, Rng& rng) {
    // The horizon sits at 62% of the height. The sky stops there and the sea fills the rest.
    const double horizon = r.height() * 0.62;
    Sky(p, QRectF(0, 0, r.width(), horizon), {{0, "#2B1B4B"}, {0.55, "#C8433A"}, {0.85, "#F08A3E"}, {1, "#F9C74F"}});
    // The sun is centred at 55% of the width, just above the horizon. The glints below use the
    // same 55% so they line up under it.
    Glow(p, QPointF(r.width() * 0.55, horizon - r.height() * 0.04), r.height() * 0.07, Hex("#FFE9A8"), 2.6);
    QLinearGradient sea(0, horizon, 0, r.height());
    sea.setColorAt(0, Hex("#5B3A66"));
    sea.setColorAt(1, Hex("#140C26"));
    p.fillRect(QRectF(0, horizon, r.width(), r.height() - horizon), sea);
    for (int i = 0; i < 60; ++i) {
        // Raising the uniform draw to the power 1.6 crowds the glints toward the horizon.
        const double y = horizon + std::pow(Uniform(rng, 0, 1), 1.6) * (r.height() - horizon);
        // spread runs from 0 at the horizon to 1 at the bottom edge. It makes nearer glints
        // shorter, more widely scattered (±3% up to ±15% of the width) and fainter (alpha 200 down
        // to 60).
        const double spread = (y - horizon) / (r.height() - horizon);
        const double len = r.width() * Uniform(rng, 0.02, 0.09) * (1 - spread * 0.5);
        const double x = r.width() * 0.55 + Uniform(rng, -1, 1) * r.width() * (0.03 + spread * 0.12);
        p.setPen(QPen(QColor(255, 214, 140, int(200 * (1 - spread * 0.7))), r.height() * 0.004));
        p.drawLine(QPointF(x - len / 2, y), QPointF(x + len / 2, y));
    }
    // The ridge covers the left 42% of the picture. Its rectangle reaches one pixel below the
    // horizon, so its closed bottom overlaps the sea and leaves no gap.
    p.fillPath(Ridge(QRectF(0, 0, r.width() * 0.42, horizon + 1), horizon, r.height() * 0.12, 3, rng), Hex("#2A1838"));
    // A small boat with its mast against the light.
    const double bx = r.width() * 0.3, by = horizon + r.height() * 0.12;
    QPainterPath hull;
    hull.moveTo(bx - r.width() * 0.05, by);
    hull.lineTo(bx + r.width() * 0.05, by);
    hull.lineTo(bx + r.width() * 0.035, by + r.height() * 0.02);
    hull.lineTo(bx - r.width() * 0.035, by + r.height() * 0.02);
    hull.closeSubpath();
    p.fillPath(hull, Hex("#120A1C"));
    p.setPen(QPen(Hex("#120A1C"), r.height() * 0.004));
    p.drawLine(QPointF(bx, by), QPointF(bx, by - r.height() * 0.11));
}

void AlpineMorning(QPainter& p, const QRectF& r, Rng& rng) {
    Sky(p, r, {{0, "#3C7FC0"}, {0.6, "#A9D2F0"}, {1, "#E6F3FB"}});
    // The lake line is at 78% of the height. Everything drawn before the water extends to or below
    // it, and the water painted afterwards covers those lower parts.
    const double lake = r.height() * 0.78;
    // The far ridge is kept as a path because it is filled twice: once in grey and once in white
    // under a clip.
    const QPainterPath far = Ridge(QRectF(0, 0, r.width(), lake), lake * 0.72, r.height() * 0.42, 4, rng);
    p.fillPath(far, Hex("#A7B7C9"));
    // Snow on the far peaks: the ridge clipped to its upper part.
    p.save();
    // Only the part of the far ridge above 46% of the lake height is repainted white. For a
    // 4000-pixel-high picture, the lake is at 3120 and the snow line at about 1435, while peaks
    // reach up from a base near 2246.
    p.setClipRect(QRectF(0, 0, r.width(), lake * 0.46));
    p.fillPath(far, Hex("#F7FAFC"));
    p.restore();
    p.fillPath(Ridge(QRectF(0, 0, r.width(), lake), lake * 0.9, r.height() * 0.28, 6, rng), Hex("#667A8C"));
    // The hill's rectangle goes two pixels below the lake line, so its bottom edge hides under the
    // water.
    p.fillPath(Hill(QRectF(0, 0, r.width(), lake + 2), lake * 0.93, lake * 0.88, r.height() * 0.08), Hex("#35513A"));
    for (int i = 0; i < 26; ++i)
        Pine(p, Uniform(rng, 0, r.width()), lake + 2, r.height() * Uniform(rng, 0.08, 0.16), Hex("#1F3A28"));
    QLinearGradient water(0, lake, 0, r.height());
    water.setColorAt(0, Hex("#5E8FB5"));
    water.setColorAt(1, Hex("#21425E"));
    p.fillRect(QRectF(0, lake, r.width(), r.height() - lake), water);
    p.setPen(QPen(QColor(255, 255, 255, 70), r.height() * 0.003));
    // Thirty faint white strokes on the water, each 3–12% of the width long, all starting below
    // the lake line.
    for (int i = 0; i < 30; ++i) {
        const double y = Uniform(rng, lake + 4, r.height());
        const double x = Uniform(rng, 0, r.width());
        p.drawLine(QPointF(x, y), QPointF(x + r.width() * Uniform(rng, 0.03, 0.12), y));
    }
}

void SummerMeadow(QPainter& p, const QRectF& r, Rng& rng) {
    Sky(p, r, {{0, "#4A9FE0"}, {1, "#DDF1FF"}});
    // The empty pen stays set for every cloud, canopy and flower below, so all of them are drawn
    // as fills only.
    p.setPen(Qt::NoPen);
    // Four clouds, each built from six flattened ellipses (1.4 wide for 1 high) scattered around
    // one centre.
    for (int c = 0; c < 4; ++c) {
        const QPointF at(Uniform(rng, 0.1, 0.9) * r.width(), Uniform(rng, 0.08, 0.3) * r.height());
        for (int puff = 0; puff < 6; ++puff) {
            p.setBrush(QColor(255, 255, 255, 200));
            const double rad = r.height() * Uniform(rng, 0.035, 0.07);
            p.drawEllipse(at + QPointF(Uniform(rng, -2, 2) * rad, Uniform(rng, -0.4, 0.4) * rad), rad * 1.4, rad);
        }
    }
    p.fillPath(Hill(r, r.height() * 0.62, r.height() * 0.5, r.height() * 0.08), Hex("#8BC34A"));
    p.fillPath(Hill(r, r.height() * 0.7, r.height() * 0.78, r.height() * 0.1), Hex("#5A9A32"));
    for (int t = 0; t < 3; ++t) {
        // The three trees stand near 20%, 50% and 80% of the width. Their ±40 jitter is in pixels,
        // not scaled to the picture size.
        const double x = r.width() * (0.2 + 0.3 * t) + Uniform(rng, -40, 40);
        const double base = r.height() * (0.62 - 0.03 * t);
        p.fillRect(QRectF(x - r.width() * 0.008, base - r.height() * 0.12, r.width() * 0.016, r.height() * 0.12),
                   Hex("#5D4037"));
        for (int leaf = 0; leaf < 5; ++leaf) {
            p.setBrush(leaf % 2 ? Hex("#2E7D32") : Hex("#388E3C"));
            const double rad = r.height() * 0.05;
            p.drawEllipse(QPointF(x + Uniform(rng, -1, 1) * rad, base - r.height() * 0.15 + Uniform(rng, -0.6, 0.6) * rad),
                          rad, rad);
        }
    }
    const QColor flowers[] = {Hex("#E91E63"), Hex("#FFEB3B"), Hex("#FFFFFF"), Hex("#9C27B0"), Hex("#FF7043")};
    for (int i = 0; i < 260; ++i) {
        const double y = r.height() * Uniform(rng, 0.76, 1.0);
        // depth goes from 0 at 76% of the height to 1 at the bottom edge. It grows flowers from a
        // radius of 0.2% of the height to 0.8%, so nearer flowers are larger.
        const double depth = (y - r.height() * 0.76) / (r.height() * 0.24);
        // Colours cycle through the five entries in order rather than being drawn from the
        // generator.
        p.setBrush(flowers[i % 5]);
        const double rad = r.height() * (0.002 + 0.006 * depth);
        p.drawEllipse(QPointF(Uniform(rng, 0, r.width()), y), rad, rad);
    }
}

void StarryNight(QPainter& p, const QRectF& r, Rng& rng) {
    Sky(p, r, {{0, "#040818"}, {0.7, "#15254A"}, {1, "#2B3F6B"}});
    // Stars fill only the upper 75% of the picture, above the hill and trees.
    Stars(p, QRectF(0, 0, r.width(), r.height() * 0.75), 420, rng);
    const QPointF moon(r.width() * 0.76, r.height() * 0.22);
    const double rad = r.height() * 0.07;
    // The glow uses a translucent core, alpha 60, so the halo lies under the moon disc painted
    // next without hiding the sky behind it.
    Glow(p, moon, rad, QColor(245, 243, 206, 60), 2.2);
    QPainterPath disc;
    disc.addEllipse(moon, rad, rad);
    QPainterPath bite;
    // The crescent is the moon disc minus a disc of 0.9 × radius, shifted right and up. What is
    // left is a thin sickle on the lower-left side.
    bite.addEllipse(moon + QPointF(rad * 0.45, -rad * 0.2), rad * 0.9, rad * 0.9);
    p.fillPath(disc.subtracted(bite), Hex("#F5F3CE"));
    p.fillPath(Hill(r, r.height() * 0.8, r.height() * 0.72, r.height() * 0.06), Hex("#0A0F1E"));
    for (int i = 0; i < 18; ++i)
        Pine(p, Uniform(rng, 0, r.width()), r.height() * Uniform(rng, 0.84, 1.0), r.height() * Uniform(rng, 0.12, 0.24),
             Hex("#05080F"));
    // One lit window.
    p.fillRect(QRectF(r.width() * 0.4, r.height() * 0.8, r.width() * 0.06, r.height() * 0.05), Hex("#0B0E16"));
    // The window pane sits inside the dark house rectangle drawn just before it.
    p.fillRect(QRectF(r.width() * 0.415, r.height() * 0.81, r.width() * 0.014, r.height() * 0.018), Hex("#FFC86B"));
}

void DesertDunes(QPainter& p, const QRectF& r, Rng& rng) {
    Sky(p, r, {{0, "#F7E1B5"}, {0.5, "#F4B971"}, {1, "#E8894A"}});
    Glow(p, QPointF(r.width() * 0.25, r.height() * 0.3), r.height() * 0.06, Hex("#FFF6DC"), 3.0);
    const char* sand[] = {"#E2A65D", "#CF8544", "#B5653A", "#8C4526"};
    // Four dunes are drawn back to front, each starting lower and coloured darker than the last.
    // Odd dunes get a negative bulge, so they dip where even ones rise.
    for (int i = 0; i < 4; ++i) {
        const double y0 = r.height() * (0.5 + 0.12 * i) + Uniform(rng, -20, 20);
        const double y1 = r.height() * (0.55 + 0.1 * i) + Uniform(rng, -20, 20);
        const QPainterPath dune = Hill(r, y0, y1, r.height() * Uniform(rng, 0.04, 0.12) * (i % 2 ? -1 : 1));
        // The diagonal gradient starts a tenth of the height above the dune's left end, so each
        // dune is lighter toward its upper left.
        QLinearGradient g(0, y0 - r.height() * 0.1, r.width(), r.height());
        g.setColorAt(0, Hex(sand[i]).lighter(118));
        g.setColorAt(1, Hex(sand[i]));
        p.fillPath(dune, g);
    }
    p.setPen(QPen(QColor(80, 40, 20, 90), r.height() * 0.002));
    for (int i = 0; i < 40; ++i) {
        const double y = Uniform(rng, 0.7, 1.0) * r.height();
        const double x = Uniform(rng, 0, r.width());
        QPainterPath ripple(QPointF(x, y));
        // Each ripple is a shallow arch, 6% of the width long and rising 1% of the height.
        ripple.quadTo(x + r.width() * 0.03, y - r.height() * 0.01, x + r.width() * 0.06, y);
        p.drawPath(ripple);
    }
}

void Tiles(QPainter& p, const QRectF& r, Rng& rng) {
    const QColor palette[] = {Hex("#264653"), Hex("#2A9D8F"), Hex("#E9C46A"), Hex("#F4A261"), Hex("#E76F51"),
                              Hex("#F1FAEE")};
    const int cols = 8;
    // Eight columns of square cells. The row count is rounded up, so the last row may run past the
    // bottom edge. For example, 6000×4000 gives cells of 750 and 6 rows.
    const double cell = r.width() / cols;
    const int rows = int(std::ceil(r.height() / cell));
    p.setPen(Qt::NoPen);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            // int of a draw in [0, 6) gives a palette index from 0 to 5.
            const int bg = int(Uniform(rng, 0, 6));
            int fg = int(Uniform(rng, 0, 6));
            // When the two indices match, the foreground moves two places on, wrapping mod 6, so
            // shape and background always differ.
            if (fg == bg) fg = (fg + 2) % 6;
            // Each box is one pixel wider and taller than its cell, so neighbouring tiles overlap
            // and no gap shows where cell edges fall on fractional pixels.
            const QRectF box(x * cell, y * cell, cell + 1, cell + 1);
            p.save();
            // The clip keeps motifs that reach past the cell inside it, such as the quarter circle
            // around a corner and the half ellipse, with the clip undone by restore for the next
            // cell.
            p.setClipRect(box);
            p.fillRect(box, palette[bg]);
            p.setBrush(palette[fg]);
            const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
            switch (int(Uniform(rng, 0, 4))) {
                case 0: p.drawEllipse(corners[int(Uniform(rng, 0, 4))], cell, cell); break;
                case 1: p.drawEllipse(box.center(), cell * 0.36, cell * 0.36); break;
                // The ellipse is the cell stretched to twice its height about the cell's centre.
                // Starting at 180° and sweeping 180° (Qt angles in sixteenths of a degree) fills
                // its lower half, which covers the lower half of the cell.
                case 2: p.drawPie(box.adjusted(0, -cell / 2, 0, cell / 2), 180 * 16, 180 * 16); break;
                default: {
                    QPainterPath tri;
                    tri.moveTo(corners[0]);
                    tri.lineTo(corners[2]);
                    // The third vertex is corner 1 or 3, top-right or bottom-left. Together with
                    // the diagonal from top-left to bottom-right, this fills one of the two halves
                    // of the cell.
                    tri.lineTo(corners[int(Uniform(rng, 0, 2)) * 2 + 1]);
                    p.drawPath(tri);
                }
            }
            p.restore();
        }
    }
}

void AutumnForest(QPainter& p, const QRectF& r, Rng& rng) {
    Sky(p, r, {{0, "#FDEBD0"}, {0.6, "#F8C471"}, {1, "#A04000"}});
    const QColor leaves[] = {Hex("#D35400"), Hex("#E67E22"), Hex("#F1C40F"), Hex("#C0392B"), Hex("#A04000")};
    p.setPen(Qt::NoPen);
    // Three rows of seven trees. Each later row stands lower, is taller and has a darker trunk:
    // darker(100) leaves the colour unchanged, then 120 and 140.
    for (int layer = 0; layer < 3; ++layer) {
        for (int t = 0; t < 7; ++t) {
            const double x = Uniform(rng, 0, r.width());
            const double base = r.height() * (0.7 + 0.1 * layer);
            const double h = r.height() * (0.25 + 0.08 * layer);
            p.fillRect(QRectF(x - h * 0.03, base - h * 0.7, h * 0.06, h * 0.7), Hex("#4A2C1A").darker(100 + 20 * layer));
            for (int c = 0; c < 9; ++c) {
                QColor leaf = leaves[int(Uniform(rng, 0, 5))];
                // Leaves are slightly translucent, so overlapping canopy discs mix their colours.
                leaf.setAlpha(220);
                p.setBrush(leaf);
                const double rad = h * Uniform(rng, 0.1, 0.18);
                p.drawEllipse(QPointF(x + Uniform(rng, -0.25, 0.25) * h, base - h * Uniform(rng, 0.65, 1.0)), rad, rad);
            }
        }
    }
    QLinearGradient ground(0, r.height() * 0.85, 0, r.height());
    ground.setColorAt(0, Hex("#873600"));
    ground.setColorAt(1, Hex("#4A1F00"));
    // The ground band covers the bottom 12% of the height.
    p.fillRect(QRectF(0, r.height() * 0.88, r.width(), r.height() * 0.12), ground);
    for (int i = 0; i < 90; ++i) {
        p.setBrush(leaves[i % 5]);
        p.save();
        // Falling leaves are placed anywhere in the picture, including over the trees. Each is a
        // 2:1 ellipse turned by a random angle about its own centre.
        p.translate(Uniform(rng, 0, r.width()), Uniform(rng, 0, r.height()));
        p.rotate(Uniform(rng, 0, 180));
        p.drawEllipse(QPointF(0, 0), r.width() * 0.008, r.width() * 0.004);
        p.restore();
    }
}

void PalmBeach(QPainter& p, const QRectF& r, Rng& rng) {
    const double horizon = r.height() * 0.5;
    Sky(p, QRectF(0, 0, r.width(), horizon), {{0, "#2E9BE6"}, {1, "#BDE8FB"}});
    QLinearGradient sea(0, horizon, 0, r.height() * 0.7);
    sea.setColorAt(0, Hex("#0277BD"));
    sea.setColorAt(1, Hex("#4DD0E1"));
    // The sea is a band from 50% to 70% of the height. The beach hill drawn next, starting near
    // 66–72%, covers its lower edge.
    p.fillRect(QRectF(0, horizon, r.width(), r.height() * 0.2), sea);
    p.fillPath(Hill(r, r.height() * 0.72, r.height() * 0.66, r.height() * 0.02), Hex("#F3DDB3"));
    p.setPen(QPen(QColor(255, 255, 255, 170), r.height() * 0.004));
    for (int i = 0; i < 25; ++i) {
        const double y = Uniform(rng, horizon + 10, r.height() * 0.68);
        const double x = Uniform(rng, 0, r.width());
        p.drawLine(QPointF(x, y), QPointF(x + r.width() * Uniform(rng, 0.02, 0.06), y));
    }
    // The palm: a curved trunk of stacked segments, fronds as leaf shapes.
    const QPointF foot(r.width() * 0.72, r.height() * 0.9);
    const QPointF crown(r.width() * 0.6, r.height() * 0.3);
    p.setPen(Qt::NoPen);
    for (int s = 0; s < 40; ++s) {
        const double t = s / 40.0;
        // Trunk segments follow a quadratic Bézier from the foot, through a control point at (74%,
        // 55%), to the crown. t stops at 39/40, so the last segment sits just short of the crown
        // where the fronds meet.
        const QPointF at = foot * (1 - t) * (1 - t) + QPointF(r.width() * 0.74, r.height() * 0.55) * 2 * t * (1 - t) +
                           crown * t * t;
        // The shade flips every three segments to suggest the bands of a trunk.
        p.setBrush(s / 3 % 2 ? Hex("#8D6E63") : Hex("#795548"));
        // Segments narrow from 2.2% of the width at the foot toward about 1.4% near the top.
        p.drawEllipse(at, r.width() * (0.022 - 0.008 * t), r.height() * 0.025);
    }
    for (int f = 0; f < 9; ++f) {
        // Nine fronds fan from −160° to +160° in steps of 40°, each jittered by ±8°. The painter
        // is rotated about the crown, so each frond is drawn pointing along the x-axis.
        const double angle = -160 + f * 40 + Uniform(rng, -8, 8);
        p.save();
        p.translate(crown);
        p.rotate(angle);
        QPainterPath frond(QPointF(0, 0));
        const double len = r.width() * Uniform(rng, 0.16, 0.22);
        // Two quadratic curves, out along an upper edge and back along a lower one, make a curved
        // leaf of length len.
        frond.quadTo(len * 0.5, -len * 0.22, len, len * 0.18);
        frond.quadTo(len * 0.5, len * 0.02, 0, 0);
        p.fillPath(frond, f % 2 ? Hex("#2E7D32") : Hex("#1B5E20"));
        p.restore();
    }
}

void CityDusk(QPainter& p, const QRectF& r, Rng& rng) {
    const double street = r.height() * 0.8;
    Sky(p, QRectF(0, 0, r.width(), street), {{0, "#0F2027"}, {0.55, "#2C5364"}, {0.9, "#F8B195"}, {1, "#F67280"}});
    Stars(p, QRectF(0, 0, r.width(), r.height() * 0.3), 80, rng);
    double x = 0;
    // Buildings are laid left to right until x passes the width, so the last one may run past the
    // right edge.
    while (x < r.width()) {
        const double w = r.width() * Uniform(rng, 0.05, 0.11);
        const double h = r.height() * Uniform(rng, 0.22, 0.62);
        // Each building is 0.4% of the width narrower than its step, leaving a strip of sky
        // between neighbours.
        const QRectF b(x, street - h, w - r.width() * 0.004, h);
        p.fillRect(b, QColor::fromHsvF(0.62, 0.35, Uniform(rng, 0.12, 0.25)));
        // The window size is a sixth of the building width. The loops keep at least one window's
        // margin from each side and from the top and bottom.
        const double win = w / 6;
        for (double wy = b.top() + win; wy < b.bottom() - win; wy += win * 1.6)
            for (double wx = b.left() + win * 0.7; wx < b.right() - win; wx += win * 1.4)
                if (Uniform(rng, 0, 1) < 0.45)
                    p.fillRect(QRectF(wx, wy, win * 0.7, win * 0.9), QColor(255, 210, 120, int(Uniform(rng, 150, 255))));
        x += w;
    }
    QLinearGradient water(0, street, 0, r.height());
    water.setColorAt(0, Hex("#3B2F4A"));
    water.setColorAt(1, Hex("#0D0B14"));
    p.fillRect(QRectF(0, street, r.width(), r.height() - street), water);
    p.setPen(QPen(QColor(255, 200, 120, 110), r.height() * 0.003));
    for (int i = 0; i < 50; ++i) {
        const double y = Uniform(rng, street + 3, r.height());
        const double wx = Uniform(rng, 0, r.width());
        p.drawLine(QPointF(wx, y), QPointF(wx + r.width() * 0.02, y));
    }
}

void NorthernLights(QPainter& p, const QRectF& r, Rng& rng) {
    Sky(p, r, {{0, "#010B14"}, {0.7, "#0A2A36"}, {1, "#16414A"}});
    Stars(p, QRectF(0, 0, r.width(), r.height() * 0.7), 300, rng);
    for (int band = 0; band < 4; ++band) {
        QPainterPath curtain;
        // Four curtains, each starting 8% of the height lower than the last.
        const double base = r.height() * (0.35 + 0.08 * band);
        const double phase = Uniform(rng, 0, 6.28);
        curtain.moveTo(0, base);
        for (int i = 1; i <= 40; ++i) {
            const double x = r.width() * i / 40.0;
            // The lower edge is a sine wave of 1.3 cycles across the width with an amplitude of 7%
            // of the height.
            curtain.lineTo(x, base + std::sin(i / 40.0 * 6.28 * 1.3 + phase) * r.height() * 0.07);
        }
        // The upper edge comes back right to left along the same wave, raised 22% of the height,
        // so each curtain is a band of constant height that waves.
        for (int i = 40; i >= 0; --i) {
            const double x = r.width() * i / 40.0;
            curtain.lineTo(x, base - r.height() * 0.22 + std::sin(i / 40.0 * 6.28 * 1.3 + phase) * r.height() * 0.07);
        }
        curtain.closeSubpath();
        // The gradient runs from the top of the band, which is transparent, to its base. It is
        // strongest at 70% of the way down, so the curtains fade upward.
        QLinearGradient g(0, base - r.height() * 0.22, 0, base);
        g.setColorAt(0, QColor(80, 255, 170, 0));
        g.setColorAt(0.7, band % 2 ? QColor(120, 90, 255, 70) : QColor(60, 255, 160, 90));
        g.setColorAt(1, QColor(60, 255, 160, 10));
        p.fillPath(curtain, g);
    }
    // A pale snowy hill is drawn before the dark pines, which stand on it.
    p.fillPath(Hill(r, r.height() * 0.86, r.height() * 0.8, r.height() * 0.04), Hex("#DCE9F2"));
    for (int i = 0; i < 14; ++i)
        Pine(p, Uniform(rng, 0, r.width()), r.height() * Uniform(rng, 0.88, 1.0), r.height() * Uniform(rng, 0.1, 0.2),
             Hex("#061217"));
}

void Lighthouse(QPainter& p, const QRectF& r, Rng& rng) {
    const double horizon = r.height() * 0.6;
    Sky(p, QRectF(0, 0, r.width(), horizon), {{0, "#1D3557"}, {0.6, "#457B9D"}, {1, "#F4A261"}});
    QLinearGradient sea(0, horizon, 0, r.height());
    sea.setColorAt(0, Hex("#1D5C7A"));
    sea.setColorAt(1, Hex("#0B2233"));
    p.fillRect(QRectF(0, horizon, r.width(), r.height() - horizon), sea);
    // The cliff outline runs from the bottom-left corner across to 70% of the width at the bottom
    // edge and closes back along the bottom.
    QPainterPath cliff(QPointF(0, r.height()));
    cliff.lineTo(0, r.height() * 0.66);
    cliff.lineTo(r.width() * 0.28, r.height() * 0.64);
    cliff.lineTo(r.width() * 0.5, r.height() * 0.7);
    cliff.lineTo(r.width() * 0.62, r.height() * 0.84);
    cliff.lineTo(r.width() * 0.7, r.height());
    cliff.closeSubpath();
    p.fillPath(cliff, Hex("#3D2F24"));
    // The tower stands at 24% of the width, from a base at 64.5% of the height up to 36%. It
    // tapers from 7% of the width at the base to 4.5% at the top.
    const double cx = r.width() * 0.24, base = r.height() * 0.645, top = r.height() * 0.36;
    const double wb = r.width() * 0.07, wt = r.width() * 0.045;
    QPolygonF beam;
    // The beam goes from just above the tower top to beyond the right edge, at 110% of the width.
    // It is drawn before the tower, so the tower covers its narrow end.
    beam << QPointF(cx, top - r.height() * 0.02) << QPointF(r.width() * 1.1, top - r.height() * 0.12)
         << QPointF(r.width() * 1.1, top + r.height() * 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 170, 70));
    p.drawPolygon(beam);
    for (int band = 0; band < 6; ++band) {
        // Six bands alternating red and white. Each is a trapezoid whose top and bottom widths are
        // interpolated between the top and base widths, so the stripes follow the taper.
        const double y0 = top + (base - top) * band / 6.0, y1 = top + (base - top) * (band + 1) / 6.0;
        const double w0 = wt + (wb - wt) * band / 6.0, w1 = wt + (wb - wt) * (band + 1) / 6.0;
        QPolygonF piece;
        piece << QPointF(cx - w0 / 2, y0) << QPointF(cx + w0 / 2, y0) << QPointF(cx + w1 / 2, y1) << QPointF(cx - w1 / 2, y1);
        p.setBrush(band % 2 ? Hex("#F1FAEE") : Hex("#E63946"));
        p.drawPolygon(piece);
    }
    // The dark lantern housing sits on top of the tower. The lamp's glow is centred in it.
    p.fillRect(QRectF(cx - wt * 0.6, top - r.height() * 0.04, wt * 1.2, r.height() * 0.04), Hex("#222222"));
    Glow(p, QPointF(cx, top - r.height() * 0.02), r.width() * 0.015, Hex("#FFF3B0"), 3.0);
    p.setPen(QPen(QColor(255, 255, 255, 110), r.height() * 0.002));
    for (int i = 0; i < 30; ++i) {
        const double y = Uniform(rng, horizon + 4, r.height());
        // Wave strokes start only from 40% of the width, away from the cliff.
        const double x = Uniform(rng, r.width() * 0.4, r.width());
        p.drawLine(QPointF(x, y), QPointF(x + r.width() * 0.05, y));
    }
}

void Balloons(QPainter& p, const QRectF& r, Rng& rng) {
    Sky(p, r, {{0, "#8EC5FC"}, {1, "#E0C3FC"}});
    p.fillPath(Hill(r, r.height() * 0.88, r.height() * 0.84, r.height() * 0.05), Hex("#7A9D54"));
    const QColor stripes[][2] = {{Hex("#E63946"), Hex("#F1FAEE")}, {Hex("#FFB703"), Hex("#FB8500")},
                                 {Hex("#2A9D8F"), Hex("#E9C46A")}, {Hex("#6D597A"), Hex("#E56B6F")}};
    for (int b = 0; b < 4; ++b) {
        // The first balloon gets an extra 1.3 factor, so it tends to be the largest.
        const double scale = Uniform(rng, 0.45, 1.0) * (b == 0 ? 1.3 : 1.0);
        // Balloons are spaced 22% of the width apart from 20%, with a pixel jitter of ±30 and a
        // height anywhere between 20% and 60%.
        const QPointF at(r.width() * (0.2 + 0.22 * b) + Uniform(rng, -30, 30), r.height() * Uniform(rng, 0.2, 0.6));
        const double rw = r.width() * 0.11 * scale, rh = rw * 1.25;
        QPainterPath envelope;
        envelope.addEllipse(at, rw, rh);
        p.save();
        // Clipping to the envelope turns the straight stripes and the square shading rectangle
        // into the shape of the balloon.
        p.setClipPath(envelope);
        // Eight stripes, each a quarter of rw wide and one pixel wider to avoid seams, together
        // span the envelope's full 2 × rw width. The colours alternate.
        for (int s = -4; s < 4; ++s)
            p.fillRect(QRectF(at.x() + s * rw / 4, at.y() - rh, rw / 4 + 1, 2 * rh), stripes[b][(s + 4) % 2]);
        // The highlight centre is offset up and left, so the balloon looks lit from that side and
        // shaded toward the lower right.
        QRadialGradient shade(at - QPointF(rw * 0.4, rh * 0.4), rw * 2);
        shade.setColorAt(0, QColor(255, 255, 255, 70));
        shade.setColorAt(1, QColor(0, 0, 0, 90));
        p.fillRect(QRectF(at.x() - rw, at.y() - rh, 2 * rw, 2 * rh), shade);
        // Restoring drops the clip before the ropes and basket, which lie below the envelope.
        p.restore();
        const QPointF basket(at.x(), at.y() + rh * 1.45);
        // The rope width follows the balloon's size but never falls below one pixel.
        p.setPen(QPen(Hex("#3E2723"), std::max(1.0, rw * 0.02)));
        p.drawLine(QPointF(at.x() - rw * 0.5, at.y() + rh * 0.85), basket + QPointF(-rw * 0.12, 0));
        p.drawLine(QPointF(at.x() + rw * 0.5, at.y() + rh * 0.85), basket + QPointF(rw * 0.12, 0));
        p.fillRect(QRectF(basket.x() - rw * 0.14, basket.y(), rw * 0.28, rh * 0.16), Hex("#6D4C41"));
    }
}

void LavenderRows(QPainter& p, const QRectF& r, Rng& rng) {
    const double horizon = r.height() * 0.45;
    Sky(p, QRectF(0, 0, r.width(), horizon), {{0, "#5E548E"}, {0.6, "#E0B1CB"}, {1, "#FFD6A5"}});
    Glow(p, QPointF(r.width() * 0.62, horizon - r.height() * 0.02), r.height() * 0.05, Hex("#FFF1C1"), 3.0);
    p.fillRect(QRectF(0, horizon, r.width(), r.height() - horizon), Hex("#4F6D3A"));
    const QPointF vanish(r.width() * 0.5, horizon);
    const int rows = 22;
    for (int i = 0; i < rows; ++i) {
        // Twenty-two rows spread over 3.4 picture widths, starting 1.2 widths left of the image.
        // Every row runs from the vanishing point to the bottom edge, so rows fan out past both
        // sides. For example, at width 6000, each row's pitch is about 927 pixels.
        const double x0 = -r.width() * 1.2 + i * (r.width() * 3.4 / rows);
        // Each row covers 62% of its pitch at the bottom edge, and the remaining 38% shows the
        // green ground between rows.
        const double x1 = x0 + r.width() * 3.4 / rows * 0.62;
        QPolygonF row;
        row << vanish << QPointF(x0, r.height()) << QPointF(x1, r.height());
        QLinearGradient g(0, horizon, 0, r.height());
        g.setColorAt(0, Hex("#8E7CC3"));
        g.setColorAt(1, Hex("#5B3F8C"));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPolygon(row);
    }
    const double tx = r.width() * 0.8, ty = horizon + r.height() * 0.02;
    // The tree trunk is a fixed six pixels wide, not scaled to the picture size.
    p.fillRect(QRectF(tx - 3, ty - r.height() * 0.07, 6, r.height() * 0.07), Hex("#2B2118"));
    for (int c = 0; c < 6; ++c) {
        p.setBrush(Hex("#2F3B22"));
        const double rad = r.height() * 0.035;
        p.drawEllipse(QPointF(tx + Uniform(rng, -1.2, 1.2) * rad, ty - r.height() * 0.09 + Uniform(rng, -0.5, 0.5) * rad),
                      rad, rad);
    }
}

void StainedGlass(QPainter& p, const QRectF& r, Rng& rng) {
    const QColor palette[] = {Hex("#1D4E89"), Hex("#00B2CA"), Hex("#7DCFB6"), Hex("#FBD1A2"), Hex("#F79256"),
                              Hex("#B23A48"), Hex("#FCB9B2"), Hex("#461220")};
    const int cols = 9, rows = 7;
    std::vector<QPointF> grid;
    // The grid has (cols + 1) × (rows + 1) = 80 points. Points on the outer border are not
    // jittered, so the panes meet the picture edges in straight lines. Interior points move by up
    // to ±0.35 of a cell.
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= cols; ++x) {
            const bool edgeX = x == 0 || x == cols, edgeY = y == 0 || y == rows;
            const double jx = edgeX ? 0 : Uniform(rng, -0.35, 0.35), jy = edgeY ? 0 : Uniform(rng, -0.35, 0.35);
            grid.emplace_back(r.width() * (x + jx) / cols, r.height() * (y + jy) / rows);
        }
    // Points are stored row by row, cols + 1 per row.
    auto at = [&](int x, int y) { return grid[size_t(y * (cols + 1) + x)]; };
    p.setPen(QPen(Hex("#1A1A1A"), r.width() * 0.006, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // Each jittered cell is split along one of its two diagonals, chosen at random.
            // Neighbouring triangles share grid points, so the panes tile the picture without
            // gaps.
            const bool flip = Uniform(rng, 0, 1) < 0.5;
            QPolygonF a, b;
            if (flip) {
                a << at(x, y) << at(x + 1, y) << at(x + 1, y + 1);
                b << at(x, y) << at(x + 1, y + 1) << at(x, y + 1);
            } else {
                a << at(x, y) << at(x + 1, y) << at(x, y + 1);
                b << at(x + 1, y) << at(x + 1, y + 1) << at(x, y + 1);
            }
            for (const QPolygonF& tri : {a, b}) {
                QColor c = palette[int(Uniform(rng, 0, 8))];
                // The gradient runs across each triangle's bounding box, from a lighter top-left
                // to the base colour at bottom-right.
                QLinearGradient g(tri.boundingRect().topLeft(), tri.boundingRect().bottomRight());
                g.setColorAt(0, c.lighter(125));
                g.setColorAt(1, c);
                p.setBrush(g);
                p.drawPolygon(tri);
            }
        }
}

// One entry of the picture table. file is saved with its format chosen from its suffix. portrait
// means the picture is painted with width and height swapped. paint draws the scene.
struct Picture {
    const char* file;
    const char* title;
    const char* caption;
    bool portrait;
    void (*paint)(QPainter&, const QRectF&, Rng&);
};

// The lighthouse is stored lying on its side; the album turns it upright.
constexpr int kSideways = 10;
// Pictures with media of their own, wherever they appear: sounds and a clip.
constexpr int kWithWaves = 0, kWithBirds = 2, kWithClip = 9;

// The background pattern: a dark woven tile that repeats without a seam.
QImage PaintPattern() {
    // A 96-pixel tile of 8 × 8 cells, each 12 pixels. Both the over/under checkerboard and the
    // colour choice by i % 2 repeat with an even period, and 8 is even, so opposite edges of the
    // tile match and it repeats without a seam.
    constexpr int kTile = 96, kBand = 12;
    QImage img(kTile, kTile, QImage::Format_RGB32);
    img.fill(Hex("#1b2230"));
    QPainter p(&img);
    for (int i = 0; i < kTile / kBand; ++i) {
        const QColor warp = Hex(i % 2 ? "#222b3b" : "#1f2736");
        const QColor weft = Hex(i % 2 ? "#263044" : "#202838");
        for (int j = 0; j < kTile / kBand; ++j) {
            const bool over = (i + j) % 2 == 0;
            // Each cell is inset by one pixel, leaving the base fill showing as a thin grid
            // between cells.
            p.fillRect(QRect(i * kBand + 1, j * kBand + 1, kBand - 2, kBand - 2), over ? warp : weft);
            p.setPen(Hex("#2d3850"));
            // Over cells get a horizontal thread line and under cells a vertical one, which gives
            // the woven look.
            if (over) p.drawLine(i * kBand + 2, j * kBand + kBand / 2, i * kBand + kBand - 3, j * kBand + kBand / 2);
            else p.drawLine(i * kBand + kBand / 2, j * kBand + 2, i * kBand + kBand / 2, j * kBand + kBand - 3);
        }
    }
    return img;
}

// Positions in this table are the picture indices used by kSideways, the media constants, kPages
// and the seed in PaintPicture. Reordering entries changes which picture each of them means.
constexpr Picture kPictures[] = {
    {"harbour_sunset.jpg", "Harbour Sunset", "The last boat home", false, HarbourSunset},
    {"alpine_morning.jpg", "Alpine Morning", "Snow above the lake", false, AlpineMorning},
    {"summer_meadow.jpg", "Summer Meadow", "Wild flowers in July", false, SummerMeadow},
    {"starry_night.jpg", "Starry Night", "A crescent over the pines", false, StarryNight},
    {"desert_dunes.jpg", "Desert Dunes", "Wind-drawn ripples", false, DesertDunes},
    {"tiles.png", "Garden Tiles", "Painted tiles of the courtyard", false, Tiles},
    {"autumn_forest.jpg", "Autumn Forest", "October colours", true, AutumnForest},
    {"palm_beach.jpg", "Palm Beach", "Turquoise water, warm sand", false, PalmBeach},
    {"city_dusk.jpg", "City at Dusk", "Windows lighting up", false, CityDusk},
    {"northern_lights.jpg", "Northern Lights", "Curtains of green", false, NorthernLights},
    {"lighthouse.jpg", "Lighthouse", "Evening watch on the cliff", true, Lighthouse},
    {"balloons.jpg", "Balloon Festival", "Morning launch", true, Balloons},
    {"lavender_rows.jpg", "Lavender Rows", "Provence in bloom", false, LavenderRows},
    {"stained_glass.png", "Stained Glass", "Light through the chapel window", false, StainedGlass},
};

// One page of the album. layout is passed through to the page description unchanged. cells pairs a
// slot with an index into kPictures, and kPages reuses some pictures on several pages.
struct PagePlan {
    char layout;
    std::vector<std::pair<int, int>> cells;  // slot, picture
};

// Slots count column by column: slot = 3 x column + row.
const PagePlan kPages[] = {
    {'M', {{0, 0}, {3, 1}, {4, 2}}},
    {'G', {{0, 3}, {1, 4}, {3, 5}, {4, 6}}},
    {'R', {{0, 7}, {3, 8}, {6, 9}}},
    {'M', {{0, 10}, {3, 11}}},
    {'G', {{0, 12}, {1, 13}, {3, 2}, {4, 4}, {6, 0}, {7, 8}}},
    {'R', {{0, 1}, {3, 9}, {1, 3}, {4, 7}, {7, 12}}},
    {'M', {{0, 6}, {3, 13}, {4, 5}}},
};

}  // namespace

// The number of entries in kPictures, which gives the valid range of indices for PaintPicture.
int PictureCount() { return int(std::size(kPictures)); }

albumfile::AVBytes DemoMediaAV() {
    // The value-initialised AVBytes starts as all zeros, so every byte not set below stays zero.
    albumfile::AVBytes a{};
    a[0] = 1;    // play audio
    a[1] = 1;    // loop
    a[3] = 1;    // play album videos
    a[5] = 'F';  // the album's own audio
    a[6] = 'C';  // continuously, independent of the slides
    return a;
}

// i must be from 0 to PictureCount() − 1, since it indexes kPictures directly. landscape is the
// size for landscape pictures and is transposed for portrait ones.
QImage PaintPicture(int i, QSize landscape) {
    const Picture& pic = kPictures[i];
    const QSize size = pic.portrait ? landscape.transposed() : landscape;
    QImage img(size, QImage::Format_RGB32);
    // The image is filled black first, so any area a painting leaves uncovered is black rather
    // than undefined.
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The seed 1000 + i gives each picture its own generator state, independent of which other
    // pictures are painted or in what order.
    Rng rng(uint32_t(1000 + i));
    pic.paint(p, QRectF(QPointF(0, 0), QSizeF(size)), rng);
    return img;
}

bool MakeDemoAlbum(const QString& folder, QString& albumPath, QString& why, QSize landscape, DemoMedia media) {
    // The trailing slash lets file names from kPictures be appended directly to form full paths.
    const QString photos = QDir(folder).absoluteFilePath("photos") + '/';
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    if (!QDir().mkpath(photos)) {
        why = "cannot create " + photos;
        return false;
    }
    albumfile::AlbumDesc d;
    for (int i = 0; i < PictureCount(); ++i) {
        QImage img = PaintPicture(i, landscape);
        // Only the sideways picture is turned, by 90° counter-clockwise, after painting. Its slot
        // gets rotation 'r' below, so the album turns it back.
        if (i == kSideways) img = img.transformed(QTransform().rotate(-90));
        const QString file = photos + kPictures[i].file;
        // With a null format, QImage picks the format from the file's suffix, so the two .png
        // entries are saved as PNG at quality 90. The loop stops at the first failure, leaving
        // files already written in place.
        if (!img.save(file, nullptr, 90)) {
            why = "cannot write " + file;
            return false;
        }
        // The titles are added in kPictures order, so this list follows the table's order, not the
        // order of the pages.
        d.photos.push_back(kPictures[i].title);  // the album's photo list, shown as notes
    }

    const QString pattern = QDir(folder).absoluteFilePath("weave.jpg");
    // The pattern is saved as JPEG at quality 92, and its absolute path is what the album records.
    if (!PaintPattern().save(pattern, "JPG", 92)) {
        why = "cannot write " + pattern;
        return false;
    }
    d.bkgPattern = pattern.toUtf8();

    const bool withMedia = media == DemoMedia::With;
    // The file names are built even without media but read only when withMedia is true.
    const DemoMediaFiles files;
    if (withMedia) {
        const QString mediaDir = QDir(folder).absoluteFilePath("media") + '/';
        if (!MakeDemoMedia(mediaDir, why)) return false;
        // Sounds and the clip share one media folder, so it serves as both the audio and the video
        // folder.
        d.audioDir = d.videoDir = mediaDir.toUtf8();
        d.albumAudio = files.tune.toUtf8();
        // The same AV settings are written into the album here and into the config store by
        // UseDemoAlbum.
        d.av = DemoMediaAV();
    }

    d.title = "A Year of Light";
    d.author = "The TavroSS demo";
    d.periodFrom = "January";
    d.periodTo = "December";
    d.note = "Painted by makedemo";
    d.picDir = photos.toUtf8();
    auto& o = d.opts;
    o[1] = 'L';                                // page type: title panel beside the first page's photos
    albumfile::Put32(&o[12], 0);               // album pages
    albumfile::Put32(&o[20], 6);               // seconds per page
    o[28] = 1;                                 // show titles
    // Colours are packed in byte order B, G, R, so #1E2430 is written as 0x30241E.
    albumfile::Put32(&o[32], 0x30241E);        // background #1E2430
    albumfile::Put16(&o[36], 11);              // caption points
    albumfile::Put32(&o[40], 0xD2E6F0);        // caption text #F0E6D2
    albumfile::Put32(&o[44], 0x282018);        // caption background #182028
    o[109] = 'l';
    for (const PagePlan& plan : kPages) {
        albumfile::PageDesc page;
        page.layout = plan.layout;
        // The slot numbers and picture indices come straight from kPages, and the album gets one
        // filled slot per cell in plan order.
        for (const auto& [slot, pic] : plan.cells) {
            albumfile::SlotDesc s;
            s.slot = slot;
            s.photo = kPictures[pic].file;
            s.attrs[0] = kPictures[pic].title;
            s.lines = {kPictures[pic].caption};
            // Every other picture gets a blank rotation byte.
            s.rotation = pic == kSideways ? 'r' : ' ';
            // Media follow the picture rather than the page, so a picture with its own sound or
            // clip carries that media in each slot where it appears.
            if (withMedia && pic == kWithWaves) s.audio = files.waves.toUtf8();
            if (withMedia && pic == kWithBirds) s.audio = files.birdsong.toUtf8();
            if (withMedia && pic == kWithClip) s.video = files.clip.toUtf8();
            page.filledSlots.push_back(s);
        }
        d.pages.push_back(page);
    }
    albumfile::WrittenFile file;
    albumPath = QDir(folder).absoluteFilePath("Demo.tvb");
    // Short-circuiting means nothing is written when BuildAlbum fails. albumPath is set either
    // way, so callers must check the result before using it.
    return albumfile::BuildAlbum(d, file, why) && albumfile::WriteFile(albumPath, file.bytes, why);
}

bool UseDemoAlbum(platform::ConfigStore& store, const QString& albumPath, QString& why) {
    // These are the same bytes the album carries, so the saver settings and the album agree on
    // audio and video.
    const albumfile::AVBytes av = DemoMediaAV();
    const QByteArray avBytes(reinterpret_cast<const char*>(av.data()), int(av.size()));
    // The path is stored first. If that fails, the AV bytes are not written, and why receives the
    // store's last error in either failure case.
    if (store.SetString(kSaverKey, QStringLiteral("TavrFile"), albumPath) &&
        store.SetBinary(kSaverKey, QStringLiteral("TavAVCfg"), avBytes))
        return true;
    why = store.LastError();
    return false;
}

}  // namespace demo
