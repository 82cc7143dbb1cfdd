/*
 * Reads the fixed labyrinth plan to answer, for a gallery of n photographs, its bounds, its built
 * wall pieces, each photograph's place and side, the start and whether a wall hides a picture.
 * Every function walks LabyPlan from row 0 in order and stops once the photographs counted reach
 * what it needs, so a labyrinth for n is always a prefix of the plan. Plan cell lines are doubled
 * by unit into world units, and plan z is multiplied by the direction sign. LabyBuiltPieces gives
 * the pieces that LabyRaysClear tests.
 */
#include "gallery/labyrinth_plan.h"

#include <algorithm>
#include <cmath>

namespace gallery {

const std::array<LabyRow, kLabyRows> LabyPlan = {{
    {1, 0, -1, -1, -1, 0, 2, 0, 0},   {1, 1, -1, 0, 0, 0, 3, 0, 0},     {1, 2, -1, 1, -1, -1, 4, 0, 0},
    {1, 1, 1, 1, -1, 0, 1, 0, 0},     {1, 0, 0, 1, 0, 0, 3, 0, 4},      {1, 1, 0, 0, 0, 1, 2, 0, 0},
    {1, 1, 0, 1, 1, 1, 3, 0, 0},      {1, 0, 1, 1, 0, 1, 1, 0, 6},      {1, 1, 1, 2, 0, 0, 4, 0, 0},
    {1, 2, 2, 2, 0, 2, 1, 0, 0},      {1, 0, 1, 2, 1, 1, 3, 0, 8},      {-1, 1, 1, 2, 2, 2, 3, 0, 0},
    {-1, 0, 1, 1, 1, 2, 2, 0, 10},    {-1, 1, 0, 1, 1, 1, 4, 1, 0},     {-1, 2, -1, 1, 2, 2, 3, 0, 0},
    {-1, 0, 0, 0, 1, 2, 2, 0, 12},    {-1, 1, -1, -1, 1, 2, 2, 0, 0},   {-1, 0, -1, 0, 1, 1, 4, 0, 14},
    {-1, 1, 0, 0, 0, 1, 1, 1, 0},     {-1, 1, -1, 0, 0, 0, 4, 1, 0},    {-1, 0, -1, -1, 0, 1, 2, 0, 16},
    {-1, 1, -2, -1, 1, 1, 3, 0, 0},   {-1, 2, -2, -2, -1, 1, 2, 0, 0},  {-1, 0, -2, -1, 0, 0, 4, 0, 18},
    {-1, 1, -1, -1, -1, 0, 1, 1, 0},  {-1, 0, -2, -1, -1, -1, 4, 0, 20}, {-1, 1, -2, -2, -2, -1, 2, 0, 0},
    {1, 2, -2, 0, -2, -2, 4, 0, 0},   {1, 0, -1, -1, -2, -1, 1, 0, 22}, {1, 2, -1, 1, -1, -1, 3, 1, 0},
    {1, 0, 0, 0, -2, -1, 1, 0, 24},   {1, 2, 0, 2, -2, -2, 4, 0, 0},    {1, 0, 1, 1, -2, -1, 1, 0, 26},
    {1, 1, 2, 2, -2, -1, 1, 0, 0},    {1, 0, 1, 2, -1, -1, 3, 0, 28},   {1, 1, 1, 1, -1, 0, 2, 1, 0},
    {1, 1, 1, 2, 0, 0, 3, 1, 0},      {1, 0, 2, 2, -1, 0, 1, 0, 30},
}};

namespace {

// Kinds 1 and 2 run along z; every other kind runs along x.
bool AlongZ(const LabyRow& r) { return r.kind == 1 || r.kind == 2; }

// The low end of a piece along z in plan units, after the mirroring.
int ZLow(const LabyRow& r, int dirSign) { return dirSign > 0 ? r.z0 : r.z1 * dirSign; }

}  // namespace

LabyLayout LabyrinthLayout(int n, int dirSign, float unit) {
    // The box starts at the origin and grows with every row up to the one where the count reaches
    // n, rows without photographs included; only rows with photographs and no back count as
    // pieces.
    int minX = 0, maxX = 0, minZ = 0, maxZ = 0, count = 0, pieces = 0;
    for (const LabyRow& r : LabyPlan) {
        if (r.picts > 0) {
            count += r.picts;
            if (r.back == 0) ++pieces;
        }
        minX = std::min({minX, int(r.x0), int(r.x1)});
        maxX = std::max({maxX, int(r.x0), int(r.x1)});
        minZ = std::min({minZ, r.z0 * dirSign, r.z1 * dirSign});
        maxZ = std::max({maxZ, r.z0 * dirSign, r.z1 * dirSign});
        // Breaking after the update keeps the row that reaches n inside the box.
        if (count >= n) break;
    }
    const float c = 2 * unit;
    return {{minX * c, maxX * c, minZ * c, maxZ * c}, pieces + 2};
}

// For n of zero or less row 0 answers at once, so that answer cannot be told from the 0 of none.
int LabyExitRow(int n) {
    for (int r = 0; r < kLabyRows; ++r)
        if (LabyPlan[size_t(r)].exit >= n) return r;
    return 0;
}

std::vector<LabyPiece> LabyBuiltPieces(int n, int wallCount, int dirSign, float unit) {
    const float c = 2 * unit;
    std::vector<LabyPiece> pieces;
    int count = 0;
    for (int i = 0; i < kLabyRows; ++i) {
        const LabyRow& r = LabyPlan[size_t(i)];
        // A row without photographs closes the labyrinth once n photographs are counted and its
        // exit reaches n; other rows without photographs are skipped, except row 0.
        const bool closing = r.picts == 0 && count >= n && r.exit >= n;
        if (i > 0 && r.picts == 0 && !closing) continue;
        count += r.picts;
        // Back faces get no quad, and wallCount caps how many pieces are kept.
        if (r.back == 0 && int(pieces.size()) < wallCount) {
            LabyPiece p;
            p.row = i;
            p.alongZ = AlongZ(r);
            if (p.alongZ) {
                p.at = r.x0 * c;
                p.a0 = ZLow(r, dirSign) * c;
                p.a1 = p.a0 + (r.z1 - r.z0) * c;
            } else {
                p.at = r.z0 * dirSign * c;
                p.a0 = r.x0 * c;
                p.a1 = p.a0 + (r.x1 - r.x0) * c;
            }
            pieces.push_back(p);
        }
        // Stopping after the closing row keeps its quad; without a closing row the loop runs to
        // the plan's end.
        if (closing) break;
    }
    return pieces;
}

char LabySide(int kind, int dirSign) {
    switch (kind) {
        case 1: return 'r';
        case 2: return 'l';
        case 3: return dirSign > 0 ? 'n' : 'f';
        default: return dirSign > 0 ? 'f' : 'n';
    }
}

std::optional<LabyPlace> LabyPicturePlace(int t, int dirSign, float unit, float gap) {
    const float c = 2 * unit;
    // s counts the photographs through the current row; the first row with s of t or more holds
    // photograph t.
    int s = 0;
    for (const LabyRow& r : LabyPlan) {
        s += r.picts;
        if (r.picts == 0 || s < t) continue;
        // Only z is mirrored, so the direction sign turns the order of photographs only on pieces
        // along z.
        const bool backwards = AlongZ(r) ? r.dir * dirSign < 1 : r.dir < 1;
        // p counts from the piece's low end: on a piece of 2 with s 5, t 4 is p 1 going up and p 2
        // going down.
        const int p = backwards ? s - t + 1 : r.picts + t - s;
        // The middle of the p-th cell: p 2 with unit 1 lies at 3.
        const float along = (float(p - 1) + 0.5f) * c;
        LabyPlace place;
        place.side = LabySide(r.kind, dirSign);
        if (AlongZ(r)) {
            place.z = ZLow(r, dirSign) * c + along;
            // The picture stands off the wall line by gap, toward -x on kind 1 and toward +x on
            // kind 2.
            place.x = r.x0 * c + (r.kind == 1 ? -gap : gap);
        } else {
            place.x = r.x0 * c + along;
            place.z = r.z0 * dirSign * c + (place.side == 'n' ? -gap : gap);
        }
        return place;
    }
    // t lies past the plan's photographs.
    return std::nullopt;
}

LabyStart LabyrinthStart(int dirSign, float unit) {
    const LabyRow& r = LabyPlan[0];
    // zc is row 0's low z line after mirroring, as in ZLow; -(2 line + 1) unit is the negated
    // centre of that cell, so x0 0 gives -unit.
    const int zc = dirSign > 0 ? r.z0 : r.z1 * dirSign;
    return {-(2 * r.x0 + 1) * unit, -(2 * zc + 1) * unit, 270.0f};
}

bool LabyRaysClear(const std::vector<LabyPiece>& pieces, float viewX, float viewZ, bool mirror, float px,
                   float pz, float qx, float qz) {
    // Adding the translation puts the eye at the origin, so each ray is a line through it with
    // slope z / x; a ray with x 0 takes kSteep.
    const float tx = viewX, tz = mirror ? -viewZ : viewZ;
    constexpr float kSteep = 1e9f;
    struct Ray {
        float x, z, slope;
    };
    auto ray = [&](float x, float z) {
        const Ray r{x + tx, z + tz, 0};
        return Ray{r.x, r.z, r.x == 0 ? kSteep : r.z / r.x};
    };
    const Ray P = ray(px, pz), Q = ray(qx, qz);
    // The point lies on the plane's side of the eye and at least as far out, so the segment from
    // the eye reaches the plane.
    auto beyond = [](float v, float plane) { return (v < 0) == (plane < 0) && std::fabs(v) >= std::fabs(plane); };
    auto within = [](float v, float lo, float hi) { return v >= lo && v <= hi; };
    for (const LabyPiece& piece : pieces) {
        bool blocksP, blocksQ;
        if (piece.alongZ) {
            const float xw = piece.at + tx;
            auto crosses = [&](const Ray& r) {
                // At x = xw the ray's z is xw times the slope; subtracting tz turns it back into
                // the piece's coordinates.
                return beyond(r.x, xw) && within(xw * r.slope - tz, piece.a0, piece.a1);
            };
            blocksP = crosses(P);
            blocksQ = crosses(Q);
        } else {
            const float zw = piece.at + tz;
            auto crosses = [&](const Ray& r) {
                // A ray of slope 0 never meets a z plane; kSteep puts its crossing far outside any
                // extent.
                const float x = (r.slope == 0 ? kSteep : zw / r.slope) - tx;
                return beyond(r.z, zw) && within(x, piece.a0, piece.a1);
            };
            blocksP = crosses(P);
            blocksQ = crosses(Q);
        }
        // Only one piece across both rays hides them; rays blocked by different pieces still count
        // as clear.
        if (blocksP && blocksQ) return false;
    }
    return true;
}

}  // namespace gallery
