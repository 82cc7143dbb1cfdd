/*
 * Paints a numbered decorative border strip as an image whose height is one eighth of its width.
 * BorderPainter fills a Surface pixel by pixel with a height, a colour and a finish, and then
 * shades the whole strip with a single Light. Numbers 2, 3, 6, 7 and 9 are moulded: their
 * cross-section profile is evaluated by EvalProfile. Number 1 has its own painter, as do 4 and 5,
 * and every other number falls to Stencil. Patterns are laid out in a design space 128 units tall
 * that m_k scales to pixels, so a design keeps its proportions at any width. The noise is seeded
 * from the number, so the same number and width always give the same texture.
 */
#include "tools/lib/art_borders.h"

#include <cmath>

#include "tools/lib/art_moulding.h"

namespace art {
namespace {

constexpr float kPi = 3.14159265f;

// Bands that are mouldings: the cross-section runs from the top of the strip down.
Profile MouldedDesc(int number) {
    switch (number) {
    case 2: {  // polished white marble: bead, broad band, cyma
        Material marble{MatKind::Marble, {}};
        marble.marble = {Hex(0xeeebe6), Hex(0x7d7f86), Hex(0xd8d6d2), 140};
        return {{{0.04f, Shape::Ramp, 10, 26, 0},
                 {0.12f, Shape::Bead, 26, 40, 0},
                 {0.05f, Shape::Flat, 24, 24, 0},
                 {0.55f, Shape::Flat, 28, 28, 0},
                 {0.04f, Shape::Ramp, 28, 22, 0},
                 {0.16f, Shape::Ogee, 22, 36, 0},
                 {0.04f, Shape::Ramp, 36, 10, 0}},
                {marble}};
    }
    case 3:  // walnut skirting: ogee top, flat board, quarter round at the floor
        return {{{0.05f, Shape::Ramp, 4, 18, 0},
                 {0.20f, Shape::Ogee, 18, 32, 0},
                 {0.04f, Shape::Cove, 32, 26, 0},
                 {0.62f, Shape::Flat, 26, 26, 0},
                 {0.09f, Shape::Ovolo, 26, 40, 0}},
                {WoodM({Hex(0x6b4a30), Hex(0x2e1d12), 11, 1.0f, 0.35f}, 0.45f)}};
    case 6:  // gilt: bead and reel, cove, egg and dart, fillet
        return {{{0.04f, Shape::Ramp, 6, 24, 0},
                 {0.16f, Shape::Flat, 20, 36, 0, Orn::BeadReel, 40},
                 {0.06f, Shape::Flat, 20, 20, 0},
                 {0.18f, Shape::Cove, 20, 40, 0},
                 {0.40f, Shape::Flat, 22, 46, 0, Orn::EggDart, 20},
                 {0.10f, Shape::Bead, 22, 32, 0},
                 {0.06f, Shape::Ramp, 22, 4, 0}},
                {GiltM(0.45f)}};
    case 7:  // grey granite course: chamfers and a sunk joint
        return {{{0.08f, Shape::Ramp, 8, 30, 0},
                 {0.38f, Shape::Flat, 30, 30, 0},
                 {0.04f, Shape::Ramp, 30, 18, 0},
                 {0.04f, Shape::Ramp, 18, 30, 0},
                 {0.38f, Shape::Flat, 30, 30, 0},
                 {0.08f, Shape::Ramp, 30, 8, 0}},
                {{MatKind::Granite, Hex(0x8e8c8a)}}};
    // This branch also catches any number that is not listed, although Render only uses the
    // profile for 2, 3, 6, 7 and 9.
    default:  // 9, cream plaster cornice with dentils
        return {{{0.16f, Shape::Ogee, 44, 20, 0},
                 {0.05f, Shape::Flat, 18, 18, 0},
                 {0.36f, Shape::Flat, 12, 34, 0, Orn::Dentils, 40},
                 {0.05f, Shape::Flat, 12, 12, 0},
                 {0.26f, Shape::Flat, 22, 22, 0},
                 {0.12f, Shape::Bead, 22, 34, 0}},
                {{MatKind::Plaster, Hex(0xe9e0cc)}}};
    }
}

class BorderPainter {
public:
    // The strip height is width / 8, and m_k turns 128 design units into that height. A width of
    // 1024 gives a height of 128 and m_k = 1; a width of 512 gives a height of 64 and m_k = 0.5.
    BorderPainter(int number, int width)
        : m_number(number), m_noise(3000u + uint32_t(number)), m_w(width), m_h(width / 8),
          m_k(float(m_h) / 128.0f), m_s(m_w, m_h, true, false) {}

    QImage Render() {
        const bool moulded = m_number == 2 || m_number == 3 || m_number == 6 || m_number == 7 || m_number == 9;
        const Profile desc = MouldedDesc(m_number);
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                if (moulded) {
                    const Px p = EvalProfile(desc, m_noise, float(x), float(y), float(m_h), m_w);
                    Set(x, y, p.height, p.albedo, p.finish);
                    continue;
                }
                switch (m_number) {
                case 1: GreekKey(x, y); break;
                case 4: Bricks(x, y); break;
                case 5: Mosaic(x, y); break;
                default: Stencil(x, y); break;
                }
            }
        // One light is used for every style: ambient 0.45 and a cavity radius of 5.
        Light light;
        light.ambient = 0.45f;
        light.cavityRadius = 5;
        return m_s.Shade(light);
    }

private:
    void Set(int x, int y, float h, Rgb c, Finish f) {
        m_s.H(x, y) = h;
        m_s.Albedo(x, y) = c;
        m_s.Fin(x, y) = f;
    }

    // Gilt fillets top and bottom with a raised gilt key between them on a red ground.
    void GreekKey(int x, int y) {
        // One 6×6 key cell; '#' marks the raised gilt line.
        static const char* kUnit[6] = {"#####.", "#...#.", "#.#.#.", "#.###.", "#.....", "######"};
        const float fy = float(y) / m_k;
        const Rgb gilt = Gilt(m_noise, Hex(0xc99a48), float(x), fy, m_w, 0.2f);
        // The fillets take design rows 0..12 and 116..128. t runs 0..1 across a fillet, so the
        // height 6 + 6·sqrt(1 − (2t − 1)²) is a half-round: 6 units at its edges and 12 at its
        // middle.
        if (fy < 12 || fy >= 116) {
            const float t = fy < 12 ? fy / 12 : (fy - 116) / 12;
            Set(x, y, (6 + 6 * std::sqrt(std::max(0.0f, 1 - (2 * t - 1) * (2 * t - 1)))) * m_k, gilt, GiltFinish());
            return;
        }
        const Rgb ground = Paint(m_noise, Hex(0x6a1c18), float(x), fy, m_w, 0.06f, 1);
        // The key fills rows 22..106, and plain ground lies between it and the fillets.
        const float top = 22, size = 84;
        if (fy < top || fy >= top + size) {
            Set(x, y, 0, ground, {0.05f, 8, 0});
            return;
        }
        // A cell is width/72 pixels wide, expressed in design units. At width 1024 and m_k 1 that
        // is about 14.2 units, so 72 cells make 12 repeats of the 6-cell unit; rows are 84/6 = 14
        // units tall.
        const float cell = float(m_w) / 72.0f / m_k;  // 12 repeats of 6 cells
        const float cx = float(x) / m_k / cell, cy = (fy - top) / (size / 6);
        const int col = int(cx) % 6, row = std::min(5, int(cy));
        // Columns wrap modulo 6, so a line continues into the next repeat. Rows outside 0..5 count
        // as ground.
        auto on = [&](int c, int r) { return r >= 0 && r < 6 && kUnit[r][(c % 6 + 6) % 6] == '#'; };
        if (!on(col, row)) {
            Set(x, y, 0, ground, {0.05f, 8, 0});
            return;
        }
        // Round the line's edges where it meets the ground.
        const float fx = cx - std::floor(cx), fyc = cy - float(row);
        float edge = 1;
        if (!on(col - 1, row)) edge = std::min(edge, fx);
        if (!on(col + 1, row)) edge = std::min(edge, 1 - fx);
        if (!on(col, row - 1)) edge = std::min(edge, fyc);
        if (!on(col, row + 1)) edge = std::min(edge, 1 - fyc);
        Set(x, y, 8 * SmoothStep(0.0f, 0.25f, edge) * m_k, gilt, GiltFinish());
    }

    void Bricks(int x, int y) {
        const float fx = float(x) / m_k, fy = float(y) / m_k;
        // There are three courses of 128/3 ≈ 42.7 units and ten bricks per row, since each is a
        // tenth of the width. Odd rows are shifted half a brick, and the modulo keeps the shifted
        // last brick's index in 0..9.
        const float course = 128.0f / 3, length = float(m_w) / m_k / 10, mortar = 5;
        const int row = int(fy / course);
        const float shift = row % 2 ? length / 2 : 0;
        const float bx = fx + shift;
        const int brick = int(std::floor(bx / length)) % 10;
        const float ex = std::min(bx - std::floor(bx / length) * length, length - (bx - std::floor(bx / length) * length));
        const float ey = std::min(fy - float(row) * course, float(row + 1) * course - fy);
        const float edge = std::min(ex, ey);
        const Lattice l = MakeLattice(3, m_w);
        const float grit = m_noise.At(float(x) * l.perPixel, fy / 3, l.cells);
        // Pixels within 2.5 units of a joint are mortar: low, grey and grainy.
        if (edge < mortar / 2) {
            Set(x, y, (1 + 0.5f * grit) * m_k, Scale(Hex(0xb8b0a0), 1 + 0.08f * grit), {0.02f, 4, 0});
            return;
        }
        // Tone and scorching are hashed from the brick and its row, so every pixel of a brick
        // shares them. A burn above 0.8 mixes it halfway to dark brown.
        const float tone = Hash01(brick, row), burn = Hash01(brick, row, 5);
        Rgb c = Mix(Hex(0xa4482e), Hex(0x7b3020), tone);
        c = Mix(c, Hex(0x4a2a22), burn > 0.8f ? 0.5f : 0.0f);
        const Lattice b = MakeLattice(40, m_w);
        c = Scale(c, 1 + 0.1f * m_noise.Fbm(float(x) * b.perPixel, fy / 40 + float(row), 3, b.cells) + 0.08f * grit);
        // The brick face rises from the mortar to 8 units over 3 units, plus a little grit.
        const float h = 8 * SmoothStep(mortar / 2, mortar / 2 + 3, edge) + 0.8f * grit;
        Set(x, y, h * m_k, c, {0.05f, 8, 0});
    }

    // Small glass and stone tesserae: a blue wave on white between gold and terracotta rows.
    void Mosaic(int x, int y) {
        // A tile is width/96 pixels, so there are 96 tiles across and (width/8)/(width/96) = 12
        // rows. The colour comes from the tile centre: rows 0 and 11 (v ≈ 0.04 and 0.96) are gold,
        // rows 1 and 10 (v = 0.125 and 0.875) are terracotta, and the rest hold the wave.
        const float tile = float(m_w) / 96.0f;
        const int cols = int(float(x) / tile), rows = int(float(y) / tile);
        const float tx = float(x) / tile - float(cols), ty = float(y) / tile - float(rows);
        const float gap = 0.1f;
        const float cx = (float(cols) + 0.5f) * tile, cy = (float(rows) + 0.5f) * tile;
        const float u = cx / float(m_w), v = cy / float(m_h);
        Rgb c;
        if (v < 0.11f || v > 0.89f) {
            c = Hex(0xd4a53c);
        } else if (v < 0.2f || v > 0.8f) {
            c = Hex(0xa5533a);
        } else {
            // The wave runs 8 periods across the strip with a faster harmonic on top. Tiles whose
            // centre lies within 0.045 of it take a lighter blue as a crest line.
            const float wave = 0.52f + 0.2f * std::sin(u * 2 * kPi * 8) + 0.06f * std::sin(u * 4 * kPi * 8 + 1);
            c = v > wave ? Hex(0x1f4f8a) : Hex(0xefe9dc);
            if (std::fabs(v - wave) < 0.045f)
                c = Hex(0x2f7fa8);
        }
        // The brightness factor is hashed per tile, so each tessera is evenly lit but differs from
        // its neighbours.
        c = Scale(c, 0.85f + 0.3f * Hash01(cols, rows));
        // Grout fills only the left and top tenth of each tile; the next tile's grout closes its
        // right and bottom sides.
        if (tx < gap || ty < gap) {
            Set(x, y, 0, Hex(0x9a9384), {0.02f, 4, 0});
            return;
        }
        // Each tessera sits at its own slight tilt, so the band glitters unevenly.
        const float tiltX = (Hash01(cols, rows, 1) - 0.5f) * 1.2f, tiltY = (Hash01(cols, rows, 2) - 0.5f) * 1.2f;
        Set(x, y, 4 * m_k + tiltX * (tx - 0.5f) * tile * 0.5f + tiltY * (ty - 0.5f) * tile * 0.5f, c, {0.5f, 40, 0});
        (void)cx;
    }

    // A terracotta plaster frieze with a stencilled vine: stem, leaves and ochre flowers.
    void Stencil(int x, int y) {
        const float fx = float(x) / m_k, fy = float(y) / m_k;
        const float w = float(m_w) / m_k;
        const int period = m_w;
        Rgb c = Paint(m_noise, Hex(0xc27a4e), float(x), fy, period, 0.08f, 2);
        const Lattice l = MakeLattice(4, period);
        const float h = 0.6f * m_noise.At(float(x) * l.perPixel, fy / 4, l.cells);
        const Rgb ink = Hex(0x5e2418), leaf = Hex(0x55653a), flower = Hex(0xe0b14a);
        // Ink bands run across rows 0..10 and 118..128, with thin lines at 14..17 and 111..114.
        if (fy < 10 || fy > 118 || (fy > 14 && fy < 17) || (fy > 111 && fy < 114)) {
            c = Mix(c, ink, 0.85f);
        } else {
            // The stem makes six waves across the strip around row 64, 22 units high. Dividing by
            // sqrt(1 + slope²) turns the vertical gap into roughly the distance across the stem,
            // so its 2.2-unit half-width holds on the steep parts too.
            const float pitch = w / 6;
            const float phase = 2 * kPi * fx / pitch;
            const float stemY = 64 + 22 * std::sin(phase);
            const float slope = 22 * 2 * kPi / pitch * std::cos(phase);
            const float dist = std::fabs(fy - stemY) / std::sqrt(1 + slope * slope);
            if (dist < 2.2f)
                c = Mix(c, ink, 0.9f);
            // A leaf on each side of the stem every half pitch, pointing away from it.
            for (int k = 0; k < 2; ++k) {
                // Anchors sit at odd multiples of a quarter pitch, the stem's crests and troughs:
                // with a pitch of 200 units they fall at 50 (ay = 86) and 150 (ay = 42). The k = 1
                // pass takes the anchor half a pitch further on, so a pixel sees both nearby
                // leaves.
                const float ax = (std::floor(fx / (pitch / 2)) + 0.5f) * (pitch / 2) + (k ? pitch / 2 : 0);
                const float ay = 64 + 22 * std::sin(2 * kPi * ax / pitch);
                const float dir = std::cos(2 * kPi * ax / pitch) > 0 ? -1.0f : 1.0f;
                const float lx = fx - ax, ly = (fy - ay) * dir;
                // A leaf is 26 units long, with half-width 9·sin(π·ly/26): zero at both ends and 9
                // at ly = 13. Its midline is bent by 4·sin(ly/8).
                if (ly > 0 && ly < 26) {
                    const float half = 9 * std::sin(kPi * ly / 26);
                    if (std::fabs(lx - 4 * std::sin(ly / 8)) < half)
                        c = Mix(c, leaf, 0.85f);
                }
                // Each flower sits 18 units to the right of the anchor and 26 units beyond the
                // stem in the leaf's direction. cos(5θ) gives five petals with a radius of 3.5 to
                // 8.5 units and an ink centre of 2.5.
                const float fxp = fx - ax - 18, fyp = fy - (ay - 26 * dir);
                const float r = std::hypot(fxp, fyp);
                const float petals = 6 + 2.5f * std::cos(5 * std::atan2(fyp, fxp));
                if (r < petals)
                    c = Mix(c, r < 2.5f ? ink : flower, 0.9f);
            }
        }
        // The vine is paint only: the height holds just the plaster noise, at most 0.6 units.
        Set(x, y, h * m_k, c, {0.04f, 6, 0});
    }

    int m_number;
    Noise m_noise;
    int m_w, m_h;
    float m_k;
    Surface m_s;
};

}  // namespace

// Each call builds a fresh painter, with its own noise and surface.
QImage MakeBorder(int number, int width) { return BorderPainter(number, width).Render(); }

}  // namespace art
