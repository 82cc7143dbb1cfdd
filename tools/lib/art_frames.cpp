/*
 * Renders a picture-frame moulding as one image: a mitred corner square followed by a side strip
 * two squares wide that repeats along the bar. Describe turns a number into a Profile, a list of
 * cross-section segments with shape, heights, material index and ornament, plus their materials.
 * EvalProfile gives height, colour and finish at any along/across point, and two Surfaces are
 * filled from it and shaded. The corner is shaded twice so each triangle of the mitre takes the
 * light of its own bar.
 */
#include "tools/lib/art_frames.h"

#include <cmath>

#include "tools/lib/art_moulding.h"

namespace art {
namespace {

const WoodStyle kWalnut{Hex(0x6b4a30), Hex(0x2e1d12), 11, 1.2f, 0.35f};
const WoodStyle kOak{Hex(0xc49a66), Hex(0x8a6038), 9, 0.8f, 0.5f};
const WoodStyle kMahogany{Hex(0x8e3f25), Hex(0x4a1a0e), 16, 1.4f, 0.15f};
const WoodStyle kPine{Hex(0xcdb28c), Hex(0x8f7455), 18, 0.9f, 0.05f};
const WoodStyle kMaple{Hex(0xe0c79a), Hex(0xb89466), 20, 2.2f, 0.02f};

// Segment widths are fractions of the frame's depth from its outer edge and add to 1; heights are
// in units of a 256-high frame. The fifth field indexes the material list, and the final number is
// how many ornaments fit in one period, or how many reeds lie across the segment. Every profile
// ends at height 0 on ShadowM. Numbers 1 to 12 are listed; any other gets the default.
Profile Describe(int number) {
    switch (number) {
    case 1:  // classic gilt: rope, deep cove, bead row, falling ovolo
        // With the default height 256 the period is 512, so 22 rope twists give a pitch of about
        // 23.3 pixels.
        return {{{0.04f, Shape::Ramp, 6, 34, 0},
                 {0.09f, Shape::Flat, 34, 50, 0, Orn::Rope, 22},
                 {0.30f, Shape::Cove, 48, 18, 0},
                 {0.07f, Shape::Flat, 18, 30, 0, Orn::Beads, 36},
                 {0.28f, Shape::Ovolo, 30, 12, 0},
                 {0.16f, Shape::Flat, 12, 12, 0},
                 {0.06f, Shape::Ramp, 12, 0, 1}},
                {GiltM(0.6f), ShadowM()}};
    case 2:  // dark walnut moulding with a gilt slip
        return {{{0.06f, Shape::Ovolo, 8, 34, 0},
                 {0.46f, Shape::Ogee, 34, 16, 0},
                 {0.08f, Shape::Cove, 16, 8, 0},
                 {0.06f, Shape::Flat, 6, 6, 2},
                 {0.10f, Shape::Flat, 6, 18, 1, Orn::Beads, 28},
                 {0.18f, Shape::Ovolo, 12, 8, 1},
                 {0.06f, Shape::Ramp, 6, 0, 2}},
                {WoodM(kWalnut, 0.35f), GiltM(0.3f), ShadowM()}};
    case 3:  // black lacquer with a silver fillet
        return {{{0.08f, Shape::Ovolo, 6, 30, 0},
                 {0.66f, Shape::Flat, 30, 30, 0},
                 {0.08f, Shape::Ovolo, 30, 18, 0},
                 {0.08f, Shape::Bead, 16, 24, 1},
                 {0.04f, Shape::Flat, 14, 14, 0},
                 {0.06f, Shape::Ramp, 14, 0, 2}},
                {{MatKind::Lacquer, Hex(0x141414)}, {MatKind::Metal, Hex(0xc8c8c8)}, ShadowM()}};
    case 4:  // plain oak with an inner bevel
        return {{{0.05f, Shape::Ovolo, 10, 30, 0},
                 {0.70f, Shape::Flat, 30, 30, 0},
                 {0.19f, Shape::Ramp, 30, 10, 0},
                 {0.06f, Shape::Ramp, 10, 0, 1}},
                {WoodM(kOak, 0.1f), ShadowM()}};
    case 5:  // antique silver leaf with reeds
        return {{{0.06f, Shape::Ovolo, 8, 40, 0},
                 {0.12f, Shape::Cove, 40, 28, 0},
                 {0.34f, Shape::Flat, 26, 38, 0, Orn::Reeds, 6},
                 {0.12f, Shape::Flat, 26, 38, 0, Orn::BeadReel, 14},
                 {0.28f, Shape::Cove, 30, 8, 0},
                 {0.08f, Shape::Ramp, 8, 0, 1}},
                {SilverM(0.55f), ShadowM()}};
    case 6:  // cream painted with gilt lines
        return {{{0.06f, Shape::Ovolo, 8, 30, 0},
                 {0.05f, Shape::Bead, 30, 36, 1},
                 {0.44f, Shape::Ramp, 30, 22, 0},
                 {0.05f, Shape::Bead, 22, 28, 1},
                 {0.28f, Shape::Cove, 22, 10, 0},
                 {0.06f, Shape::Bead, 10, 16, 1},
                 {0.06f, Shape::Ramp, 10, 0, 2}},
                {{MatKind::Paint, Hex(0xe8dcc2), kPine, 0.2f}, GiltM(0.2f), ShadowM()}};
    case 7:  // polished mahogany with a carved cove
        return {{{0.08f, Shape::Ovolo, 8, 46, 0},
                 {0.34f, Shape::Cove, 46, 10, 0},
                 {0.06f, Shape::Bead, 10, 18, 0},
                 {0.40f, Shape::Ovolo, 16, 6, 0},
                 {0.06f, Shape::Ramp, 6, 0, 1},
                 {0.06f, Shape::Flat, 0, 0, 1}},
                {WoodM(kMahogany, 0.8f), ShadowM()}};
    case 8:  // deep green paint with a gilt beaded slip
        return {{{0.06f, Shape::Ovolo, 8, 32, 0},
                 {0.48f, Shape::Ogee, 32, 22, 0},
                 {0.10f, Shape::Cove, 22, 12, 0},
                 {0.10f, Shape::Flat, 10, 20, 1, Orn::Beads, 30},
                 {0.20f, Shape::Ramp, 18, 6, 1},
                 {0.06f, Shape::Ramp, 6, 0, 2}},
                {{MatKind::Paint, Hex(0x24473a), kWalnut, 0.25f}, GiltM(0.35f), ShadowM()}};
    case 9:  // weathered rustic pine
        return {{{0.04f, Shape::Ovolo, 14, 26, 0},
                 {0.86f, Shape::Flat, 26, 26, 0},
                 {0.04f, Shape::Ovolo, 26, 12, 0},
                 {0.06f, Shape::Ramp, 12, 0, 1}},
                {WoodM(kPine, 0.0f), ShadowM()}};
    case 10:  // maple with a linen liner and gilt lip
        return {{{0.05f, Shape::Ovolo, 10, 36, 0},
                 {0.30f, Shape::Ogee, 36, 22, 0},
                 {0.04f, Shape::Cove, 22, 12, 0},
                 {0.45f, Shape::Ramp, 12, 6, 1, Orn::Linen},
                 {0.10f, Shape::Bead, 4, 12, 2},
                 {0.06f, Shape::Ramp, 4, 0, 3}},
                {WoodM(kMaple, 0.25f), {MatKind::Linen, Hex(0xd9ceb4)}, GiltM(0.2f), ShadowM()}};
    case 11:  // brushed bronze with steps
        return {{{0.06f, Shape::Ovolo, 8, 30, 0},
                 {0.30f, Shape::Flat, 30, 30, 0},
                 {0.04f, Shape::Ramp, 30, 22, 0},
                 {0.30f, Shape::Flat, 22, 22, 0},
                 {0.04f, Shape::Ramp, 22, 14, 0},
                 {0.20f, Shape::Flat, 14, 14, 0},
                 {0.06f, Shape::Ramp, 14, 0, 1}},
                {{MatKind::Metal, Hex(0x8a6a3e)}, ShadowM()}};
    case 12:  // ornate baroque gilt with leaves and egg-and-dart
        return {{{0.05f, Shape::Ramp, 8, 40, 0},
                 {0.08f, Shape::Flat, 40, 54, 0, Orn::Beads, 30},
                 {0.30f, Shape::Flat, 22, 60, 0, Orn::Leaves, 6},
                 {0.05f, Shape::Cove, 30, 18, 0},
                 {0.20f, Shape::Flat, 16, 34, 0, Orn::EggDart, 10},
                 {0.06f, Shape::Bead, 14, 22, 0},
                 {0.20f, Shape::Cove, 16, 8, 0},
                 {0.06f, Shape::Ramp, 8, 0, 1}},
                {GiltM(0.7f), ShadowM()}};
    default:  // blue-grey paint over gilt, worn on the edges
        return {{{0.06f, Shape::Ovolo, 8, 30, 0},
                 {0.10f, Shape::Flat, 30, 38, 1, Orn::Rope, 26},
                 {0.40f, Shape::Cove, 36, 16, 0},
                 {0.08f, Shape::Bead, 16, 26, 1},
                 {0.30f, Shape::Ovolo, 22, 8, 0},
                 {0.06f, Shape::Ramp, 8, 0, 2}},
                {{MatKind::Paint, Hex(0x8c9ba4), kOak, 0.7f}, GiltM(0.5f), ShadowM()}};
    }
}

}  // namespace

QImage MakeFrame(int number, int height) {
    const Profile desc = Describe(number);
    const Noise noise(1000u + uint32_t(number));
    // The side strip repeats every 2h pixels, and ornament counts and noise lattices are fitted to
    // that period.
    const int h = height, period = 2 * h;
    // The side piece; the corner samples the same moulding, turned at the mitre.
    Surface side(period, h, true, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < period; ++x) {
            // x runs along the bar, and y runs across it from the outer edge at row 0.
            const Px p = EvalProfile(desc, noise, float(x), float(y), float(h), period);
            side.H(x, y) = p.height;
            side.Albedo(x, y) = p.albedo;
            side.Fin(x, y) = p.finish;
        }
    Surface corner(h, h, false, false);
    // The top half continues the side piece's pattern across the joint between the two.
    const float offset = float(period - h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x) {
            // The diagonal y = x is the mitre: above it is the top bar, below it the left bar,
            // whose across coordinate is x (outer edge at column 0) and whose along coordinate 256
            // - y falls to 1 on the bottom row.
            const bool top = y <= x;
            const Px p = top ? EvalProfile(desc, noise, float(x) + offset, float(y), float(h), period)
                             : EvalProfile(desc, noise, offset - float(y), float(x), float(h), period);
            corner.H(x, y) = p.height;
            // The joint of the mitre shows as a fine dark line.
            corner.Albedo(x, y) = std::abs(x - y) < 1 ? Scale(p.albedo, 0.55f) : p.albedo;
            corner.Fin(x, y) = p.finish;
        }
    Light fromTop;
    fromTop.x = 0;
    // A negative y lights from the top of the image; fromLeft moves that value into x, so each bar
    // is lit from its outer edge.
    fromTop.y = -0.62f;
    fromTop.z = 0.78f;
    Light fromLeft = fromTop;
    fromLeft.x = fromTop.y;
    fromLeft.y = 0;
    const QImage sideImg = side.Shade(fromTop);
    const QImage cornerTop = corner.Shade(fromTop), cornerLeft = corner.Shade(fromLeft);
    QImage out(3 * h, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* t = reinterpret_cast<const QRgb*>(cornerTop.constScanLine(y));
        const auto* l = reinterpret_cast<const QRgb*>(cornerLeft.constScanLine(y));
        const auto* s = reinterpret_cast<const QRgb*>(sideImg.constScanLine(y));
        // The corner is assembled with the same y <= x test used when filling it, so each triangle
        // takes the shading lit for its own bar.
        for (int x = 0; x < h; ++x)
            row[x] = y <= x ? t[x] : l[x];
        for (int x = 0; x < period; ++x)
            row[h + x] = s[x];
    }
    return out;
}

}  // namespace art
