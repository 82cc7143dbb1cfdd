// Acting on the gallery from outside the tour: command codes, going to a photo, picking what
// lies under a point of the frame, and switching to another album.
#include <algorithm>
#include <cmath>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "gallery/TGallery.h"

namespace {

constexpr float kTwoPi = 2 * gallery::kPi;
constexpr float kMoveStep = 0.4f;
constexpr float kTurnStep = 10, kTiltStep = 15;
// How near the eye may come to a wall of the bounding box, or to a door's plane to pass it.
constexpr float kWallReach = 0.22f;
// Round rooms: the eye moves freely up to this much short of the wall.
constexpr float kRoundReach = 0.2f;
constexpr float kDoorHalfWidth = 0.75f;
constexpr float kFlatTriangle = 0.0001f;

constexpr int kPreviousGallery = 'n', kNextGallery = '`', kRebuild = 'e';
// The window's notify code that brings the music player's panel to the state the user wants.
constexpr int kPanelAsWanted = 888;

float Wrap360(float deg) {
    deg = std::fmod(deg, 360.0f);
    return deg < 0 ? deg + 360 : deg;
}

// The heading that faces floor point 2 from floor point 1. Both engines keep the floor plan in
// the same x and z and turn their cameras alike for a heading, so one rule serves both here.
float Facing(float x1, float z1, float x2, float z2) {
    return gallery::HeadingTo(gallery::Axes::Direct3D, x1, z1, x2, z2);
}

// The angle of a floor point around the room's centre, from +z towards +x, in 0..2pi.
float RoundAngle(float x, float z) {
    const float a = std::atan2(x, z);
    return a < 0 ? a + kTwoPi : a;
}

float AngleApart(float a, float b) {
    const float d = std::fabs(a - b);
    return std::min(d, kTwoPi - d);
}

enum class Where { Free, Door0, Door1, Wall };

// Where an eye at (x, z) would stand: free, in a door's opening (which leaves the gallery) or
// against a wall. Inner walls of the labyrinth are not walls here.
Where EyeCheck(const TGallery& g, float x, float z) {
    if (g.Style == TGallery::kRotunda || g.Style == TGallery::kTower) {
        if (std::hypot(x, z) < g.MaxZ - kRoundReach) return Where::Free;
        const float half = std::asin(std::min(1.0f, kDoorHalfWidth / g.MaxZ));
        const float at = RoundAngle(x, z);
        for (int d = 0; d < 2; ++d) {
            const auto& c = g.Doors[size_t(d)].corners;
            const float door = RoundAngle((c[0].x + c[1].x) / 2, (c[0].z + c[1].z) / 2);
            if (AngleApart(at, door) <= half) return d == 0 ? Where::Door0 : Where::Door1;
        }
        return Where::Wall;
    }
    for (int d = 0; d < 2; ++d) {
        const GalDoor& door = g.Doors[size_t(d)];
        const Vec3 &a = door.corners[0], &b = door.corners[1];
        const bool acrossX = door.side == 'l' || door.side == 'r';
        const float off = acrossX ? x - a.x : z - a.z;
        const float along = acrossX ? z : x, lo = acrossX ? std::min(a.z, b.z) : std::min(a.x, b.x),
                    hi = acrossX ? std::max(a.z, b.z) : std::max(a.x, b.x);
        if (std::fabs(off) < kWallReach && along >= lo && along <= hi) return d == 0 ? Where::Door0 : Where::Door1;
    }
    // One-sided, so that a step that would carry the eye through a wall is refused as well.
    if (x < g.MinX + kWallReach || x > g.MaxX - kWallReach || z < g.MinZ + kWallReach || z > g.MaxZ - kWallReach)
        return Where::Wall;
    return Where::Free;
}

Vec3 Minus(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The ray from o along d meets the triangle abc from either side; a triangle seen edge-on
// (|det| at most kFlatTriangle) is missed.
bool RayMeetsTriangle(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 e1 = Minus(b, a), e2 = Minus(c, a);
    const Vec3 p = Cross(d, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) <= kFlatTriangle) return false;
    const Vec3 s = Minus(o, a);
    const float u = Dot(s, p) / det;
    if (u < 0 || u > 1) return false;
    const Vec3 q = Cross(s, e1);
    const float v = Dot(d, q) / det;
    if (v < 0 || u + v > 1) return false;
    return Dot(e2, q) / det >= 0;
}

}  // namespace

bool TGallery::RunCommand(int code) {
    switch (code) {
    case kPreviousGallery:
    case kNextGallery:
        PendingSound = 'd';
        Generate(true, code == kPreviousGallery, false);
        return true;
    case kRebuild:
        PendingSound = 'f';
        Generate(false, false, false);
        return true;
    default: break;
    }

    gallery::Camera cam = Cam;
    float x = EyePosition().x, z = EyePosition().z;
    const float h = cam.heading * gallery::kDegToRad;
    const float fx = -std::sin(h), fz = std::cos(h);  // ahead
    const float rx = std::cos(h), rz = std::sin(h);   // to the right
    // Heights: the OpenGL axes mirror them, so the eye rises by lowering its y there.
    const float up = m_axes == gallery::Axes::Direct3D ? -kMoveStep : kMoveStep;
    char sound = 's';
    switch (code) {
    case 'h': x += kMoveStep * fx, z += kMoveStep * fz; break;
    case 'b': x -= kMoveStep * fx, z -= kMoveStep * fz; break;
    case 'f': x += kMoveStep * rx, z += kMoveStep * rz; break;
    case 'd': x -= kMoveStep * rx, z -= kMoveStep * rz; break;
    case 'a': cam.heading = Wrap360(cam.heading + kTurnStep), sound = 't'; break;
    case 'c': cam.heading = Wrap360(cam.heading - kTurnStep), sound = 't'; break;
    case 'j': cam.pitch = Wrap360(cam.pitch + kTiltStep); break;
    case 'o': cam.pitch = Wrap360(cam.pitch - kTiltStep); break;
    case 'g': cam.roll = Wrap360(cam.roll + kTiltStep); break;
    case 'i': cam.roll = Wrap360(cam.roll - kTiltStep); break;
    case 'k': cam.ty += up; break;
    case 'm': cam.ty -= up; break;
    default: return false;
    }
    PendingSound = sound;
    switch (EyeCheck(*this, x, z)) {
    case Where::Door0: return RunCommand(kPreviousGallery);
    case Where::Door1: return RunCommand(kNextGallery);
    case Where::Wall:
        PendingSound = 'b';
        PlayWalkSound();
        return false;
    case Where::Free: break;
    }
    Cam = cam;
    PutEye(x, z);
    UpdateView();
    return true;
}

void TGallery::GoToPhoto(int page, int slot) {
    int found = -1, below = -1;
    bool earlierPage = false;
    const int hung = std::min(HungCount, int(Pictures.size()));
    for (int i = 0; i < hung && found < 0; ++i) {
        const GalPlacement& p = Pictures[size_t(i)]->Place;
        if (p.page < page) {
            earlierPage = true;
        } else if (p.page > page) {
            break;
        } else if (p.slot == slot) {
            found = i;
        } else if (p.slot < slot) {
            below = i;
        } else if (below < 0 && earlierPage) {
            found = i;  // the gallery began before this page: its first picture here is nearest
        }
    }
    if (found < 0) found = below;

    if (found >= 0) {
        // Else the view point would be the exit door's.
        TourEndSeen = false;
        ChooseViewPoint(found);
        PutEye(ViewPoint.x, ViewPoint.z);
        Cam.heading = Facing(ViewPoint.x, ViewPoint.z, LookAt.x, LookAt.z);
        UpdateView();
        return;
    }

    const int wasPage = CursorPage, wasSlot = CursorSlot;
    const bool onPage = CursorPage == page || ReadWorkingPage(page);
    if (onPage) {
        CursorPage = page;
        CursorSlot = slot - 1;
        if (NextPhoto()) {
            --CursorSlot;  // hanging takes the photo after the cursor
            Generate(true, false, false);
            return;
        }
    }
    // Out of reach: a gallery still hanging goes on from its own cursor and page.
    if (!onPage || CursorPage != wasPage) ReadWorkingPage(wasPage);
    CursorPage = wasPage;
    CursorSlot = wasSlot;
}

TGallery::Hit TGallery::PickAt(int x, int y) const {
    if (m_renderW <= 0 || m_renderH <= 0) return {};
    const float w = float(m_renderW), h = float(m_renderH);
    const float clickHeading =
        Wrap360(Cam.heading - (float(x) - w / 2) * m_core->GalOpts.FieldOfView() / h);

    // Both engines keep their camera-to-world matrix so that a direction (row i) and the eye
    // (row 3) are read from the same places: rows of the Direct3D row-vector inverse, columns
    // of the OpenGL column-major one.
    const gallery::Mat4 inv = m_axes == gallery::Axes::Direct3D ? m_inverseView : gallery::Inverse(m_view);
    const float eyeSpace[3] = {(2 * float(x) / w - 1) / m_projection[0], -(2 * float(y) / h - 1) / m_projection[5], 1};
    Vec3 dir;
    for (int i = 0; i < 3; ++i) {
        dir.x += eyeSpace[i] * inv[size_t(4 * i)];
        dir.y += eyeSpace[i] * inv[size_t(4 * i + 1)];
        dir.z += eyeSpace[i] * inv[size_t(4 * i + 2)];
    }
    const Vec3 eye{inv[12], inv[13], inv[14]};

    auto towards = [&](const Vec3& a, const Vec3& b) {
        for (const Vec3* e : {&a, &b})
            if (AngleApart(Facing(eye.x, eye.z, e->x, e->z) * gallery::kDegToRad, clickHeading * gallery::kDegToRad) <=
                gallery::kPi / 2)
                return true;
        return false;
    };
    auto visible = [&](const Vec3& a, const Vec3& b) {
        return Style != kLabyrinth || HitsLabyrinthWall(a, b, m_axes == gallery::Axes::OpenGL);
    };
    for (int d = 0; d < 2; ++d) {
        // top left, top right, bottom right, bottom left
        const auto& c = Doors[size_t(d)].corners;
        if (!towards(c[0], c[1])) continue;
        if ((RayMeetsTriangle(eye, dir, c[0], c[1], c[2]) || RayMeetsTriangle(eye, dir, c[0], c[2], c[3])) &&
            visible(c[0], c[1]))
            return {Hit::Door, d};
    }
    const int hung = std::min(HungCount, int(Pictures.size()));
    for (int i = 0; i < hung; ++i) {
        // bottom A, bottom B, top A, top B
        const auto& c = Pictures[size_t(i)]->PhotoCorners;
        if (!towards(c[0], c[1])) continue;
        if ((RayMeetsTriangle(eye, dir, c[0], c[1], c[2]) || RayMeetsTriangle(eye, dir, c[2], c[1], c[3])) &&
            visible(c[0], c[1]))
            return {Hit::Picture, i};
    }
    return {};
}

void TGallery::ClickAt(int x, int y, char action) {
    const Hit hit = PickAt(x, y);
    if (hit.kind == Hit::Door) {
        if (action != 'p') return;
        PendingSound = 'd';
        Generate(true, hit.index == 0, false);
        RenderFrame(false);
        return;
    }
    ShowMusicPlayer* player = m_core->AudPlay.get();
    auto notify = [this](int code) {
        if (m_core->SaverNotify) m_core->SaverNotify(code);
    };
    if (hit.kind == Hit::Picture) {
        const TGalPict& pict = *Pictures[size_t(hit.index)];
        PendingSound = 'c';
        PlayWalkSound();
        if (action == 'p') {
            ShowPhoto(pict.Place.page, pict.Place.slot, 0, pict.FrameImage);
        } else if (action == 'a') {
            if (pict.AudioPath.isEmpty()) return;
            if (!player) {
                notify(kPanelAsWanted);
                player = m_core->AudPlay.get();
            }
            if (!player) return;
            player->QueryState();
            if (player->PlayState() != 'r') player->PlayFile(m_album, pict.AudioPath, true);
        } else if (action == 'v') {
            PlayVideo(pict.VideoPath, true, true, m_album->AV.ShowVideoControls());
        }
        return;
    }
    if (action == 'a') {
        if (!player) {
            notify(kPanelAsWanted);
            player = m_core->AudPlay.get();
            if (!player) return;
        }
        if (player->PlayDir().isEmpty()) {
            QString dir = m_album->LocalPath(m_album->PlayDir);
            if (dir.isEmpty()) dir = m_album->LocalPath(m_album->AudioDir);
            if (!dir.isEmpty()) player->SetPlayDir(m_album->AV.IncludeSubDirs(), dir, m_album->AV.RandomSeq());
            if (!player->IsOpen()) notify(kPanelAsWanted);
        }
    } else if (action == 'v') {
        PlayVideo({}, false, false, m_album->AV.ShowVideoControls());
    }
}

void TGallery::SetAlbum(TAlbum* album) {
    m_album = album;
    if (m_page) CopyCurrentPage();
    CursorPage = album ? album->CurPageNo : 1;
}
