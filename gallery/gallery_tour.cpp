// The automatic tour: the view point in front of each picture and one step of the walk per frame.
// Positions here are the eye's and the pictures' in the gallery's floor plan with heights as the
// Direct3D axes have them; the helpers below map them onto the camera of either axes.
#include <algorithm>
#include <cmath>

#include "core/TAppCore.h"
#include "gallery/TGallery.h"
#include "platform/random_source.h"

namespace {

constexpr float kAtPoint = 0.05f;    // per axis: the eye stands at its view point
constexpr float kShortWay = 179.8f;  // a turn wider than this goes round the other way
constexpr float kSettled = 0.1f;     // degrees: the heading has reached its target
constexpr float kCenterSnap = 10.0f; // View From Center turns at once when this close
constexpr float kWallMargin = 0.5f;
constexpr float kRoundPull = 0.98f;  // the exit view point stands just inside the door
constexpr int kLookAroundSteps = 16, kLookUpSteps = 8, kLongLookStep = 9;
constexpr float kLookPitch = 7.5f;
constexpr uint32_t kLookPauseMs = 100, kLongLookPauseMs = 1000;
// A timer tick that comes this much before a pause ends still takes the next step; without it a
// pause as long as the tick would often cost two ticks.
constexpr int32_t kTickSlackMs = 10;
constexpr uint32_t kExitDwellLeftMs = 100;
constexpr float kTowerEye = 0.9f;
// How far the near clipping plane keeps clear of the exit's wall on the walk out.
constexpr float kNearClearance = 0.02f;

float Normalised(float deg) {
    deg = std::fmod(deg, 360.0f);
    return deg < 0 ? deg + 360.0f : deg;
}

// The target heading taken 360 degrees nearer when it lies more than half a turn away.
float ShortWay(float target, float heading) {
    const float d = target - heading;
    if (d > kShortWay) return target - 360.0f;
    if (d < -kShortWay) return target + 360.0f;
    return target;
}

float TurnedTowards(float heading, float target, float rate) {
    return Normalised(target > heading ? heading + rate : heading - rate);
}

float Heading(float x1, float z1, float x2, float z2) {
    // The camera turns alike in both axes on the floor plan; the OpenGL rule expects mirrored depths.
    return gallery::HeadingTo(gallery::Axes::Direct3D, x1, z1, x2, z2);
}

bool Mirrored(const TGallery& g) { return g.GetAxes() == gallery::Axes::OpenGL; }

void PutEyeHeight(TGallery& g, float y) { g.Cam.ty = Mirrored(g) ? y : -y; }

// Moves the eye len along heading h, each axis stopping at the view point rather than passing it.
void StepEye(TGallery& g, float h, float len) {
    const Vec3 e = g.EyePosition();
    auto axis = [](float from, float d, float to) {
        const float at = from + d;
        return (from < to && at > to) || (from > to && at < to) ? to : at;
    };
    const float r = h * gallery::kDegToRad;
    g.PutEye(axis(e.x, -std::sin(r) * len, g.ViewPoint.x), axis(e.z, std::cos(r) * len, g.ViewPoint.z));
}

// The two stands of the walk out, on the line through the exit door's centre square to it. The
// stop is the door's centre pulled towards the room's centre; but the projection centres its view
// behind the eye (w = z + 1), so the near clipping plane reaches far to either side, and cut
// through the door's wall it leaves the frame black where the wall should be. So the stop keeps
// the plane clear of the door and, in the round rooms, of the wall beside it, and the walk first
// goes to a stand from which the plane clears the wall whichever way the eye looks, turns square
// to the door there and then walks in.
struct ExitStands {
    float approachX, approachZ, stopX, stopZ;
};

ExitStands ExitStandsOf(const TGallery& g) {
    const GalDoor& door = g.Doors[1];
    const auto& c = door.corners;  // top left, top right, bottom right, bottom left
    const bool round = g.Style == TGallery::kRotunda || g.Style == TGallery::kTower;
    const float doorX = (c[2].x + c[3].x) / 2, doorZ = (c[2].z + c[3].z) / 2;
    const bool acrossX = door.side == 'l' || door.side == 'r';
    const float pulledX = round || acrossX ? doorX * kRoundPull : doorX;
    const float pulledZ = round || !acrossX ? doorZ * kRoundPull : doorZ;
    const float ax = c[1].x - c[0].x, az = c[1].z - c[0].z;
    const float len = std::hypot(ax, az);
    const float nx = len > 0 ? az / len : 0, nz = len > 0 ? -ax / len : 0;  // into the room
    // The near plane's half width at the eye's height, from the projection in use.
    const gallery::Mat4& p = g.Projection();
    const float n = g.NearPlane;
    const float half = p[0] != 0 ? std::fabs((n * p[11] + p[15]) / p[0]) : 0;
    float stop = std::max((pulledX - doorX) * nx + (pulledZ - doorZ) * nz, n + kNearClearance);
    if (round) {
        const float inside = g.MaxZ - kNearClearance;
        const float reach = inside > half ? std::sqrt(inside * inside - half * half) : 0;
        stop = std::max(stop, std::hypot(doorX, doorZ) + n - reach);
    }
    const float approach = std::max(stop, std::hypot(n, half) + kNearClearance);
    return {doorX + nx * approach, doorZ + nz * approach, doorX + nx * stop, doorZ + nz * stop};
}

}  // namespace

Vec3 TGallery::EyePosition() const {
    // The OpenGL camera keeps the translation's depth and the eye's height with the other sign.
    return Mirrored(*this) ? Vec3{-Cam.tx, Cam.ty, Cam.tz} : Vec3{-Cam.tx, -Cam.ty, -Cam.tz};
}

void TGallery::PutEye(float x, float z) {
    Cam.tx = -x;
    Cam.tz = Mirrored(*this) ? z : -z;
}

uint32_t TGallery::TourViewTime() const {
    // View Seconds below 1 count as 1: with no view time the dwell after an arrival would never
    // begin to count, and the photo window would get no time limit.
    return std::max<uint32_t>(ViewTime, 1000);
}

void TGallery::ChooseViewPoint(int index) {
    ++m_tourEpoch;
    m_holding = false;
    StepCount = 0;
    if (!TourEndSeen) {
        TourTarget = index;
        if (index < 0 || index >= HungCount || size_t(index) >= Pictures.size()) return;
        ViewPointAtPicture(*Pictures[size_t(index)]);
    } else {
        ViewPointAtExit();
    }
    if (TourEndSeen) {
        LookMode = 'p';
    } else {
        const char option = m_core->GalOpts.LookAt();
        LookMode = option == 'f' ? 'f' : 'p';
        if (option == 'r' && m_core->Rng().Random(2) == 1) {
            const Vec3 e = EyePosition();
            const bool near = std::hypot(ViewPoint.x - e.x, ViewPoint.z - e.z) < Unit;
            LookMode = near && (Style == kRectangular || Style == kCorridor || Style == kLabyrinth) ? 'p' : 'f';
        }
    }
    DwellCount = TourViewTime();
}

void TGallery::ViewPointAtPicture(const TGalPict& pict) {
    const GalPlacement& p = pict.Place;
    ViewPoint.y = LookAt.y = p.y + p.height / 2;
    // The wall limits keep the eye off the opposite wall; the OpenGL engine never had them.
    const bool limit = !Mirrored(*this);
    const float back = Unit - DoorGap;
    const float midX = (pict.PhotoCorners[0].x + pict.PhotoCorners[1].x) / 2;
    const float midZ = (pict.PhotoCorners[0].z + pict.PhotoCorners[1].z) / 2;
    switch (p.side) {
    case 'c': {
        const float a = p.angle, s = std::sin(a), c = std::cos(a);
        const float wall = MaxZ - 2 * DoorGap;
        float d = Style == kTower ? kTowerEye * TowerRadius : (MaxZ - 0.02f) - Unit;
        if (d < 0) d = 0;
        LookAt.x = s * wall, LookAt.z = c * wall;
        ViewPoint.x = s * d, ViewPoint.z = c * d;
        ViewAngle = a;
        break;
    }
    case 's': {
        const float f = float(p.facing);
        LookAt.x = p.x, LookAt.z = p.z;
        ViewPoint.x = p.x - std::cos(p.angle) * Unit * f;
        ViewPoint.z = p.z - std::sin(p.angle) * Unit * f;
        break;
    }
    case 'l':
    case 'r': {
        LookAt.x = p.x, LookAt.z = midZ;
        ViewPoint.z = midZ;
        if (p.side == 'l') ViewPoint.x = limit ? std::min(p.x + back, MaxX - kWallMargin) : p.x + back;
        else ViewPoint.x = limit ? std::max(p.x - back, MinX + kWallMargin) : p.x - back;
        break;
    }
    case 'f':
    default: {
        LookAt.x = midX, LookAt.z = p.z;
        ViewPoint.x = midX;
        if (p.side == 'f') ViewPoint.z = limit ? std::min(p.z + back, MaxZ - kWallMargin) : p.z + back;
        else ViewPoint.z = limit ? std::max(p.z - back, MinZ + kWallMargin) : p.z - back;
        break;
    }
    }
}

void TGallery::ViewPointAtExit() {
    const auto& c = Doors[1].corners;  // top left, top right, bottom right, bottom left
    const float heightSign = Mirrored(*this) ? -1.0f : 1.0f;
    LookAt.x = (c[2].x + c[3].x) / 2;
    LookAt.z = (c[2].z + c[3].z) / 2;
    LookAt.y = heightSign * (c[0].y + c[2].y) / 2;
    ViewPoint.y = LookAt.y;
    const ExitStands stands = ExitStandsOf(*this);
    ViewPoint.x = stands.approachX, ViewPoint.z = stands.approachZ;
}

bool TGallery::TourStep() {
    if (StopInProgress()) return false;
    if (m_holding) {
        if (int32_t(m_holdUntil - m_clock->NowMs()) > kTickSlackMs) return false;
        m_holding = false;
    }
    if (TourTarget < 0) ChooseViewPoint(0);
    if ((TourTarget < 0 || TourTarget >= HungCount) && !TourEndSeen) {
        if (!AllHung || HungCount > 0) return false;
        // Nothing hangs here: walk out rather than stand still for ever.
        TourEndSeen = true;
        ChooseViewPoint(TourTarget);
    }

    const uint32_t view = TourViewTime();
    if (DwellCount < view) {
        DwellCount += uint32_t(std::max(m_core->TickMs, 1));
        if (DwellCount < view) return false;
        if (TourTarget + 1 >= HungCount) {
            if (TourEndSeen) {
                PendingSound = 'd';
                Generate(true, false, false);
                return true;
            }
            TourEndSeen = true;
            ChooseViewPoint(TourTarget);
        } else {
            ChooseViewPoint(TourTarget + 1);
        }
    }

    if (Style == kTower) {
        ++StepCount;
        bool arrived = false;
        if (TowerStep(arrived)) return arrived ? Arrive() : true;
    } else if (m_core->GalOpts.ViewFromCenter() && Style >= kRectangular && Style <= kRotunda) {
        return CenterTurnStep();
    }

    const Vec3 e = EyePosition();
    if (std::fabs(e.x - ViewPoint.x) > kAtPoint || std::fabs(e.z - ViewPoint.z) > kAtPoint) {
        WalkStep();
        UpdateView();
        return true;
    }
    PutEye(ViewPoint.x, ViewPoint.z);
    const float l = ShortWay(Heading(ViewPoint.x, ViewPoint.z, LookAt.x, LookAt.z), Cam.heading);
    const float d = std::fabs(l - Cam.heading);
    if (d > TurnRate) {
        Cam.heading = TurnedTowards(Cam.heading, l, TurnRate);
        PendingSound = 't';
        UpdateView();
        return true;
    }
    Cam.heading = Normalised(l);
    UpdateView();
    return d < kSettled ? Arrive() : true;
}

bool TGallery::TowerStep(bool& arrived) {
    const Vec3 e = EyePosition();
    if (TourEndSeen) {
        const float dy = ViewPoint.y - e.y;
        PutEyeHeight(*this, std::fabs(dy) <= StepRise ? ViewPoint.y : e.y + std::copysign(StepRise, dy));
        return false;
    }
    if (TourTarget == 0) {
        PutEyeHeight(*this, 0);
        if (StepCount > kLookAroundSteps) {
            Cam.pitch = 0;
            return false;
        }
        if (StepCount == 1) Cam.pitch = 0;
        // The OpenGL camera tilts the other way.
        const float pitchSign = Mirrored(*this) ? -1.0f : 1.0f;
        Cam.pitch = Normalised(Cam.pitch + pitchSign * (StepCount <= kLookUpSteps ? kLookPitch : -kLookPitch));
        UpdateView();
        m_holding = true;
        m_holdUntil = m_clock->NowMs() + (StepCount == kLongLookStep ? kLongLookPauseMs : kLookPauseMs);
        return true;
    }
    const int n = int(std::floor(float(m_core->GalOpts.MotionSmoothness()) * 1.6f + 0.5f));
    const int k = StepCount;
    if (k > n) {
        arrived = true;
        return true;
    }
    const float per = 6.0f / float(std::max(n, 1));
    const float r = kTowerEye * TowerRadius;
    const float a = ViewAngle * gallery::kRadToDeg;
    const float rest = 90.0f - float(k) * StepTurn * per * gallery::kRadToDeg;
    const bool evenTarget = TourTarget % 2 == 0;
    PutEyeHeight(*this, ViewPoint.y - ClimbPerPict + StepRise * per * float(k));
    // The climb sweeps the way the stairs wind, the same in both engines' floor plans.
    const float theta = Normalised(LookMode == 'f' ? a - rest : a + rest);
    const float ex = std::sin(theta * gallery::kDegToRad) * r, ez = std::cos(theta * gallery::kDegToRad) * r;
    PutEye(ex, ez);
    if (LookMode == 'f') Cam.heading = Normalised(theta + (evenTarget ? 180.0f : 0.0f));
    else Cam.heading = Heading(ex, ez, LookAt.x, LookAt.z);
    PendingSound = 's';
    if (k == n) {
        PutEye(ViewPoint.x, ViewPoint.z);
        PutEyeHeight(*this, ViewPoint.y);
        Cam.heading = Normalised(a + (evenTarget ? 180.0f : 0.0f));
    }
    UpdateView();
    return true;
}

bool TGallery::CenterTurnStep() {
    const Vec3 e = EyePosition();
    const float h = ShortWay(Heading(e.x, e.z, LookAt.x, LookAt.z), Cam.heading);
    const float d = std::fabs(h - Cam.heading);
    bool arrived = false;
    if (d > kCenterSnap) {
        Cam.heading = TurnedTowards(Cam.heading, h, TurnRate);
    } else {
        Cam.heading = Normalised(h);
        arrived = d < kSettled;
    }
    PendingSound = 't';
    UpdateView();
    return arrived ? Arrive() : true;
}

void TGallery::WalkStep() {
    const Vec3 e = EyePosition();
    float m = Heading(e.x, e.z, ViewPoint.x, ViewPoint.z);
    if (LookMode == 'f') {
        m = ShortWay(m, Cam.heading);
        if (std::fabs(m - Cam.heading) > TurnRate) {
            Cam.heading = TurnedTowards(Cam.heading, m, TurnRate);
            PendingSound = 't';
            return;
        }
        Cam.heading = Normalised(m);
        StepEye(*this, Cam.heading, StepLength);
    } else {
        StepEye(*this, m, StepLength);
        const Vec3 moved = EyePosition();
        const float l = ShortWay(Heading(moved.x, moved.z, LookAt.x, LookAt.z), Cam.heading);
        Cam.heading = std::fabs(l - Cam.heading) > TurnRate ? TurnedTowards(Cam.heading, l, TurnRate) : Normalised(l);
    }
    PendingSound = 's';
}

bool TGallery::Arrive() {
    const uint32_t view = TourViewTime();
    if (TourEndSeen) {
        const ExitStands stands = ExitStandsOf(*this);
        if (ViewPoint.x != stands.stopX || ViewPoint.z != stands.stopZ) {
            // Turned square to the door in front of it: on in to the stop.
            ViewPoint.x = stands.stopX, ViewPoint.z = stands.stopZ;
            return true;
        }
        DwellCount = view - std::min(view, kExitDwellLeftMs);
        return true;
    }
    if (m_core->ShowRunning || m_core->GalOpts.ViewPhotos()) {
        BeginStop();
        return true;
    }
    DwellCount = 0;
    return true;
}
