/*
 * Evaluates a frame's cross-section at a point. EvalProfile finds the segment under the across
 * position, takes its height from ShapeAt, may overlay a repeating ornament from Ornament, then
 * colours the point with the segment's material through the material generators. A crest value,
 * how high the point stands within its feature, drives wear on gilt and painted surfaces. The
 * Material helpers at the end build common entries for a Profile's material list.
 */
#include "tools/lib/art_moulding.h"

#include <algorithm>
#include <cmath>

namespace art {
namespace {

constexpr float kPi = 3.14159265f;

// t runs 0..1 across the segment from h0 to h1. Bead returns to h0 at both ends with h1 as its
// top; Ovolo is a convex quarter circle and Cove a concave one, whichever way the heights run;
// Ogee is a half-cosine S.
float ShapeAt(Shape s, float h0, float h1, float t) {
    const float up = h1 - h0;
    switch (s) {
    case Shape::Flat: return h0;
    case Shape::Ramp: return h0 + up * t;
    case Shape::Bead: return h0 + up * std::sqrt(std::max(0.0f, 1 - (2 * t - 1) * (2 * t - 1)));
    case Shape::Ovolo:
        return up > 0 ? h0 + up * std::sqrt(std::max(0.0f, 1 - (1 - t) * (1 - t)))
                      : h1 - up * std::sqrt(std::max(0.0f, 1 - t * t));
    case Shape::Cove:
        return up > 0 ? h0 + up * (1 - std::sqrt(std::max(0.0f, 1 - t * t)))
                      : h1 - up * (1 - std::sqrt(std::max(0.0f, 1 - (1 - t) * (1 - t))));
    case Shape::Ogee: return h0 + up * (0.5f - 0.5f * std::cos(kPi * t));
    }
    return h0;
}

float Dome(float x, float y) { return std::sqrt(std::max(0.0f, 1 - x * x - y * y)); }

// Relief of an ornament, 0..1, at (u along, t across 0..1) in a band of `w` pixels with pitch p.
float Ornament(Orn orn, float u, float t, float w, float p) {
    // f is the position inside one ornament, 0..1; lx and ly are pixel offsets from that cell's
    // centre.
    const float f = u / p - std::floor(u / p);
    const float lx = (f - 0.5f) * p;
    const float ly = (t - 0.5f) * w;
    switch (orn) {
    case Orn::Beads: {
        const float r = std::min(p, w) * 0.5f;
        return Dome(lx / r, ly / r);
    }
    case Orn::BeadReel: {
        const float bead = Dome((f - 0.36f) * p / (0.32f * p), ly / (0.5f * w));
        const float disc1 = Dome((f - 0.80f) / 0.05f, ly / (0.42f * w)) * 0.8f;
        const float disc2 = Dome((f - 0.93f) / 0.05f, ly / (0.42f * w)) * 0.8f;
        return std::max(bead, std::max(disc1, disc2));
    }
    case Orn::Rope: {
        // Adding the across offset in pixels to the along offset slants the strands at 45 degrees;
        // the square root of |sin| widens each strand's crown.
        const float g = u / p + t * w / p;
        const float strand = std::pow(std::fabs(std::sin(kPi * g)), 0.5f);
        return Dome(0, 2 * t - 1) * (0.6f + 0.4f * strand);
    }
    case Orn::Leaves: {
        // Leaves lean with the across position; outside a leaf's half-width the ground sits at
        // 0.15, which also floors the leaf, and a narrow groove down the middle halves the relief.
        const float x = u / p + 0.35f * (t - 0.5f);
        const float fx = x - std::floor(x);
        const float half = 0.5f * std::pow(std::sin(kPi * fx), 0.7f) * (1 + 0.1f * std::sin(fx * kPi * 5));
        const float y = std::fabs(t - 0.5f);
        if (y >= half)
            return 0.15f;
        const float body = std::sqrt(1 - y / half) * (0.55f + 0.45f * std::sin(kPi * fx));
        const float vein = 1 - 0.5f * (1 - SmoothStep(0.0f, 0.035f, y));
        return std::max(0.15f, body * vein);
    }
    case Orn::EggDart: {
        const float ry = 0.42f * w;
        const float narrow = 1 + 0.25f * (ly / ry);
        const float egg = Dome(lx / (0.34f * p * narrow), ly / ry);
        const float rim = Dome(lx / (0.44f * p), ly / (0.5f * w));
        // The shell shows only where the egg has fallen to zero, as a ring at 45% height; darts
        // narrow as t grows and vanish from t = 0.75.
        const float shell = rim > 0 && egg == 0 ? 0.45f * rim : 0;
        const float edge = std::min(f, 1 - f) * p;  // distance to the dart between two eggs
        const float dart = t < 0.75f ? std::max(0.0f, 1 - edge / (0.05f * p * (1.2f - t))) * 0.7f : 0;
        return std::max(std::max(egg, shell), dart);
    }
    case Orn::Dentils: {
        const float block = SmoothStep(0.0f, 0.04f, f) * (1 - SmoothStep(0.58f, 0.62f, f));
        return block;
    }
    default: return 0;
    }
}

// The whole cross-section at (u along, d across in pixels of a frame `h` high).
}  // namespace

Px EvalProfile(const Profile& desc, const Noise& n, float u, float d, float h, int period) {
    const float k = h / 256.0f;
    float start = 0;
    const float dn = d / h;
    size_t i = 0;
    // Walks the widths until the fraction falls inside one; the last segment takes anything
    // beyond, and t is clamped. Frame 4 at d = 200 of 256: 0.05 + 0.70 = 0.75 ≤ 0.78, so the third
    // segment applies, with t ≈ 0.16, and the 30 → 10 ramp gives about 26.8.
    while (i + 1 < desc.segments.size() && dn >= start + desc.segments[i].width)
        start += desc.segments[i++].width;
    const Segment& s = desc.segments[i];
    const float t = Clamp01((dn - start) / s.width);
    const float w = s.width * h;
    float height = ShapeAt(s.shape, s.h0, s.h1, t);
    // How prominent the point is: edges and ornaments rub, flats and hollows keep their finish.
    float crest = 0;
    // Bead crest is its normalised height and Ovolo's reaches 0.6 at the rounded shoulder; other
    // plain shapes keep 0 and so do not wear.
    if (s.shape == Shape::Bead)
        crest = (height - std::min(s.h0, s.h1)) / std::fabs(s.h1 - s.h0);
    else if (s.shape == Shape::Ovolo)
        crest = 0.6f * SmoothStep(0.3f, 0.0f, std::fabs(t - (s.h1 > s.h0 ? 1.0f : 0.0f)));
    if (s.orn == Orn::Reeds) {
        // Reeds lay count half-rounds across the segment, replacing its shape, each reed's top at
        // full crest.
        const float f = t * float(s.count) - std::floor(t * float(s.count));
        crest = Dome(0, 2 * f - 1);
        height = s.h0 + (s.h1 - s.h0) * crest;
    } else if (s.orn == Orn::Linen) {
        const float weave = std::sin(u * 1.1f) * std::sin(d * 1.1f);
        height += 0.6f * weave + 0.8f * n.At(u * MakeLattice(3, period).perPixel, d / 3.0f + 9, MakeLattice(3, period).cells);
    } else if (s.orn != Orn::None) {
        // Dividing the period by count makes a whole number of ornaments repeat seamlessly along
        // the bar.
        const float pitch = float(period) / float(s.count);
        crest = Ornament(s.orn, u, t, w, pitch);
        height = s.h0 + (s.h1 - s.h0) * crest;
    }
    Px px;
    px.height = height * k;
    const Material& m = desc.materials[size_t(s.material)];
    switch (m.kind) {
    case MatKind::Gilt:
        // Squaring the crest keeps rubbing on the highest points.
        px.albedo = Gilt(n, m.colour, u, d, period, m.wear * crest * crest);
        px.finish = GiltFinish();
        break;
    case MatKind::Wood:
        px.albedo = Wood(n, m.wood, u, d + 40, period, float(s.material));
        px.finish = WoodFinish(m.wear);
        break;
    case MatKind::Paint: {
        px.albedo = Paint(n, m.colour, u, d, period, 0.06f, float(s.material));
        const Lattice l = MakeLattice(10, period);
        const float rub = n.Fbm(u * l.perPixel, d / 10.0f + 50, 3, l.cells) * 0.5f + 0.5f;
        // The underlying wood, seeded 2, shows through where rub × wear × crest × 1.6 passes 0.5
        // to 0.6, so points with crest 0 never show it.
        const float show = SmoothStep(0.5f, 0.6f, rub * m.wear * crest * 1.6f);
        px.albedo = Mix(px.albedo, Wood(n, m.wood, u, d + 40, period, 2), show);
        px.finish = {0.12f, 14, 0};
        break;
    }
    case MatKind::Lacquer:
        px.albedo = Paint(n, m.colour, u, d, period, 0.03f, float(s.material));
        px.finish = {0.7f, 60, 0};
        break;
    case MatKind::Linen: {
        const Lattice l = MakeLattice(2.5f, period);
        const float thread = n.At(u * l.perPixel, d / 2.5f, l.cells) * 0.5f + 0.5f;
        px.albedo = Scale(m.colour, 0.92f + 0.16f * thread);
        px.finish = {0.03f, 6, 0};
        break;
    }
    case MatKind::Metal: {
        const Lattice l = MakeLattice(80, period);
        const float brush = n.At(u * MakeLattice(40, period).perPixel, d / 0.7f, MakeLattice(40, period).cells);
        const float tone = n.Fbm(u * l.perPixel, d / 80.0f + 3, 3, l.cells);
        px.albedo = Scale(m.colour, 1 + 0.08f * brush + 0.1f * tone);
        px.finish = {0.8f, 22, 1.0f};
        break;
    }
    case MatKind::Shadow:
        px.albedo = m.colour;
        px.finish = {0.02f, 4, 0};
        break;
    case MatKind::Marble:
        px.albedo = Marble(n, m.marble, u, d, period, 0);
        px.finish = {0.5f, 45, 0};
        break;
    case MatKind::Granite:
        px.albedo = Granite(n, m.colour, Hex(0x26262a), Hex(0xe4e2dc), Hex(0x9a7f74), u, d, period, 0);
        px.finish = {0.3f, 30, 0};
        break;
    case MatKind::Plaster: {
        px.albedo = Paint(n, m.colour, u, d, period, 0.07f, float(s.material));
        const Lattice l = MakeLattice(4, period);
        px.height += 0.5f * n.At(u * l.perPixel, d / 4.0f + 13, l.cells);
        px.finish = {0.04f, 6, 0};
        break;
    }
    }
    return px;
}


Material GiltM(float wear) { return {MatKind::Gilt, Hex(0xc99a48), {}, wear}; }
// Silver leaf uses the gilt material with a grey leaf; WoodM stores its gloss in the wear field,
// which EvalProfile passes to WoodFinish.
Material SilverM(float wear) { return {MatKind::Gilt, Hex(0xc4c4c0), {}, wear}; }
Material ShadowM() { return {MatKind::Shadow, Hex(0x1a1410)}; }
Material WoodM(WoodStyle w, float gloss) { return {MatKind::Wood, {}, w, gloss}; }


}  // namespace art
