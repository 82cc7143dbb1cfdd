// The two doors of a gallery and the border strips around them, from the plan's bounds.
#include <cmath>

#include "core/TAlbum.h"
#include "gallery/TGallery.h"

namespace {

constexpr float kDoorHalf = 0.75f;
constexpr float kBorder = 0.08f;
constexpr float kTwoPi = 6.2831855f;

// A door's place: the point of its wall (or frame) plane at the door's centre, the plane's
// normal towards the viewer, and its heights in the Direct3D frame.
struct DoorSpot {
    char side = 'n';
    float cx = 0, cz = 0;
    float nx = 0, nz = 0;
    float bottom = 0, top = 0;
};

DoorSpot WallSpot(char side, float cx, float cz) {
    DoorSpot s;
    s.side = side;
    s.cx = cx;
    s.cz = cz;
    switch (side) {
    case 'l': s.nx = 1; break;
    case 'r': s.nx = -1; break;
    case 'f': s.nz = 1; break;
    default: s.nz = -1; break;
    }
    return s;
}

// A door on the round wall of radius r at angle phi (from +z towards +x), its chord of half
// width `half` on the circle.
DoorSpot RoundSpot(float phi, float r, float half) {
    const float theta = std::asin(half / r);
    DoorSpot s;
    s.side = 'c';
    s.cx = std::sin(phi) * r * std::cos(theta);
    s.cz = std::cos(phi) * r * std::cos(theta);
    s.nx = -std::sin(phi);
    s.nz = -std::cos(phi);
    return s;
}

}  // namespace

void TGallery::PlaceDoors() {
    const bool borders = m_album->Opts.ShowBorders();
    const bool gl = GetAxes() == gallery::Axes::OpenGL;
    // Worked in the Direct3D frame; the OpenGL axes mirror every height at the end.
    const float ceil = gl ? -FloorY : CeilY, floor = gl ? -CeilY : FloorY;
    DoorSpot spots[2];
    float doorOffset = 0, frameOffset = 0;
    switch (Style) {
    case kRectangular: {
        const DoorSpot side = WallSpot('l', MinX, MinZ + 2), end = WallSpot('f', MinX + 2, MinZ);
        spots[0] = DirSign > 0 ? side : end;
        spots[1] = DirSign > 0 ? end : side;
        doorOffset = frameOffset = gl ? DoorGap : 0;
        break;
    }
    case kCorridor:
        spots[0] = WallSpot('f', 0, MinZ);
        spots[1] = WallSpot('n', 0, MaxZ);
        doorOffset = frameOffset = gl ? DoorGap : 0;
        break;
    case kBillboards:
        spots[0] = WallSpot('f', 0, MinZ + 0.01f);
        spots[1] = WallSpot('n', 0, MaxZ - 0.01f);
        break;
    case kLabyrinth: {
        const float c = 2 * Unit;
        const int rows[2] = {0, gallery::LabyExitRow(PictCount)};
        for (int i = 0; i < 2; ++i) {
            const gallery::LabyRow& r = gallery::LabyPlan[size_t(rows[i])];
            const int zc = DirSign > 0 ? r.z0 : r.z1 * DirSign;
            const char side = gallery::LabySide(r.kind, DirSign);
            spots[i] = r.kind <= 2 ? WallSpot(side, r.x0 * c, float(2 * zc + 1) * Unit)
                                   : WallSpot(side, float(2 * r.x0 + 1) * Unit, zc * c);
        }
        frameOffset = DoorGap;
        doorOffset = borders ? 2 * DoorGap : DoorGap;
        break;
    }
    default: {  // the round rooms
        const float r = MaxZ - 0.02f;
        const int n = PictCount;
        float exitAngle;
        if (Style == kRotunda) {
            exitAngle = DirSign > 0 ? float(n + 1) * kTwoPi / float(n + 2) : kTwoPi / float(n + 2);
        } else {
            // A quarter turn on from the last picture, as the pictures and the stairs turn in both engines.
            const int m = n % 4 + 1 == 4 ? 0 : n % 4 + 1;
            exitAngle = kTwoPi - float(m) * gallery::kPi / 2;
        }
        const float half = kDoorHalf + (borders ? kBorder : 0);
        spots[0] = RoundSpot(0, r, half);
        spots[1] = RoundSpot(exitAngle, r, half);
        doorOffset = borders ? 0.01f : 0;
        break;
    }
    }
    for (int i = 0; i < 2; ++i) {
        DoorSpot& s = spots[i];
        if (Style == kTower) {
            s.bottom = i == 0 ? floor : ceil - 3;
            s.top = i == 0 ? floor + 2.5f : ceil - 0.5f;
        } else {
            s.bottom = floor;
            s.top = ceil - 0.5f;
        }
        // along: across the door, left to right as seen from inside; off: towards the viewer.
        auto at = [&](float along, float off, float y) {
            return Vec3{s.cx + off * s.nx - along * s.nz, gl ? -y : y, s.cz + off * s.nz + along * s.nx};
        };
        const float h = kDoorHalf, w = kDoorHalf + kBorder, above = s.top + kBorder;
        Doors[size_t(i)].side = s.side;
        Doors[size_t(i)].corners = {at(-h, doorOffset, s.top), at(h, doorOffset, s.top),
                                    at(h, doorOffset, s.bottom), at(-h, doorOffset, s.bottom)};
        auto strip = [&](float a0, float a1, float y0, float y1) {
            return std::array<Vec3, 4>{at(a0, frameOffset, y1), at(a1, frameOffset, y1), at(a1, frameOffset, y0),
                                       at(a0, frameOffset, y0)};
        };
        DoorBorders[size_t(3 * i)] = strip(-w, -h, s.bottom, above);
        DoorBorders[size_t(3 * i + 1)] = strip(h, w, s.bottom, above);
        DoorBorders[size_t(3 * i + 2)] = strip(-w, w, s.top, above);
    }
}
