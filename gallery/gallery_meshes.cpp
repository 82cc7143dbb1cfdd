// The meshes of every style, worked in the Direct3D frame (y up) and mirrored at the end for a
// gallery in the OpenGL axes; the doors come from generation already in the gallery's axes.
#include "gallery/gallery_meshes.h"

#include <algorithm>
#include <cmath>

#include "gallery/TGallery.h"
#include "platform/random_source.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// Border band heights at the top and bottom of the walls, and the width of the Billboards walkway
// edges.
constexpr float kBorderTop = 0.08f, kBorderBottom = 0.12f, kWalkBorder = 0.12f;

// A point on the floor plan.
struct Xz {
    float x = 0, z = 0;
};

GalVertex V(float x, float y, float z, uint32_t argb, float u, float v) { return {x, y, z, argb, u, v}; }

// A vertical quad from floor point a to floor point b: 0 and 1 at the top, 2 and 3 at the
// bottom, 0 and 3 at a; u runs to uFar at b, v from 0 at the top to vBottom.
void Upright(GalBatch& b, Xz a, Xz e, float top, float bottom, uint32_t c, float uFar, float vBottom) {
    b.vertices.push_back(V(a.x, top, a.z, c, 0, 0));
    b.vertices.push_back(V(e.x, top, e.z, c, uFar, 0));
    b.vertices.push_back(V(e.x, bottom, e.z, c, uFar, vBottom));
    b.vertices.push_back(V(a.x, bottom, a.z, c, 0, vBottom));
    // Every Upright call adds one run of exactly 4 vertices. TriangleIndices splits a batch into
    // runs of equal size, so runs in one batch must not mix sizes.
    ++b.runs;
}

// A flat quad of the rooms: vertex k gets u for k = 1, 2 and v for k = 0, 1.
void Flat(GalBatch& b, const Xz (&p)[4], float y, uint32_t c, float u, float v) {
    for (int k = 0; k < 4; ++k)
        b.vertices.push_back(V(p[k].x, y, p[k].z, c, k == 1 || k == 2 ? u : 0, k <= 1 ? v : 0));
    ++b.runs;
}

// One ring strip round the vertical axis: for every segment the point of ring A, then of ring B.
struct RingPoint {
    float r, y, v;
};
void Ring(GalBatch& b, int segs, RingPoint a, RingPoint e, uint32_t c, float uScale, bool uForward) {
    // segs + 1 pairs close the ring; the last pair sits where the first does but with u at the
    // other end of its range. Each run holds 2(segs + 1) vertices.
    for (int s = 0; s <= segs; ++s) {
        const float t = float(s) / float(segs), ang = t * kTwoPi;
        // With uForward false, u falls from uScale at angle 0 down to 0 at the end of the ring.
        const float u = (uForward ? t : 1 - t) * uScale;
        b.vertices.push_back(V(a.r * std::sin(ang), a.y, a.r * std::cos(ang), c, u, a.v));
        b.vertices.push_back(V(e.r * std::sin(ang), e.y, e.r * std::cos(ang), c, u, e.v));
    }
    ++b.runs;
}

// A disc of `rings` ring strips at height y, radius r; v of ring j is j x vStep.
void Disc(GalBatch& b, int segs, int rings, float r, float y, uint32_t c, float uScale, float vStep) {
    GalBatch strip;
    for (int j = 0; j < rings; ++j)
        Ring(strip, segs, {r * float(j) / float(rings), y, vStep * float(j)},
             {r * float(j + 1) / float(rings), y, vStep * float(j + 1)}, c, uScale, false);
    // The rings are appended back to back and counted as one run, so a disc of 6 rings with 32
    // segments adds 6 × 66 = 396 vertices as a single strip.
    b.vertices.insert(b.vertices.end(), strip.vertices.begin(), strip.vertices.end());
    b.runs += 1;  // the rings join into one strip
}

Xz Lerp(Xz a, Xz b, float t) { return {a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t}; }

// The angle is measured from +z toward +x: 0° gives (0, r) and 90° gives (r, 0).
Xz OnCircle(float angleDeg, float r) {
    const float a = angleDeg * gallery::kDegToRad;
    return {r * std::sin(a), r * std::cos(a)};
}

uint32_t Shade(uint32_t argb, float f) {
    // Scales one colour channel by f; for example, 0x80 with f 0.5 gives 0x40.
    auto ch = [&](int shift) { return uint32_t(float((argb >> shift) & 0xFF) * f) << shift; };
    // The alpha byte is always forced to 0xFF.
    return 0xFF000000 | ch(16) | ch(8) | ch(0);
}

// Builds all meshes of one gallery in a single Build call. The constructor fixes the heights in
// the Direct3D frame: in OpenGL axes ceil is -FloorY, so a tower with FloorY -climb gets ceil =
// climb.
class MeshBuilder {
public:
    MeshBuilder(const TGallery& g, bool borders, const GalMeshLooks& looks, platform::RandomSource& rng)
        : g(g), borders(borders), looks(looks), rng(rng) {
        const bool gl = g.GetAxes() == gallery::Axes::OpenGL;
        ceil = gl ? -g.FloorY : g.CeilY;
        floor = gl ? -g.CeilY : g.FloorY;
        // With borders on, the walls stop short of the ceiling and floor, leaving room for the
        // border bands.
        wallTop = borders ? ceil - kBorderTop : ceil;
        wallBottom = borders ? floor + kBorderBottom : floor;
        // Index 0 is the ceiling, 1 the walls and 2 the floor, matching surfaces[]. A textured
        // surface gets white in place of its plain colour.
        for (int i = 0; i < 3; ++i) colour[i] = looks.textured[size_t(i)] ? 0xFFFFFFFF : looks.colour[size_t(i)];
        borderColour = looks.bordersTextured ? 0xFFFFFFFF : looks.borderColour;
        // e is the v extent of the border texture, or 1 when borders are plain colour.
        e = looks.bordersTextured ? looks.borderV : 1;
    }

    GalMeshes Build() {
        switch (g.Style) {
        case TGallery::kRectangular:
        case TGallery::kCorridor: Rooms(); break;
        case TGallery::kRotunda: Rotunda(); break;
        case TGallery::kLabyrinth: Labyrinth(); break;
        case TGallery::kBillboards: Billboards(); break;
        default: Tower(); break;
        }
        // The heights are flipped before the doors are added, because door corners already carry
        // the gallery's axes from PlaceDoors.
        if (g.GetAxes() == gallery::Axes::OpenGL) {
            for (GalBatch* b : {&m.surfaces[0], &m.surfaces[1], &m.surfaces[2], &m.bordersA, &m.bordersB})
                for (GalVertex& v : b->vertices) v.y = -v.y;
        }
        Doors();
        return std::move(m);
    }

private:
    GalBatch& Ceiling() { return m.surfaces[0]; }
    GalBatch& Walls() { return m.surfaces[1]; }
    GalBatch& Floor() { return m.surfaces[2]; }

    // Top and bottom border strips of a straight wall from a to b.
    void WallBorders(Xz a, Xz b, float u) {
        // The top band runs from ceil to wallTop and the bottom band from wallBottom to floor;
        // with borders off both bands have zero height.
        Upright(m.bordersA, a, b, ceil, wallTop, borderColour, u, e);
        Upright(m.bordersA, a, b, wallBottom, floor, borderColour, u, e);
    }

    // Ceiling and floor over the plan's bounding box.
    void CeilingAndFloor(float u, float v) {
        const Xz ceilQuad[4] = {{g.MinX, g.MaxZ}, {g.MaxX, g.MaxZ}, {g.MaxX, g.MinZ}, {g.MinX, g.MinZ}};
        const Xz floorQuad[4] = {{g.MaxX, g.MinZ}, {g.MinX, g.MinZ}, {g.MinX, g.MaxZ}, {g.MaxX, g.MaxZ}};
        Flat(Ceiling(), ceilQuad, ceil, colour[0], u, v);
        Flat(Floor(), floorQuad, floor, colour[2], u, v);
    }

    void Rooms() {
        CeilingAndFloor(g.RepX, g.RepZ);
        struct Wall {
            Xz a, b;
            bool alongX;
        };
        // Four walls: the far (MinZ) and near (MaxZ) walls run along x and take RepX, while the -x
        // and +x walls take RepZ.
        const Wall walls[4] = {{{g.MinX, g.MinZ}, {g.MaxX, g.MinZ}, true},
                               {{g.MinX, g.MaxZ}, {g.MinX, g.MinZ}, false},
                               {{g.MaxX, g.MaxZ}, {g.MaxX, g.MinZ}, false},
                               {{g.MinX, g.MaxZ}, {g.MaxX, g.MaxZ}, true}};
        for (const Wall& w : walls) {
            Upright(Walls(), w.a, w.b, wallTop, wallBottom, colour[1], w.alongX ? g.RepX : g.RepZ, g.RepY);
            WallBorders(w.a, w.b, w.alongX ? g.BorderRepX : g.BorderRepZ);
        }
    }

    void Strips(std::initializer_list<GalBatch*> batches) {
        // kind 0 makes TriangleIndices read each run as a triangle strip, which ring and disc runs
        // of more than four vertices need.
        for (GalBatch* b : batches) b->kind = 0;
    }

    void Rotunda() {
        Strips({&Ceiling(), &Walls(), &Floor(), &m.bordersA});
        const int segs = g.SegCount;
        const float r = g.MaxZ;
        // The dome: a cap of a sphere that meets the wall top at radius r, 30 degrees from its apex.
        const float rd = r / std::sin(30 * gallery::kDegToRad);
        const float yc = ceil - rd * std::cos(30 * gallery::kDegToRad);
        auto domePoint = [&](int ring) {
            // 12 rings of 2.5° reach 30° at ring 12, where the radius is rd × 0.5 = r and the
            // height is the ceiling. Ring 0 is the apex, above the ceiling.
            const float polar = 2.5f * float(ring) * gallery::kDegToRad;
            return RingPoint{rd * std::sin(polar), yc + rd * std::cos(polar), g.RepY * float(ring) / 6};
        };
        for (int j = 0; j < 12; ++j) Ring(Ceiling(), segs, domePoint(j), domePoint(j + 1), colour[0], g.RepX, false);
        // The 12 rings join into one strip, kept as one run as in Disc.
        Ceiling().runs = 1;
        Ring(Walls(), segs, {r, wallTop, 0}, {r, wallBottom, g.RepY}, colour[1], g.RepX, false);
        Disc(Floor(), segs, 6, r, floor, colour[2], g.RepX, g.RepY / 3);
        // The borders sit 0.01 inside the wall radius, in front of it.
        const float rb = r - 0.01f, ub = g.BorderRepX * 1.5f;
        Ring(m.bordersA, segs, {rb, wallBottom, 0}, {rb, floor, e}, borderColour, ub, true);
        Ring(m.bordersA, segs, {rb, ceil, 0}, {rb, wallTop, e}, borderColour, ub, true);
    }

    void Labyrinth() {
        // The ceiling and floor repeats scale with the span of the plan's box.
        CeilingAndFloor((g.MaxX - g.MinX) * g.RepX * 0.5f, (g.MaxZ - g.MinZ) * g.RepZ * 0.5f);
        for (const gallery::LabyPiece& p : gallery::LabyBuiltPieces(g.PictCount, g.WallCount, g.DirSign, g.Unit)) {
            // A piece along z stands at x = at and runs from a0 to a1 in z; otherwise the roles of
            // x and z swap.
            const Xz a = p.alongZ ? Xz{p.at, p.a0} : Xz{p.a0, p.at};
            const Xz b = p.alongZ ? Xz{p.at, p.a1} : Xz{p.a1, p.at};
            const float length = p.a1 - p.a0;
            Upright(Walls(), a, b, wallTop, wallBottom, colour[1],
                    length * (p.alongZ ? g.RepZ : g.RepX) * 0.5f, g.RepY);
            WallBorders(a, b, length * 1.5f);
        }
    }

    void Billboards() {
        constexpr int kSteps = 24;
        const float half = g.Unit / 2, dz = 2 * g.MaxZ / kSteps;
        float in = half, out = g.MaxZ / 2;
        // Borders narrow the ceiling bands from both edges by the walkway border width.
        if (borders) in += kWalkBorder, out -= kWalkBorder;
        Strips({&Ceiling(), &Floor(), &m.bordersA});
        // 24 steps of 15° make one full wave, so the walkway's centre is at the same x at both
        // ends.
        auto centre = [&](int s) { return g.SpiralRise * std::sin(float(s) * 15 * gallery::kDegToRad); };
        auto zAt = [&](int s) { return g.MinZ + float(s) * dz; };
        // A strip along the walkway between distances d0 and d1 from its centre line (negative: -x side).
        auto strip = [&](GalBatch& b, float d0, float d1, uint32_t c, float u0, float u1, float vScale) {
            for (int s = 0; s <= kSteps; ++s) {
                const float v = float(s) * vScale;
                b.vertices.push_back(V(centre(s) + d0, floor, zAt(s), c, u0, v));
                b.vertices.push_back(V(centre(s) + d1, floor, zAt(s), c, u1, v));
            }
            ++b.runs;
        };
        // Each side is split into 6 bands from in to out, with u running on from band to band and
        // v growing with z.
        const float band = (out - in) / 6, uStep = band * g.RepX * 0.5f, vGround = dz * g.RepZ * 0.5f;
        for (float side : {1.0f, -1.0f})
            for (int j = 0; j < 6; ++j)
                strip(Ceiling(), side * (in + band * float(j)), side * (in + band * float(j + 1)), colour[0],
                      uStep * float(j), uStep * float(j + 1), vGround);
        // The end walls at MinZ and MaxZ are one Unit wide, centred on x = 0.
        for (float z : {g.MinZ, g.MaxZ})
            Upright(Walls(), {-half, z}, {half, z}, wallTop, wallBottom, colour[1], half * g.RepX, g.RepY);
        const float uEdge = half * g.RepX * 0.5f;
        strip(Floor(), 0, half, colour[2], 0, uEdge, vGround);
        strip(Floor(), 0, -half, colour[2], 0, uEdge, vGround);
        for (float side : {1.0f, -1.0f}) {
            strip(m.bordersA, side * half, side * (half + kWalkBorder), borderColour, 0, e, dz);
            strip(m.bordersA, side * out, side * (out + kWalkBorder), borderColour, 0, e, dz);
        }
        // All of bordersA, including earlier strips, gets u and v exchanged here.
        for (auto& b : m.bordersA.vertices) std::swap(b.u, b.v);  // u along z, v across
        for (float z : {g.MinZ, g.MaxZ}) {
            // Frames each end wall: two full-height side strips plus top and bottom bands between
            // them.
            Upright(m.bordersB, {-half - kWalkBorder, z}, {-half, z}, ceil, floor, borderColour, 4, e);
            Upright(m.bordersB, {half, z}, {half + kWalkBorder, z}, ceil, floor, borderColour, 4, e);
            Upright(m.bordersB, {-half, z}, {half, z}, ceil, wallTop, borderColour, 4, e);
            Upright(m.bordersB, {-half, z}, {half, z}, wallBottom, floor, borderColour, 4, e);
        }
    }

    void Tower() {
        Strips({&Ceiling(), &Walls(), &Floor(), &m.bordersA});
        const int segs = g.SegCount, bands = std::max(1, g.WallBands);
        const float r = g.MaxZ;
        Disc(Ceiling(), segs, 4, r, ceil, colour[0], g.RepX, 0.0625f * g.RepZ);
        const float bandH = (wallTop - wallBottom) / float(bands), vStep = g.RepY * 0.5f / float(bands);
        // v grows downwards from 0 at the top band, running on from band to band.
        for (int j = 0; j < bands; ++j)
            Ring(Walls(), segs, {r, wallBottom + bandH * float(j + 1), vStep * float(bands - 1 - j)},
                 {r, wallBottom + bandH * float(j), vStep * float(bands - j)}, colour[1], g.RepX, false);
        Disc(Floor(), segs, 4, r, floor, colour[2], g.RepX, 0.0625f * g.RepZ);
        Ring(m.bordersA, segs, {r, wallBottom, 0}, {r, floor, e}, borderColour, g.BorderRepX, true);
        Ring(m.bordersA, segs, {r, ceil, 0}, {r, wallTop, e}, borderColour, g.BorderRepX, true);
        Staircase();
    }

    void Staircase() {
        const int steps = g.StairSteps;
        const float h = ceil - (floor + 3);
        // Steps from the spiral part make up the rise minus 2 × ClimbPerPict - 2 × StepRise,
        // rounded and clamped to 0..steps; the remaining steps form a straight flight.
        const int spiral = std::clamp(int((h - (2 * g.ClimbPerPict - 2 * g.StepRise)) / g.StepRise + 0.5f), 0, steps);
        const float inner = g.TowerRadius - 0.75f, outer = g.TowerRadius;
        // Treads are a lighter shade and risers a darker shade of the border colour, or fixed
        // greys when the borders are textured.
        const uint32_t tread = looks.bordersTextured ? 0xFFC4C4C4 : Shade(looks.borderColour, 0.77f);
        const uint32_t riser = looks.bordersTextured ? 0xFF707070 : Shade(looks.borderColour, 0.44f);
        const float stepTurnDeg = g.StepTurn * gallery::kRadToDeg;
        // The exit door's bottom corners, in the Direct3D frame like the rest of the stairs.
        const Xz doorLeft{g.Doors[1].corners[3].x, g.Doors[1].corners[3].z};
        const Xz doorRight{g.Doors[1].corners[2].x, g.Doors[1].corners[2].z};
        // The spiral starts at 247.5° and each step turns back by StepTurn; the straight flight
        // starts where the spiral ends.
        const float endAngle = 247.5f - stepTurnDeg * float(spiral);
        const Xz flightIn = OnCircle(endAngle, inner), flightOut = OnCircle(endAngle, outer);
        // The straight steps reach t = 1.02, a little past the door's bottom edge. For example, 20
        // steps with 16 in the spiral give advance 0.255, and the last step ends at 4 × 0.255 =
        // 1.02.
        const float advance = steps > spiral ? 1.02f / float(steps - spiral) : 0;
        for (int i = 0; i < steps; ++i) {
            Xz in0, out0, in1, out1;  // leading edge (the riser) and trailing edge of the tread
            if (i < spiral) {
                const float a0 = 247.5f - stepTurnDeg * float(i), a1 = a0 - stepTurnDeg;
                in0 = OnCircle(a0, inner), out0 = OnCircle(a0, outer);
                in1 = OnCircle(a1, inner), out1 = OnCircle(a1, outer);
            } else {
                const float t0 = advance * float(i - spiral), t1 = t0 + advance;
                in0 = Lerp(flightIn, doorLeft, t0), out0 = Lerp(flightOut, doorRight, t0);
                in1 = Lerp(flightIn, doorLeft, t1), out1 = Lerp(flightOut, doorRight, t1);
            }
            // Step i is the block from floor + i × StepRise up to floor + (i + 1) × StepRise.
            const float top = floor + g.StepRise * float(i + 1), bottom = top - g.StepRise;
            // Each step draws its own u offset and width from rng, so neighbouring steps show
            // different parts of the border texture.
            const float u0 = float(rng.Random(80)) * 0.01f;
            const float u1 = u0 + float(rng.Random(4)) + 4;
            const float v0 = -0.9f * e, v1 = 0.9f * e;
            const Xz midLead = Lerp(in0, out0, 0.5f), midTrail = Lerp(in1, out1, 0.5f);
            const float um = (u0 + u1) / 2;
            // Points a and b sit at height ya with v0, and c and d at height yb with v1; each call
            // is one 4-vertex run.
            auto quad = [&](Xz a, Xz b, float ya, float yb, Xz c, Xz d, uint32_t col, float ua, float ub) {
                m.bordersB.vertices.push_back(V(a.x, ya, a.z, col, ua, v0));
                m.bordersB.vertices.push_back(V(b.x, ya, b.z, col, ub, v0));
                m.bordersB.vertices.push_back(V(c.x, yb, c.z, col, ub, v1));
                m.bordersB.vertices.push_back(V(d.x, yb, d.z, col, ua, v1));
                ++m.bordersB.runs;
            };
            // The riser is two vertical quads split at the middle of the leading edge, and the
            // tread is two flat quads at the top; um divides u between the halves.
            quad(in0, midLead, top, bottom, midLead, in0, riser, u0, um);
            quad(midLead, out0, top, bottom, out0, midLead, riser, um, u1);
            quad(in0, midLead, top, top, midTrail, in1, tread, u0, um);
            quad(midLead, out0, top, top, out1, midTrail, tread, um, u1);
        }
    }

    void Doors() {
        const uint32_t c = looks.doorsTextured ? 0xFFFFFFFF : 0xFF000000;
        // kind 1 has TriangleIndices draw each 4-vertex run as two triangles.
        m.doors.kind = 1;
        for (const GalDoor& d : g.Doors) {
            for (int k = 0; k < 4; ++k) {
                const Vec3& p = d.corners[size_t(k)];
                // u spans 0 to 1 across a door and v spans 0 to 2 from top to bottom.
                m.doors.vertices.push_back(V(p.x, p.y, p.z, c, k == 1 || k == 2 ? 1 : 0, k >= 2 ? 2 : 0));
            }
            ++m.doors.runs;
        }
        for (size_t i = 0; i < g.DoorBorders.size(); ++i) {
            const auto& q = g.DoorBorders[i];
            // PlaceDoors stores three strips per door: left, right, then top, so every third strip
            // is a top strip.
            const bool topStrip = i % 3 == 2;
            for (int k = 0; k < 4; ++k) {
                const Vec3& p = q[size_t(k)];
                // Side strips: u 0..4 down their length, v across; the top strip: u 0..2 along, v e..0.
                const float u = topStrip ? (k == 1 || k == 2 ? 2.0f : 0.0f) : (k >= 2 ? 4.0f : 0.0f);
                const float v = topStrip ? (k <= 1 ? e : 0) : (k == 1 || k == 2 ? e : 0);
                m.doorBorders.vertices.push_back(V(p.x, p.y, p.z, borderColour, u, v));
            }
            ++m.doorBorders.runs;
        }
    }

    const TGallery& g;
    bool borders;
    const GalMeshLooks& looks;
    platform::RandomSource& rng;
    float ceil = 0, floor = 0, wallTop = 0, wallBottom = 0;
    uint32_t colour[3] = {};
    uint32_t borderColour = 0;
    float e = 1;
    GalMeshes m;
};

}  // namespace

uint32_t OpaqueArgb(uint32_t colorRef) {
    // Swaps the low and third bytes into ARGB order and sets alpha; for example, 0x00123456
    // becomes 0xFF563412.
    return 0xFF000000 | ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

std::vector<uint16_t> GalBatch::TriangleIndices() const {
    std::vector<uint16_t> idx;
    if (runs <= 0 || vertices.empty()) return idx;
    // Every run is taken to hold per vertices; a strip run of 6 gives 4 triangles, or 12 indices.
    const int per = int(vertices.size()) / runs;
    for (int r = 0; r < runs; ++r) {
        const int base = r * per;
        if (kind == 1) {
            for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(uint16_t(base + k));
        } else {
            // A strip run of per vertices gives per - 2 triangles, each made of three consecutive
            // vertices.
            for (int k = 0; k + 2 < per; ++k)
                for (int j : {0, 1, 2}) idx.push_back(uint16_t(base + k + j));
        }
    }
    return idx;
}

GalMeshes BuildGalleryMeshes(const TGallery& g, bool borders, const GalMeshLooks& looks,
                             platform::RandomSource& rng) {
    return MeshBuilder(g, borders, looks, rng).Build();
}
