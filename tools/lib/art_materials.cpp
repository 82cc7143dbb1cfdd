/*
 * Colour generators for wood, marble, granite, paint and gilt, each built from layered noise at
 * chosen feature sizes. Every size goes through MakeLattice, which, given a period, rounds the
 * scale so that a whole number of noise cells fits and the pattern wraps without a seam. Wood,
 * paint and gilt wrap only along their along axis. The finish helpers pair with Wood and Gilt.
 */
#include "tools/lib/art_materials.h"

#include <cmath>

namespace art {

Lattice MakeLattice(float size, int period) {
    // With no period the lattice has one cell per size pixels and no wrap. With one, size 60 over
    // 512 gives round(8.53) = 9 cells at 9/512 per pixel, so features grow to about 56.9 pixels; a
    // period under half the size still gets 1 cell.
    if (period <= 0)
        return {1.0f / size, 0};
    const int cells = std::max(1, int(std::lround(float(period) / size)));
    return {float(cells) / float(period), cells};
}

Rgb Wood(const Noise& n, const WoodStyle& s, float along, float across, int alongPeriod, float seed) {
    const Lattice slow = MakeLattice(512, alongPeriod), fibre = MakeLattice(40, alongPeriod);
    const Lattice pore = MakeLattice(9, alongPeriod), broad = MakeLattice(512, alongPeriod);
    // Rings run along the board and drift slowly across it; the drift is what shows the figure.
    const float wander = n.Fbm(along * slow.perPixel, across / 160.0f + seed, 4, slow.cells, 0, 0.4f) * 1.6f * s.figure;
    const float ringPos = across / s.ringWidth + wander * (1 + 0.3f * std::sin(across / 60.0f)) + seed * 7.3f;
    const float t = ringPos - std::floor(ringPos);
    // Late wood: a darker band that closes each ring sharply and fades in slowly.
    const float late = SmoothStep(0.45f, 0.82f, t) * (1 - SmoothStep(0.9f, 1.0f, t));
    const float streak = n.Fbm(along * fibre.perPixel, across / 1.6f + seed * 13, 3, fibre.cells) * 0.5f + 0.5f;
    const float tone = n.Fbm(along * broad.perPixel, across / 300.0f + seed * 5, 2, broad.cells);
    float k = 0.5f * late + 0.3f * streak + 0.15f * tone;
    const float p = n.At(along * pore.perPixel, across / 1.1f + seed * 3, pore.cells);
    // Pores weigh from 0.5 to 1.5 as late wood grows and scale with the style's pores; the sum is
    // clamped before mixing light towards dark.
    k += s.pores * SmoothStep(0.45f, 0.75f, p) * (0.5f + late);
    return Mix(s.light, s.dark, Clamp01(k));
}

Rgb Marble(const Noise& n, const MarbleStyle& s, float x, float y, int periodX, int periodY) {
    const Lattice lx = MakeLattice(s.scale, periodX), ly = MakeLattice(s.scale, periodY);
    const float u = x * lx.perPixel, v = y * ly.perPixel;
    // Veins: bands across the stone, bent by turbulence into the familiar wandering lines.
    const float turb = n.Turbulence(u, v, 5, lx.cells, ly.cells);
    // About one band per two cells, a whole number of them when the pattern repeats.
    const float bands = lx.cells > 0 ? float(std::max(1, lx.cells / 2)) / float(lx.cells) : 0.5f;
    const float phase = 6.2831853f * (u * bands + v * 0.35f) + 7.0f * turb;
    // Raising 1 - |sin| to the 14th power keeps only thin lines near the sine's zero crossings;
    // the 40th power makes the second, finer set thinner still.
    const float vein = std::pow(1 - std::fabs(std::sin(phase)), 14.0f);
    const float turb2 = n.Turbulence(u * 2 + 9, v * 2, 4, lx.cells * 2, ly.cells * 2);
    const float fine = std::pow(1 - std::fabs(std::sin(phase * 1.7f + 11.0f * turb2)), 40.0f);
    const float cloud = n.Fbm(u + 20, v, 3, lx.cells, ly.cells) * 0.5f + 0.5f;
    Rgb c = Mix(s.base, s.cloud, SmoothStep(0.35f, 0.8f, cloud) * 0.7f);
    c = Mix(c, s.vein, vein * 0.75f);
    return Mix(c, s.vein, fine * 0.45f);
}

Rgb Granite(const Noise& n, Rgb base, Rgb dark, Rgb light, Rgb tint, float x, float y, int periodX, int periodY) {
    const Lattice a = MakeLattice(5, periodX), b = MakeLattice(5, periodY);
    const Lattice c = MakeLattice(60, periodX), d = MakeLattice(60, periodY);
    const float u = x * a.perPixel, v = y * b.perPixel;
    // Three 5-pixel crystal fields, offset so they differ, add tint, dark and light grains in
    // turn; then a 60-pixel tone changes the brightness by 12% per unit of noise.
    Rgb col = Mix(base, tint, SmoothStep(0.1f, 0.6f, n.Fbm(u + 40, v, 2, a.cells, b.cells)) * 0.6f);
    col = Mix(col, dark, SmoothStep(0.25f, 0.45f, n.Fbm(u, v, 2, a.cells, b.cells)));
    col = Mix(col, light, SmoothStep(0.3f, 0.5f, n.Fbm(u + 17, v + 9, 2, a.cells, b.cells)));
    const float broad = n.Fbm(x * c.perPixel, y * d.perPixel, 3, c.cells, d.cells);
    return Scale(col, 1 + 0.12f * broad);
}

Rgb Paint(const Noise& n, Rgb colour, float along, float across, int alongPeriod, float mottle, float seed) {
    const Lattice slow = MakeLattice(120, alongPeriod), brush = MakeLattice(60, alongPeriod);
    const float m = n.Fbm(along * slow.perPixel, across / 120.0f + seed, 3, slow.cells);
    const float b = n.Fbm(along * brush.perPixel, across / 1.8f + seed * 3, 2, brush.cells);
    return Scale(colour, 1 + mottle * m + 0.035f * b);
}

Rgb Gilt(const Noise& n, Rgb leaf, float along, float across, int alongPeriod, float wear) {
    const Lattice slow = MakeLattice(70, alongPeriod), grain = MakeLattice(6, alongPeriod);
    const Lattice rubs = MakeLattice(15, alongPeriod);
    const float tone = n.Fbm(along * slow.perPixel, across / 70.0f + 31, 3, slow.cells);
    const float leafEdge = n.At(along * grain.perPixel, across / 6.0f + 5, grain.cells);
    Rgb c = Scale(leaf, 1 + 0.12f * tone + 0.04f * leafEdge);
    const float rub = n.Fbm(along * rubs.perPixel, across / 15.0f + 77, 3, rubs.cells);
    // Wear lowers the threshold: with wear 0 the clay starts to show only where rub exceeds 0.95,
    // with 0.75 from 0.2; at most 80% clay colour replaces the leaf.
    const float show = SmoothStep(0.2f, 0.4f, rub + wear - 0.75f);
    return Mix(c, Hex(0x6e2c1c), show * 0.8f);
}

Finish GiltFinish() { return {0.75f, 36.0f, 1.0f}; }
// Gloss 0 gives {0.08, 10, 0} and gloss 1 gives {0.58, 60, 0}.
Finish WoodFinish(float gloss) { return {0.08f + 0.5f * gloss, 10.0f + 50.0f * gloss, 0.0f}; }

}  // namespace art
