/*
 * Paints the two standalone pictures with QPainter. The arrow is a fixed path, filled with a brass
 * gradient over a blurred copy of itself that serves as the shadow. The about picture builds a
 * one-point-perspective room by mapping flat textures onto quadrilaterals with DrawOnQuad: plaster
 * walls, a plank floor, shading overlays, a door from MakeDoor, and small generated paintings.
 * HangPicture surrounds each painting with strips cut from a MakeFrame image. Each finished image
 * is returned only after its painter has ended.
 */
#include "tools/lib/art_scenes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <cmath>

#include "tools/lib/art_doors.h"
#include "tools/lib/art_frames.h"
#include "tools/lib/art_materials.h"

namespace art {
namespace {

// Box blur of the alpha channel, twice, for soft shadows.
QImage BlurAlpha(const QImage& in, int radius) {
    // Four passes alternate horizontal and vertical, so each direction is box-blurred twice. Only
    // the alpha is kept, on black. Taps that fall outside the image are skipped and the divisor
    // counts only real samples, so the edges do not fade towards transparent. The swap leaves the
    // latest pass in a.
    QImage a = in.convertToFormat(QImage::Format_ARGB32), b = a;
    const int w = a.width(), h = a.height();
    for (int pass = 0; pass < 4; ++pass) {
        const bool horizontal = pass % 2 == 0;
        for (int y = 0; y < h; ++y) {
            auto* out = reinterpret_cast<QRgb*>(b.scanLine(y));
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int sx = horizontal ? x + k : x, sy = horizontal ? y : y + k;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                        continue;
                    sum += qAlpha(reinterpret_cast<const QRgb*>(a.constScanLine(sy))[sx]);
                    ++n;
                }
                out[x] = qRgba(0, 0, 0, sum / std::max(1, n));
            }
        }
        std::swap(a, b);
    }
    return a;
}

// The shaft runs from x 18 to 132 between y 46 and 74, and the head reaches its tip at (214, 60)
// across y 16..104. With the shadow's (5, 6) offset and two radius-3 blurs per axis, the shadow
// reaches about (225, 116), inside the 232x120 image.
QPainterPath ArrowPath() {
    QPainterPath p;
    p.moveTo(18, 46);
    p.lineTo(132, 46);
    p.lineTo(132, 16);
    p.lineTo(214, 60);
    p.lineTo(132, 104);
    p.lineTo(132, 74);
    p.lineTo(18, 74);
    p.closeSubpath();
    return p;
}

// A small landscape, seascape or abstract painting for the walls of the about picture.
QImage Painting(int kind, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // Each kind seeds its own noise, so kinds 2 and 3 differ even though both fall into the
    // abstract branch.
    const Noise n(500u + uint32_t(kind));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = float(x) / float(w), v = float(y) / float(h);
            Rgb c;
            if (kind == 0) {  // hills under an evening sky
                // Each later test overrides the earlier colour: sky, then the sun disc of radius
                // 0.08, then the far ridge, then the nearer ridge. Mix weights above 1
                // extrapolate, and the Clamp01 calls at setPixel bound the result.
                const float ridge = 0.55f + 0.12f * n.Fbm(u * 3, 1.5f, 4);
                const float ridge2 = 0.72f + 0.08f * n.Fbm(u * 4, 7.5f, 4);
                c = Mix(Hex(0xf2a65a), Hex(0x3c5a99), Clamp01(1 - v * 1.8f));
                if (std::hypot(u - 0.7f, v - 0.32f) < 0.08f)
                    c = Hex(0xffe7a0);
                if (v > ridge)
                    c = Mix(Hex(0x4f6b3a), Hex(0x2f4225), (v - ridge) * 2);
                if (v > ridge2)
                    c = Mix(Hex(0x6d8a3c), Hex(0x3b5220), (v - ridge2) * 3);
            } else if (kind == 1) {  // sea and sails
                const float horizon = 0.45f;
                c = v < horizon ? Mix(Hex(0xbfe0f0), Hex(0x6aa6d6), 1 - v / horizon)
                                : Mix(Hex(0x2d6e9e), Hex(0x163a5c), (v - horizon) * 1.8f);
                if (v > horizon)
                    c = Scale(c, 1 + 0.15f * n.At(u * 20, v * 60));
                const float sx = std::fabs(u - 0.35f), sy = horizon - v;
                // The sail is a triangle with its apex at v = 0.2 (sy = 0.25). Its half-width
                // grows to 0.25 × 0.45 ≈ 0.11 at the horizon.
                if (sy > 0 && sy < 0.25f && sx < (0.25f - sy) * 0.45f)
                    c = Hex(0xf4efe4);
            } else {  // blocks of colour
                const int bx = int(u * 3 + 0.3f * std::sin(v * 3)), by = int(v * 3);
                const Rgb palette[] = {Hex(0xc8372d), Hex(0xe8c547), Hex(0x2c5aa0), Hex(0xefe8dc), Hex(0x2b2b2b)};
                c = palette[(bx * 7 + by * 3 + kind) % 5];
                c = Scale(c, 0.92f + 0.1f * n.At(u * 30, v * 30));
            }
            img.setPixel(x, y, qRgb(int(Clamp01(c.r) * 255), int(Clamp01(c.g) * 255), int(Clamp01(c.b) * 255)));
        }
    return img;
}

// Draws an image onto the quadrilateral (top left, top right, bottom right, bottom left).
void DrawOnQuad(QPainter& p, const QImage& img, const QPolygonF& quad) {
    QTransform t;
    const qreal w = img.width(), h = img.height();
    // quadToQuad maps the image's corners, in this order, onto the quad's corners. A degenerate
    // quad yields no transform, and nothing is drawn.
    if (!QTransform::quadToQuad(QPolygonF({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)}), quad, t))
        return;
    // save and restore keep the caller's transform intact.
    p.save();
    p.setTransform(t);
    p.drawImage(0, 0, img);
    p.restore();
}

// A picture with a gilt frame hung on a wall seen in perspective: wall maps unit (s, t) to the image.
template <class Wall>
void HangPicture(QPainter& p, const QImage& painting, const QImage& frame, Wall wall, float s0, float t0, float s1, float t1) {
    // The frame width is 12% of the picture's height in wall units.
    const float fw = 0.12f * (t1 - t0);
    auto quad = [&](float a0, float b0, float a1, float b1) {
        return QPolygonF({wall(a0, b0), wall(a1, b0), wall(a1, b1), wall(a0, b1)});
    };
    // Takes a strip twice as wide as it is tall, starting one frame-height in from the left. It is
    // flipped for the bottom side and rotated 90 degrees for the left and right sides.
    const QImage side = frame.copy(frame.height(), 0, frame.height() * 2, frame.height());
    const QImage sideTurned = side.transformed(QTransform().rotate(90));
    // The top and bottom strips extend by fw past both ends and cover the corners. The left and
    // right strips span only t0..t1. The painting is drawn last, over the inner edge of the frame.
    DrawOnQuad(p, side, quad(s0 - fw, t0 - fw, s1 + fw, t0));
    DrawOnQuad(p, side.mirrored(false, true), quad(s0 - fw, t1, s1 + fw, t1 + fw));
    DrawOnQuad(p, sideTurned.mirrored(true, false), quad(s0 - fw, t0, s0, t1));
    DrawOnQuad(p, sideTurned, quad(s1, t0, s1 + fw, t1));
    DrawOnQuad(p, painting, quad(s0, t0, s1, t1));
}

}  // namespace

QImage MakeArrowOverlay() {
    QImage arrow(232, 120, QImage::Format_ARGB32);
    arrow.fill(Qt::transparent);
    {
        QPainter p(&arrow);
        p.setRenderHint(QPainter::Antialiasing);
        QImage shadowShape(arrow.size(), QImage::Format_ARGB32);
        shadowShape.fill(Qt::transparent);
        {
            // The shadow's painter must end before BlurAlpha reads shadowShape, hence the inner
            // scope.
            QPainter s(&shadowShape);
            s.setRenderHint(QPainter::Antialiasing);
            s.translate(5, 6);
            s.fillPath(ArrowPath(), QColor(0, 0, 0, 150));
        }
        p.drawImage(0, 0, BlurAlpha(shadowShape, 3));
        // The gradient spans y 16..104, the arrow's full height, so the light-to-dark change at
        // 0.45..0.55 falls about on the shaft's centre line.
        QLinearGradient brass(0, 16, 0, 104);
        brass.setColorAt(0, QColor(0xf6, 0xe3, 0xa8));
        brass.setColorAt(0.45, QColor(0xd9, 0xac, 0x4e));
        brass.setColorAt(0.55, QColor(0xb8, 0x86, 0x2c));
        brass.setColorAt(1, QColor(0x8a, 0x5e, 0x1c));
        p.setPen(QPen(QColor(0x3a, 0x26, 0x0e), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(brass);
        p.drawPath(ArrowPath());
        // A bright bevel along the upper edges.
        p.setPen(QPen(QColor(255, 248, 220, 170), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The bevel lines sit a few pixels inside the upper edge of the shaft and of the head.
        p.drawLine(QPointF(22, 50), QPointF(134, 50));
        p.drawLine(QPointF(137, 24), QPointF(204, 59));
    }
    return arrow;
}

QImage MakeAboutPicture() {
    const int n = 256;
    QImage img(n, n, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // One-point perspective: the far wall is the rectangle (76, 64)-(180, 168).
    const QPointF farTL(76, 64), farTR(180, 64), farBR(180, 168), farBL(76, 168);
    // The room's four edges run from the image corners to the matching far-wall corners. The far
    // wall, 104 pixels square, is centred horizontally at x 128.
    const QPointF tl(0, 0), tr(n, 0), br(n, n), bl(0, n);
    auto lerp = [](QPointF a, QPointF b, float t) { return a + (b - a) * t; };

    // Plaster walls and ceiling, a wood floor.
    QImage plaster(64, 64, QImage::Format_RGB32), floorTex(256, 256, QImage::Format_RGB32);
    const Noise noise(77);
    const WoodStyle oak{Hex(0xb98a58), Hex(0x7a5230), 8, 0.8f, 0.3f};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgb c = Paint(noise, Hex(0xe6d9c0), float(x), float(y), 64, 0.05f, 1);
            plaster.setPixel(x, y, qRgb(int(Clamp01(c.r) * 255), int(Clamp01(c.g) * 255), int(Clamp01(c.b) * 255)));
        }
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Planks are 32 pixels wide, eight across the texture. Offsetting y by 97 per plank
            // gives each plank different grain, and the first column of each plank is darkened to
            // 55% to mark the seam.
            const int board = x / 32;
            Rgb c = Wood(noise, oak, float(y) + 97.0f * float(board), float(x), 0, float(board) * 1.7f);
            if (x % 32 == 0)
                c = Scale(c, 0.55f);
            floorTex.setPixel(x, y, qRgb(int(Clamp01(c.r) * 255), int(Clamp01(c.g) * 255), int(Clamp01(c.b) * 255)));
        }
    // Walls and floor are drawn first so that the translucent light and shade fills below tint
    // them.
    DrawOnQuad(p, plaster, QPolygonF({tl, tr, farTR, farTL}));
    DrawOnQuad(p, plaster, QPolygonF({tl, farTL, farBL, bl}));
    DrawOnQuad(p, plaster, QPolygonF({farTR, tr, br, farBR}));
    DrawOnQuad(p, plaster, QPolygonF({farTL, farTR, farBR, farBL}));
    DrawOnQuad(p, floorTex, QPolygonF({farBL, farBR, br, bl}));
    // Light and shade: the ceiling is lit by a skylight, the side walls fall off towards us.
    p.fillPath([&] { QPainterPath q; q.addPolygon(QPolygonF({tl, tr, farTR, farTL})); return q; }(), QColor(255, 255, 255, 60));
    p.setBrush(QColor(255, 252, 235));
    p.setPen(Qt::NoPen);
    // The skylight patch lies between 30% and 60% of the way from the far ceiling edge to the near
    // edge, inset by 40 and 70 pixels at those two depths.
    p.drawPolygon(QPolygonF({lerp(farTL, tl, 0.3f) + QPointF(40, 0), lerp(farTR, tr, 0.3f) - QPointF(40, 0),
                             lerp(farTR, tr, 0.6f) - QPointF(70, 0), lerp(farTL, tl, 0.6f) + QPointF(70, 0)}));
    QLinearGradient leftShade(0, 0, 76, 0);
    leftShade.setColorAt(0, QColor(0, 0, 0, 70));
    leftShade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillPath([&] { QPainterPath q; q.addPolygon(QPolygonF({tl, farTL, farBL, bl})); return q; }(), leftShade);
    p.fillPath([&] { QPainterPath q; q.addPolygon(QPolygonF({farTL, farTR, farBR, farBL})); return q; }(), QColor(0, 0, 0, 25));
    // Skirting along the floor line.
    p.setPen(QPen(QColor(0x4a, 0x30, 0x1c), 3));
    p.drawLine(bl, farBL);
    p.drawLine(farBL, farBR);
    p.drawLine(farBR, br);

    // The far wall's door and the pictures on the side walls.
    const QImage door = MakeDoor(2, 128);
    const QImage frame = MakeFrame(1, 64);
    // The door's foot spans 38%..62% of the far wall's bottom edge, about x 115.5 to 140.5, and
    // its top is 62 pixels above the floor line, at y 106.
    const QPointF doorTL = lerp(farBL, farBR, 0.38f) - QPointF(0, 62), doorBR = lerp(farBL, farBR, 0.62f);
    // The same 128-pixel square of the door image is stretched twice: once over a 31-pixel band at
    // the top, and once from there down to the floor.
    DrawOnQuad(p, door.copy(0, 0, 128, 128), QPolygonF({doorTL, QPointF(doorBR.x(), doorTL.y()),
                                                        QPointF(doorBR.x(), doorTL.y() + 31), QPointF(doorTL.x(), doorTL.y() + 31)}));
    DrawOnQuad(p, door.copy(0, 0, 128, 128), QPolygonF({QPointF(doorTL.x(), doorTL.y() + 31), QPointF(doorBR.x(), doorTL.y() + 31),
                                                        doorBR, QPointF(doorTL.x(), doorBR.y())}));
    auto farWall = [&](float s, float t) { return QPointF(76 + 104 * s, 64 + 104 * t); };
    HangPicture(p, Painting(2, 96, 72), frame, farWall, 0.07f, 0.22f, 0.3f, 0.45f);
    HangPicture(p, Painting(3, 96, 72), frame, farWall, 0.7f, 0.22f, 0.93f, 0.45f);
    // Side walls: s runs from the near edge (0) to the far wall (1), t from the ceiling line to the floor line.
    auto leftWall = [&](float s, float t) {
        const QPointF top = lerp(tl, farTL, s), bottom = lerp(bl, farBL, s);
        return lerp(top, bottom, t);
    };
    auto rightWall = [&](float s, float t) {
        // Using 1 - s puts s = 0 on the far wall's edge and s = 1 at the image edge. s therefore
        // increases left to right on screen, as on the left wall, and the quads built in
        // HangPicture keep their corner order unmirrored.
        const QPointF top = lerp(tr, farTR, 1 - s), bottom = lerp(br, farBR, 1 - s);
        return lerp(top, bottom, t);
    };
    HangPicture(p, Painting(0, 128, 96), frame, leftWall, 0.12f, 0.3f, 0.42f, 0.52f);
    HangPicture(p, Painting(1, 128, 96), frame, leftWall, 0.58f, 0.32f, 0.78f, 0.5f);
    HangPicture(p, Painting(2, 128, 96), frame, rightWall, 0.22f, 0.32f, 0.42f, 0.5f);
    HangPicture(p, Painting(0, 128, 96), frame, rightWall, 0.58f, 0.3f, 0.88f, 0.52f);
    // A soft vignette draws the eye to the door.
    QRadialGradient vignette(QPointF(128, 120), 190);
    // The inner half of the 190-pixel radius, out to 95 pixels, stays clear. Beyond that the
    // darkening grows to alpha 120.
    vignette.setColorAt(0.5, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 120));
    p.fillRect(img.rect(), vignette);
    // The painter must end before img is returned.
    p.end();
    return img;
}

}  // namespace art
