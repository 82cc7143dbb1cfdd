/*
 * Generates the double-door textures. A number picks a description (build, panel kind, panel rows
 * per leaf and look), and DoorPainter fills a Surface with height, colour and finish for every
 * pixel, then shades it. Layout is worked in units of a 512-wide door and scaled by m_k, so every
 * size shows the same design. Each pixel goes to PlankPixel or FramedPixel; FramedPixel sorts it
 * into meeting edge, stile, rail or panel and passes panels on to PanelPixel. All of them colour
 * through Member or Gilded, and steel doors then get Rivets added to the height.
 */
#include "tools/lib/art_doors.h"

#include <algorithm>
#include <cmath>

#include "tools/lib/art_materials.h"

namespace art {
namespace {

enum class Build { Framed, Planks, Metal };
enum class Panel { Raised, Flat, Glass, Diamond, Louvre, Coffer };
enum class LookKind { Wood, Paint, Lacquer, Metal };

// For Paint, Lacquer and Metal the colour is drawn; wood is drawn only by Wood looks and shows
// only as brightness under Paint and Lacquer, so kUnder serves the looks that are not Wood.
struct Look {
    LookKind kind;
    WoodStyle wood;
    Rgb colour;
    bool giltMoulding = false;  // the moulding round each panel is gilded
};

struct DoorDesc {
    Build build;
    Panel panel;
    int rows;  // panels per leaf in one section
    Look look;
};

const WoodStyle kLightOak{Hex(0xc9a06a), Hex(0x946634), 10, 0.9f, 0.45f};
const WoodStyle kWalnut{Hex(0x6e4b30), Hex(0x2f1d11), 12, 1.3f, 0.35f};
const WoodStyle kMahogany{Hex(0x93432a), Hex(0x4d1c10), 15, 1.3f, 0.12f};
const WoodStyle kPine{Hex(0xd2ad78), Hex(0x9a6e3e), 20, 1.8f, 0.04f};
const WoodStyle kTeak{Hex(0xa87440), Hex(0x6a4220), 12, 1.0f, 0.2f};
const WoodStyle kUnder{Hex(0xb09070), Hex(0x806040), 14, 1.0f, 0.1f};

// Numbers 1 to 11 each have a design; 12 and any other number, including 0 or a negative, fall to
// the black lacquer door with gilt mouldings.
DoorDesc Describe(int number) {
    switch (number) {
    case 1: return {Build::Framed, Panel::Raised, 2, {LookKind::Wood, kLightOak, {}}};
    case 2: return {Build::Framed, Panel::Raised, 1, {LookKind::Wood, kWalnut, {}}};
    case 3: return {Build::Framed, Panel::Flat, 2, {LookKind::Paint, kUnder, Hex(0xece8df)}};
    case 4: return {Build::Framed, Panel::Raised, 1, {LookKind::Lacquer, kUnder, Hex(0x6b1a1a)}};
    case 5: return {Build::Framed, Panel::Glass, 1, {LookKind::Paint, kUnder, Hex(0xf0ede6)}};
    case 6: return {Build::Metal, Panel::Flat, 1, {LookKind::Metal, kUnder, Hex(0x74828c)}};
    case 7: return {Build::Planks, Panel::Flat, 1, {LookKind::Wood, kPine, {}}};
    case 8: return {Build::Framed, Panel::Raised, 2, {LookKind::Paint, kUnder, Hex(0x2f5443), true}};
    case 9: return {Build::Framed, Panel::Diamond, 1, {LookKind::Wood, kMahogany, {}}};
    case 10: return {Build::Framed, Panel::Coffer, 2, {LookKind::Metal, kUnder, Hex(0x7a5a34)}};
    case 11: return {Build::Framed, Panel::Louvre, 2, {LookKind::Wood, kTeak, {}}};
    default: return {Build::Framed, Panel::Flat, 1, {LookKind::Lacquer, kUnder, Hex(0x1a1816), true}};
    }
}

struct Rect {
    float x0, y0, x1, y1;
    bool Has(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    // Distance to the nearest edge, with x1 and y1 exclusive: in {42, 24, 218, 476} the point (50,
    // 400) is 8 from the left and 75 from the bottom, so 8; outside points give a negative value.
    float Inset(float x, float y) const { return std::min(std::min(x - x0, x1 - 1 - x), std::min(y - y0, y1 - 1 - y)); }
};

class DoorPainter {
public:
    // The seed differs per door, and the 2000 offset keeps it apart from the frames' 1000 + number
    // for numbers below 1000. m_k is pixels per layout unit, so size 1024 gives 2.
    DoorPainter(int number, int size)
        : m_desc(Describe(number)), m_noise(2000u + uint32_t(number)), m_n(size), m_k(float(size) / 512.0f),
          m_s(size, size, false, true) {}

    QImage Render() {
        for (int y = 0; y < m_n; ++y)
            for (int x = 0; x < m_n; ++x) {
                // Plank doors draw everything in PlankPixel; the others run FramedPixel first
                // because Rivets only adds to the height FramedPixel has just set.
                if (m_desc.build == Build::Planks) {
                    PlankPixel(x, y);
                } else {
                    FramedPixel(x, y);
                    if (m_desc.build == Build::Metal)
                        Rivets(x, y);
                }
            }
        Light light;
        light.ambient = 0.42f;
        return m_s.Shade(light);
    }

private:
    // The material of a member whose grain runs vertically (vertical) or across.
    void Member(int x, int y, bool vertical, float seed, float height, float gloss = -1) {
        const float fx = float(x), fy = float(y);
        // Rails sit across the seam at the top and bottom of the section: keep their grain continuous.
        const float across = vertical ? fx : (fy < float(m_n) / 2 ? fy + float(m_n) : fy);
        const float along = vertical ? fy : fx;
        // Only vertical members wrap along their length, down the door; horizontal members run
        // across, which never wraps.
        const int period = vertical ? m_n : 0;
        const Look& look = m_desc.look;
        Rgb c;
        Finish f;
        switch (look.kind) {
        case LookKind::Wood:
            // Wood is sampled in layout units with a 512 period for vertical members, so the grain
            // scale and its seam match at any texture size.
            c = Wood(m_noise, look.wood, along / m_k, across / m_k, vertical ? 512 : 0, seed);
            f = WoodFinish(gloss < 0 ? 0.35f : gloss);
            break;
        case LookKind::Paint:
        case LookKind::Lacquer: {
            const Rgb grain = Wood(m_noise, look.wood, along / m_k, across / m_k, vertical ? 512 : 0, seed);
            c = Paint(m_noise, look.colour, along, across, period, 0.04f, seed);
            // Each 0.1 of the underlying wood's red channel above 0.5 brightens the coat by 1.2%,
            // and below 0.5 darkens it by the same.
            c = Scale(c, 0.94f + 0.12f * (grain.r - 0.5f));
            f = look.kind == LookKind::Lacquer ? Finish{0.55f, 50, 0} : Finish{0.12f, 16, 0};
            break;
        }
        case LookKind::Metal: {
            const Lattice l = MakeLattice(60, period);
            const float brush = m_noise.At(along * l.perPixel, across / 0.8f + seed, l.cells);
            const float tone = m_noise.Fbm(fx / 140.0f, fy * MakeLattice(140, m_n).perPixel + seed, 3, 0,
                                           MakeLattice(140, m_n).cells);
            c = Scale(look.colour, 1 + 0.06f * brush + 0.12f * tone);
            f = {0.6f, 20, 0.8f};
            break;
        }
        }
        m_s.Albedo(x, y) = c;
        m_s.Fin(x, y) = f;
        // Heights stay in layout units until here, so the relief keeps its proportions at every
        // size.
        m_s.H(x, y) = height * m_k;
    }

    void Gilded(int x, int y, float height) {
        // With wear 0 the clay under the leaf shows only where Gilt's rub noise passes 0.95.
        m_s.Albedo(x, y) = Gilt(m_noise, Hex(0xc99a48), float(x), float(y), 0, 0);
        m_s.Fin(x, y) = GiltFinish();
        m_s.H(x, y) = height * m_k;
    }

    void FramedPixel(int x, int y) {
        const float fx = float(x) / m_k, fy = float(y) / m_k;  // in 512 units
        const int leaf = fx < 256 ? 0 : 1;
        const float lx = fx - 256.0f * float(leaf);
        const float seedBase = float(leaf) * 3.7f;
        // The meeting edges of the two leaves.
        if (std::fabs(fx - 255.5f) < 2.5f) {
            Member(x, y, true, seedBase, std::fabs(fx - 255.5f) < 1 ? 0 : 14);
            m_s.Albedo(x, y) = Scale(m_s.Albedo(x, y), 0.35f);
            return;
        }
        // Stiles are 42 units at the door's outer edges and 38 at the meeting edge; on leaf 1 the
        // left stile is the meeting one, hence the swapped values.
        const float outer = leaf == 0 ? 42 : 38, inner = leaf == 0 ? 38 : 42;
        if (lx < outer || lx >= 256 - inner) {
            Member(x, y, true, seedBase + (lx < 128 ? 0.0f : 1.3f), 24);
            return;
        }
        const float top = 24, bottom = 512 - 36, mid = 22;
        const int rows = m_desc.rows;
        // Panel rows share the height left by the 24-unit top rail, the 36-unit bottom rail and
        // 22-unit middle rails: one row gives a 452-unit panel, two give 215 each, the second
        // starting at 261.
        const float span = (bottom - top - mid * float(rows - 1)) / float(rows);
        int row = -1;
        for (int r = 0; r < rows; ++r) {
            const float y0 = top + float(r) * (span + mid);
            if (fy >= y0 && fy < y0 + span)
                row = r;
        }
        // Pixels between the stiles that fall in no panel row are rails, with their grain running
        // across.
        if (row < 0) {
            Member(x, y, false, seedBase + 2.1f, 24);
            return;
        }
        const float y0 = top + float(row) * (span + mid);
        const Rect opening{outer, y0, 256 - inner, y0 + span};
        PanelPixel(x, y, lx, fy, opening, seedBase + float(row) * 0.9f + 5);
    }

    void PanelPixel(int x, int y, float lx, float fy, const Rect& o, float seed) {
        const float e = o.Inset(lx, fy);
        const float moulding = 11;
        if (e < moulding) {
            // Ovolo sticking round the opening, down from the frame to the panel.
            const float t = e / moulding;
            // A quarter-round falling from 22 beside the frame, which stands at 24, after a 2-unit
            // shadow step, down to 9 at the panel; e = 5.5 gives t = 0.5 and h ≈ 22.
            const float h = 9 + 15 * std::sqrt(std::max(0.0f, 1 - t * t)) - (t < 0.1f ? 2 : 0);
            if (m_desc.look.giltMoulding)
                Gilded(x, y, h);
            else
                Member(x, y, std::min(lx - o.x0, o.x1 - 1 - lx) < std::min(fy - o.y0, o.y1 - 1 - fy), seed + 0.3f, h);
            return;
        }
        const Rect p{o.x0 + moulding, o.y0 + moulding, o.x1 - moulding, o.y1 - moulding};
        const float pe = e - moulding;
        switch (m_desc.panel) {
        case Panel::Raised:
        case Panel::Diamond: {
            const float bevel = 26;
            // The bevel rises from 6 to 18 over 26 units, then a 2-unit groove 1.5 deep edges the
            // field; pe = 13 gives 12.
            float h = pe < bevel ? 6 + 12 * (pe / bevel) : 18 - (pe < bevel + 2 ? 1.5f : 0);
            // The rhombus has tips 12 units inside the bevel and rises to 30 extra at the centre;
            // q is 1 on its edge. For door 9, leaf 0, the field runs x 53 to 207, so ax = 39.
            if (m_desc.panel == Panel::Diamond && pe >= bevel + 6) {
                const float cx = (p.x0 + p.x1) / 2, cy = (p.y0 + p.y1) / 2;
                const float ax = (p.x1 - p.x0) / 2 - bevel - 12, ay = (p.y1 - p.y0) / 2 - bevel - 12;
                const float q = std::fabs(lx - cx) / ax + std::fabs(fy - cy) / ay;
                if (q < 1)
                    h += 30 * (1 - q);
            }
            Member(x, y, true, seed, h);
            return;
        }
        // Flat panels sit at 8, just below the moulding's inner edge at 9.
        case Panel::Flat: Member(x, y, true, seed, 8); return;
        case Panel::Glass: {
            const int cols = 2, rows = 3;
            const float bar = 9;
            const float cw = (p.x1 - p.x0) / float(cols), ch = (p.y1 - p.y0) / float(rows);
            const float gx = (lx - p.x0) / cw, gy = (fy - p.y0) / ch;
            const float dx = std::min(gx - std::floor(gx), std::ceil(gx) - gx) * cw;
            const float dy = std::min(gy - std::floor(gy), std::ceil(gy) - gy) * ch;
            const float toBar = std::min(gx < 1 || gx > cols - 1 ? dx + 100 : dx, gy < 1 || gy > rows - 1 ? dy + 100 : dy);
            const float fromEdge = std::min(toBar, pe);
            if (toBar < bar / 2) {
                const float t = toBar / (bar / 2);
                Member(x, y, dx < dy, seed + 2, 8 + 10 * std::sqrt(std::max(0.0f, 1 - t * t)));
                return;
            }
            // Glass: a dim room reflected, a soft sheen across it.
            const float sheen = SmoothStep(0.25f, 0.0f, std::fabs((lx + fy * 0.6f) / 512.0f - 0.55f - 0.08f * float(int(gx))));
            const Rgb deep = Mix(Hex(0x1d2a2e), Hex(0x3c5257), Clamp01(1 - gy / float(rows)) * 0.6f);
            m_s.Albedo(x, y) = Mix(deep, Hex(0x8fa5a8), sheen * 0.45f);
            m_s.Fin(x, y) = {1.0f, 90, 0};
            m_s.H(x, y) = (fromEdge < bar / 2 + 3 ? 5 : 3) * m_k;
            return;
        }
        case Panel::Louvre: {
            const float pitch = 20;
            // Slats 20 units apart, each sloping from 4 up to 20 across its pitch, each with its
            // own seed.
            const float f = (fy - p.y0) / pitch - std::floor((fy - p.y0) / pitch);
            Member(x, y, false, seed + std::floor((fy - p.y0) / pitch) * 0.37f, 4 + 16 * f);
            return;
        }
        case Panel::Coffer: {
            const float cx = (p.x0 + p.x1) / 2, cy = (p.y0 + p.y1) / 2;
            const float r = std::hypot(lx - cx, fy - cy) / 22;
            // Three steps inward from the moulding (6, 12 and 16 at depths 0, 14 and 28) and a
            // boss of radius 22 at the centre adding up to 14.
            float h = pe < 14 ? 6 : (pe < 28 ? 12 : 16);
            if (r < 1)
                h += 14 * std::sqrt(1 - r * r);
            Member(x, y, true, seed, h);
            return;
        }
        }
    }

    // Rows of rivets down the stiles and along the rails of a steel door.
    void Rivets(int x, int y) {
        const float fx = float(x) / m_k, fy = float(y) / m_k;
        const float pitch = 32;
        const float lines[] = {20, 236, 276, 492};
        float best = 1e9f;
        for (float cx : lines) {
            // Stile rivets sit in columns 20, 236, 276 and 492, every 32 units from 16, so 16 rows
            // repeat exactly over the 512-unit height.
            const float cy = std::round((fy - 16) / pitch) * pitch + 16;
            best = std::min(best, std::hypot(fx - cx, fy - cy));
        }
        const float rails[] = {12, 512 - 18};
        for (float cy : rails) {
            // Rail rivets lie at 12 and 494, measured round the 512 wrap, and none are placed
            // within 8 units of the meeting edge.
            const float dy = std::min(std::fabs(fy - cy), 512 - std::fabs(fy - cy));
            const float cx = std::round((fx - 8) / pitch) * pitch + 8;
            if (std::fabs(fx - 255.5f) > 8)
                best = std::min(best, std::hypot(fx - cx, dy));
        }
        const float r = 5.5f;
        // A dome of radius 5.5 adds up to 4 units to the existing height; colour and finish stay
        // those of the door.
        if (best < r)
            m_s.H(x, y) += 4 * std::sqrt(1 - (best / r) * (best / r)) * m_k;
    }

    void PlankPixel(int x, int y) {
        const float fx = float(x) / m_k, fy = float(y) / m_k;
        const float width = 64;
        const int board = int(fx / width);
        const float bx = fx - float(board) * width;
        const float edge = std::min(bx, width - bx);
        // Eight boards 64 wide; within 5 units of a joint the height drops 2.2 per unit, down to 5
        // at the joint, so bx = 2 gives 9.4.
        float h = 16 - (edge < 5 ? (5 - edge) * 2.2f : 0);
        Member(x, y, true, float(board) * 1.91f, h, 0.05f);
        const float cx = 64.0f * float(board) + 32;
        // The knot's place comes from hashes of the board number, 80 plus 300 times a hash down
        // the door, stretched 1.6 across; only boards whose third hash exceeds 0.4 get one.
        const float knot = std::hypot((fx - cx - 9 * (Hash01(board) - 0.5f) * 2) * 1.6f, fy - 80 - 300 * Hash01(board, 7));
        if (knot < 13 && Hash01(board, 3) > 0.4f) {
            m_s.Albedo(x, y) = Mix(Hex(0x5a3a1c), m_s.Albedo(x, y), SmoothStep(4, 13, knot));
            m_s.H(x, y) -= (1 - knot / 13) * 2 * m_k;
        }
        // An iron strap across each leaf with nail heads.
        const float strapTop = 208, strapBottom = 246;
        // Each leaf has its own strap, broken for 6 units either side of the meeting line; it
        // overwrites colour, finish and height, so knots beneath it vanish.
        if (fy >= strapTop && fy < strapBottom && std::fabs(fx - 255.5f) > 6) {
            const float sy = std::min(fy - strapTop, strapBottom - 1 - fy);
            const float nailPitch = 32;
            // Nails every 32 units, centred on multiples of 32, with radius 6, rising up to 4 over
            // a 22-unit strap with a 3-unit chamfer.
            const float nx = std::fmod(fx + 16, nailPitch) - nailPitch / 2, ny = fy - (strapTop + strapBottom) / 2;
            const float nail = std::sqrt(std::max(0.0f, 1 - (nx * nx + ny * ny) / 36.0f));
            const Lattice l = MakeLattice(30, 0);
            const float rust = m_noise.Fbm(fx * l.perPixel, fy / 30.0f + 9, 4);
            m_s.Albedo(x, y) = Mix(Hex(0x2b2a29), Hex(0x5a3520), SmoothStep(0.1f, 0.5f, rust));
            m_s.Fin(x, y) = {0.35f, 18, 0.6f};
            m_s.H(x, y) = (22 + std::min(sy, 3.0f) + 4 * nail) * m_k;
        }
        // Drawn last so the gap between the leaves cuts through the strap too.
        if (std::fabs(fx - 255.5f) < 1.5f) {
            m_s.H(x, y) = 0;
            m_s.Albedo(x, y) = Hex(0x140c06);
        }
    }

    DoorDesc m_desc;
    Noise m_noise;
    int m_n;
    float m_k;
    Surface m_s;
};

}  // namespace

QImage MakeDoor(int number, int size) { return DoorPainter(number, size).Render(); }

}  // namespace art
