// The automatic tour on a fake clock: whole tours per style, the dwell, the Tower's look-around
// and an empty gallery.
#include <cmath>

#include "gallery/gallery_meshes.h"
#include "platform/random_source.h"
#include "tests/gallery/tour_harness.h"
#include "tools/lib/loads_here.h"

namespace {

constexpr int kMaxFrames = 20000;

float HeadingDiff(float a, float b) {
    const float d = std::fabs(std::fmod(a - b + 720.0f, 360.0f));
    return std::min(d, 360.0f - d);
}

bool StartsWith(const std::string& s, const char* stem) { return s.rfind(stem, 0) == 0; }

// A world point (heights as the Direct3D axes have them) through the gallery's view matrix. Both
// engines keep it so that the same sum applies: rows first with a row vector, or column-major
// with a column vector; the OpenGL world has its heights mirrored.
Vec3 InEyeSpace(const TGallery& g, Vec3 p) {
    if (g.GetAxes() == gallery::Axes::OpenGL) p.y = -p.y;
    const gallery::Mat4& m = g.View();
    const float in[4] = {p.x, p.y, p.z, 1};
    float out[3] = {};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) out[j] += in[i] * m[size_t(i * 4 + j)];
    return {out[0], out[1], out[2]};
}

struct TourCase {
    const char* name;
    int style;
    gallery::Axes axes;
    char lookAt;
    bool fromCenter = false;
};

class WholeTour : public TourFixture, public ::testing::WithParamInterface<TourCase> {};

// The tour walks to every picture in hanging order, stands in front of it facing it, walks out
// by the exit door with the exit sound, and the next gallery continues the album.
TEST_P(WholeTour, VisitsEveryPictureThenLeavesByTheExit) {
    const TourCase& c = GetParam();
    PhotoAlbum(3);
    if (c.lookAt == 'r') Script({1, 0, 1, 1});  // both look modes in turn
    core->GalOpts.SetLookAt(c.lookAt);
    core->GalOpts.SetViewFromCenter(c.fromCenter);
    auto g = Touring(c.style, 8, c.axes);
    const int hung = g->HungCount;
    ASSERT_GT(hung, 0);
    const GalPlacement last = g->Pictures[size_t(hung - 1)]->Place;
    const Vec3 start = g->EyePosition();

    std::vector<int> arrivals;
    Vec3 exitStand{};
    bool exitSoundEarly = false;
    int frames = 0;
    for (; frames < kMaxFrames && g->AllHung; ++frames) {
        const uint32_t dwellBefore = g->DwellCount;
        const bool endSeen = g->TourEndSeen;
        Frame(*g);
        if (!g->AllHung) break;  // the next gallery is being hung
        const Vec3 e = g->EyePosition();
        if (c.style != TGallery::kLabyrinth) {
            // The eye never leaves the room (the round rooms' bounds are their radius).
            EXPECT_GE(e.x, g->MinX - 0.01f) << frames;
            EXPECT_LE(e.x, g->MaxX + 0.01f) << frames;
            EXPECT_GE(e.z, g->MinZ - 0.01f) << frames;
            EXPECT_LE(e.z, g->MaxZ + 0.01f) << frames;
        }
        if (c.fromCenter) EXPECT_NEAR(std::hypot(e.x - start.x, e.z - start.z), 0, 1e-4) << frames;
        if (dwellBefore >= 1000 && g->DwellCount < 1000) {
            if (!endSeen) {
                arrivals.push_back(g->TourTarget);
                const Vec3& p = g->ViewPoint;
                if (!c.fromCenter) {
                    EXPECT_NEAR(e.x, p.x, 1e-4);
                    EXPECT_NEAR(e.z, p.z, 1e-4);
                }
                // The picture's middle lies straight ahead in the view the engine draws with.
                const Vec3 ahead = InEyeSpace(*g, g->LookAt);
                EXPECT_NEAR(ahead.x / ahead.z, 0, 0.004f) << "picture " << g->TourTarget;
                EXPECT_GT(ahead.z, 0) << "picture " << g->TourTarget;
            } else {
                exitStand = e;
                exitSoundEarly = std::any_of(log.begin(), log.end(), [](const std::string& s) { return StartsWith(s, "sound EXIT"); });
            }
        }
    }
    ASSERT_LT(frames, kMaxFrames) << "the tour never left the gallery";

    std::vector<int> expected(static_cast<size_t>(hung));
    for (int i = 0; i < hung; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(arrivals, expected);
    EXPECT_FALSE(exitSoundEarly);
    if (!c.fromCenter) {
        EXPECT_NEAR(exitStand.x, g->ViewPoint.x, 1e-4);
        EXPECT_NEAR(exitStand.z, g->ViewPoint.z, 1e-4);
    }
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(StartsWith(log.back(), "sound EXIT0")) << log.back();
    EXPECT_EQ(g->TourTarget, -1);
    EXPECT_FALSE(g->TourEndSeen);
    EXPECT_EQ(g->Cam.roll, 0.0f);

    HangPictures(*g, 1);
    ASSERT_GE(g->HungCount, 1);
    const GalPlacement next = g->Pictures[0]->Place;
    auto index = [](const GalPlacement& p) { return (p.page - 1) * 8 + p.slot; };
    EXPECT_EQ(index(next), (index(last) + 1) % 24) << "after " << last.page << "," << last.slot;
}

INSTANTIATE_TEST_SUITE_P(
    Styles, WholeTour,
    ::testing::Values(TourCase{"rectangular", TGallery::kRectangular, gallery::Axes::Direct3D, 'p'},
                      TourCase{"rectangular_gl_f", TGallery::kRectangular, gallery::Axes::OpenGL, 'f'},
                      TourCase{"corridor_f", TGallery::kCorridor, gallery::Axes::Direct3D, 'f'},
                      TourCase{"corridor_gl", TGallery::kCorridor, gallery::Axes::OpenGL, 'p'},
                      TourCase{"rotunda", TGallery::kRotunda, gallery::Axes::Direct3D, 'r'},
                      TourCase{"rotunda_from_center", TGallery::kRotunda, gallery::Axes::Direct3D, 'p', true},
                      TourCase{"rectangular_from_center_gl", TGallery::kRectangular, gallery::Axes::OpenGL, 'p', true},
                      TourCase{"labyrinth", TGallery::kLabyrinth, gallery::Axes::Direct3D, 'p'},
                      TourCase{"labyrinth_gl_r", TGallery::kLabyrinth, gallery::Axes::OpenGL, 'r'},
                      TourCase{"billboards", TGallery::kBillboards, gallery::Axes::Direct3D, 'f'},
                      TourCase{"billboards_gl", TGallery::kBillboards, gallery::Axes::OpenGL, 'p'},
                      TourCase{"tower", TGallery::kTower, gallery::Axes::Direct3D, 'p'},
                      TourCase{"tower_f", TGallery::kTower, gallery::Axes::Direct3D, 'f'},
                      TourCase{"tower_gl", TGallery::kTower, gallery::Axes::OpenGL, 'p'}),
    [](const ::testing::TestParamInfo<TourCase>& i) { return std::string(i.param.name); });

// Dwells are counted in ticks of the show's timer from the arrival; a view time below one
// second counts as one second, so that the tour never stalls.
TEST_F(TourFixture, DwellCountsTicksFromTheArrival) {
    struct Case {
        int viewSecs, tickMs, frames;
    };
    for (const Case c : {Case{2, 100, 20}, Case{3, 75, 40}, Case{1, 300, 4}, Case{0, 100, 10}, Case{-3, 100, 10}}) {
        SCOPED_TRACE(testing::Message() << c.viewSecs << " s, tick " << c.tickMs);
        core->GalOpts.SetViewSecs(c.viewSecs);
        core->TickMs = c.tickMs;
        auto g = Touring(TGallery::kCorridor, 4);
        int frames = 0;
        while (frames < kMaxFrames && !(g->TourTarget == 0 && g->DwellCount == 0)) Frame(*g), ++frames;
        ASSERT_LT(frames, kMaxFrames);
        const Vec3 at = g->EyePosition();
        int dwell = 0;
        while (dwell < kMaxFrames && g->TourTarget == 0) {
            Frame(*g);
            ++dwell;
            if (g->TourTarget == 0) EXPECT_EQ(g->EyePosition().z, at.z);
        }
        EXPECT_EQ(dwell, c.frames);
        EXPECT_EQ(g->TourTarget, 1);
    }
}

// The Tower's look-around: up to 60 degrees and back in 16 steps, 2.5 s of pauses that hold the
// tour back without holding the clock; then the walk to the first picture.
TEST_F(TourFixture, TowerLooksAroundBeforeTheFirstPicture) {
    for (const gallery::Axes axes : {gallery::Axes::Direct3D, gallery::Axes::OpenGL}) {
        const float up = axes == gallery::Axes::Direct3D ? 60.0f : 300.0f;
        auto g = Touring(TGallery::kTower, 4, axes);
        Frame(*g);  // chooses the first picture
        const uint32_t begin = clock->now;
        float highest = 0;
        int frames = 0;
        while (g->StepCount <= 16 && frames++ < kMaxFrames) {
            Frame(*g);
            if (HeadingDiff(g->Cam.pitch, 0) > HeadingDiff(highest, 0)) highest = g->Cam.pitch;
            EXPECT_EQ(g->EyePosition().y, 0.0f);
        }
        EXPECT_FLOAT_EQ(highest, up);
        EXPECT_EQ(g->StepCount, 17);
        EXPECT_EQ(g->Cam.pitch, 0.0f);
        // 16 steps a tick apart at the least, 15 pauses of 100 ms and one of 1000 ms.
        EXPECT_GE(clock->now - begin, 2500u);
        EXPECT_LE(clock->now - begin, 2500u + 17 * 100u);
        EXPECT_EQ(g->TourTarget, 0);
    }
}

// Nothing hangs in a gallery of an album without photographs: the tour walks out by the exit.
TEST_F(TourFixture, EmptyGalleryWalksOut) {
    albumfile::AlbumDesc d = ThreePages();
    for (auto& page : d.pages) page.filledSlots = {Empty(0), Empty(4)};
    OpenAlbum(d);
    auto g = Touring(TGallery::kCorridor, 4);
    ASSERT_EQ(g->HungCount, 0);
    ASSERT_TRUE(g->AllHung);
    const Vec3 start = g->EyePosition();
    auto exitSounds = [&] { return std::count_if(log.begin(), log.end(), [](auto& s) { return StartsWith(s, "sound EXIT0"); }); };
    Vec3 last{};
    int frames = 0;
    for (; frames < kMaxFrames && exitSounds() == 0; ++frames) {
        last = g->EyePosition();
        Frame(*g);
    }
    ASSERT_EQ(exitSounds(), 1) << "walked " << frames << " frames";
    EXPECT_TRUE(StartsWith(log.front(), "sound STEP0")) << log.front();
    EXPECT_GT(std::hypot(last.x - start.x, last.z - start.z), 1.0f);
    EXPECT_NEAR(last.x, g->ViewPoint.x, 1e-4);
    EXPECT_NEAR(last.z, g->ViewPoint.z, 1e-4);
    EXPECT_EQ(g->TourTarget, -1);
}

// Where the eye stands and what it faces for a picture on each kind of wall, with the wall
// limits, in a room of x -4..4, z -10..10 and view distance 3.
TEST_F(TourFixture, ViewPointPerSide) {
    struct Case {
        const char* name;
        char side;
        float x, z, angle;
        int16_t facing;
        gallery::Axes axes;
        Vec3 view, look;  // x and z
    };
    const float back = 3 - 0.01f;
    const Case cases[] = {
        {"left_wall", 'l', -3.99f, 2, 0, 1, gallery::Axes::Direct3D, {-3.99f + back, 0, 2}, {-3.99f, 0, 2}},
        {"left_wall_near_the_far_wall", 'l', 2, 2, 0, 1, gallery::Axes::Direct3D, {3.5f, 0, 2}, {2, 0, 2}},
        {"left_wall_opengl_has_no_limit", 'l', 2, 2, 0, 1, gallery::Axes::OpenGL, {2 + back, 0, 2}, {2, 0, 2}},
        {"right_wall", 'r', 3.99f, -5, 0, 1, gallery::Axes::Direct3D, {3.99f - back, 0, -5}, {3.99f, 0, -5}},
        {"right_wall_limit", 'r', -2, -5, 0, 1, gallery::Axes::Direct3D, {-3.5f, 0, -5}, {-2, 0, -5}},
        {"front_wall", 'f', 1, -9.99f, 0, 1, gallery::Axes::Direct3D, {1, 0, -9.99f + back}, {1, 0, -9.99f}},
        {"near_wall", 'n', -1, 9.99f, 0, 1, gallery::Axes::Direct3D, {-1, 0, 9.99f - back}, {-1, 0, 9.99f}},
        {"near_wall_limit", 'n', -1, -8, 0, 1, gallery::Axes::Direct3D, {-1, 0, -9.5f}, {-1, 0, -8}},
        {"standing_facing_back", 's', 1, 2, 0, -1, gallery::Axes::Direct3D, {4, 0, 2}, {1, 0, 2}},
        {"standing_turned", 's', 0, 0, gallery::kPi / 2, 1, gallery::Axes::Direct3D, {0, 0, -3}, {0, 0, 0}},
        {"round_room", 'c', 9.98f, 0, gallery::kPi / 2, 1, gallery::Axes::Direct3D, {9.98f - 3, 0, 0}, {9.98f, 0, 0}},
    };
    std::unique_ptr<TGallery> g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g = Touring(TGallery::kCorridor, 4, c.axes);
        g->MinX = -4, g->MaxX = 4, g->MinZ = -10, g->MaxZ = 10, g->Unit = 3;
        TGalPict& p = *g->Pictures[0];
        p.Place.side = c.side;
        p.Place.x = c.x, p.Place.z = c.z, p.Place.angle = c.angle, p.Place.facing = c.facing;
        p.Place.y = -1, p.Place.height = 1;
        // The photo spans 2 along its wall.
        const bool alongZ = c.side == 'l' || c.side == 'r';
        p.PhotoCorners[0] = {alongZ ? c.x : c.x - 1, 0, alongZ ? c.z - 1 : c.z};
        p.PhotoCorners[1] = {alongZ ? c.x : c.x + 1, 0, alongZ ? c.z + 1 : c.z};
        g->ChooseViewPoint(0);
        EXPECT_NEAR(g->ViewPoint.x, c.view.x, 1e-4);
        EXPECT_NEAR(g->ViewPoint.z, c.view.z, 1e-4);
        EXPECT_NEAR(g->LookAt.x, c.look.x, 1e-4);
        EXPECT_NEAR(g->LookAt.z, c.look.z, 1e-4);
        EXPECT_FLOAT_EQ(g->ViewPoint.y, -0.5f);
        EXPECT_FLOAT_EQ(g->LookAt.y, -0.5f);
    }
    // A round room smaller than the view distance: the room's centre.
    g->Style = TGallery::kRotunda;
    g->MaxZ = 2.5f;
    g->Pictures[0]->Place.side = 'c';
    g->ChooseViewPoint(0);
    EXPECT_EQ(g->ViewPoint.x, 0.0f);
    EXPECT_EQ(g->ViewPoint.z, 0.0f);
}

// Random Choice: "f" when the random source says so, except in the rooms with walls when the next
// view point is nearer than the view distance.
TEST_F(TourFixture, RandomLookMode) {
    core->GalOpts.SetLookAt('r');
    auto g = Touring(TGallery::kCorridor, 4);
    struct Case {
        int style;
        float distance;
        int random;
        char mode;
    };
    for (const Case c : {Case{TGallery::kCorridor, 0.8f, 1, 'p'}, Case{TGallery::kCorridor, 3.2f, 1, 'f'},
                         Case{TGallery::kCorridor, 3.2f, 0, 'p'}, Case{TGallery::kRotunda, 0.8f, 1, 'f'},
                         Case{TGallery::kLabyrinth, 0.8f, 1, 'p'}, Case{TGallery::kBillboards, 0.8f, 1, 'f'}}) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " at " << c.distance);
        Script({c.random});
        g->Style = c.style;
        g->Unit = 3;
        g->ChooseViewPoint(0);
        g->Cam.tx = -(g->ViewPoint.x + c.distance);
        g->Cam.tz = -g->ViewPoint.z;
        g->ChooseViewPoint(0);
        EXPECT_EQ(g->LookMode, c.mode);
    }
}

// With Motion Smoothness 5 the climb to the next picture takes 8 steps along the wall, each a
// rise of 0.1 and a turn of 11.25 degrees about the axis, the spiral's way round in both axes.
TEST_F(TourFixture, TowerClimbsToTheNextPicture) {
    for (const gallery::Axes axes : {gallery::Axes::Direct3D, gallery::Axes::OpenGL}) {
        SCOPED_TRACE(axes == gallery::Axes::Direct3D ? "Direct3D" : "OpenGL");
        auto g = Touring(TGallery::kTower, 4, axes);
        int frames = 0;
        while (frames++ < kMaxFrames && g->TourTarget < 1) Frame(*g);
        ASSERT_EQ(g->StepCount, 1);
        // The sweep turns from the last picture's angle towards the new one's, as the stairs
        // wind: the same way in both axes, whose floor plans are alike.
        const float turn = -11.25f;
        const float base = g->ViewPoint.y - 0.8f;
        float angle = g->Pictures[0]->Place.angle * gallery::kRadToDeg;  // where the first picture was seen
        for (int k = 1; k <= 8; ++k) {
            const Vec3 e = g->EyePosition();
            EXPECT_NEAR(std::hypot(e.x, e.z), 0.9f, 1e-4) << k;
            EXPECT_NEAR(e.y - base, 0.1f * float(k), 1e-4) << k;
            const float at = std::atan2(e.x, e.z) * gallery::kRadToDeg;
            EXPECT_NEAR(HeadingDiff(at, angle + turn), 0, 1e-2) << k;
            angle = at;
            if (k < 8) Frame(*g);
        }
        EXPECT_NEAR(g->EyePosition().x, g->ViewPoint.x, 1e-4);
        EXPECT_NEAR(g->EyePosition().z, g->ViewPoint.z, 1e-4);
        Frame(*g);
        EXPECT_EQ(g->DwellCount, 0u) << "arrives on the step after the climb";
    }
}

// The treads of the staircase's spiral: the angles (degrees, from +z towards +x) between which
// each lies and its height, as the Direct3D axes have it.
struct Tread {
    float from, to, top;
};
std::vector<Tread> SpiralTreads(const TGallery& g) {
    GalMeshLooks looks;
    platform::ScriptedRandom rng({0});
    const GalMeshes m = BuildGalleryMeshes(g, true, looks, rng);
    const float heightSign = g.GetAxes() == gallery::Axes::OpenGL ? -1.0f : 1.0f;
    const float inner = g.TowerRadius - 0.75f;
    std::vector<Tread> out;
    const auto& v = m.bordersB.vertices;
    for (size_t i = 0; i + 16 <= v.size(); i += 16) {
        const GalVertex &lead = v[i + 8], &trail = v[i + 11];  // the tread's inner corners
        if (std::fabs(std::hypot(lead.x, lead.z) - inner) > 1e-3f || std::fabs(std::hypot(trail.x, trail.z) - inner) > 1e-3f)
            continue;  // the straight flight to the door
        out.push_back({std::atan2(trail.x, trail.z) * gallery::kRadToDeg, std::atan2(lead.x, lead.z) * gallery::kRadToDeg,
                       heightSign * lead.y});
    }
    return out;
}

}  // namespace

// Each climb follows the staircase up: over every point of the way the tread under the eye lies
// below it by about the height it keeps over the floor, and the next turn of the spiral well
// above it; a climb that swept the other way round went through the steps.
TEST_F(TourFixture, TowerClimbsAlongTheStairs) {
    for (const gallery::Axes axes : {gallery::Axes::Direct3D, gallery::Axes::OpenGL}) {
        SCOPED_TRACE(axes == gallery::Axes::Direct3D ? "Direct3D" : "OpenGL");
        auto g = Touring(TGallery::kTower, 6, axes);
        const std::vector<Tread> treads = SpiralTreads(*g);
        ASSERT_FALSE(treads.empty());
        int frames = 0, checked = 0;
        while (frames++ < kMaxFrames && g->TourTarget < 4) {
            Frame(*g);
            if (g->TourTarget < 1 || g->StepCount == 0) continue;
            const Vec3 e = g->EyePosition();
            const float at = std::atan2(e.x, e.z) * gallery::kRadToDeg;
            float below = -1e9f, above = 1e9f;
            for (const Tread& t : treads) {
                const float into = std::remainder(at - t.from, 360.0f), span = std::remainder(t.to - t.from, 360.0f);
                if (into < -1e-3f || into > span + 1e-3f) continue;
                if (t.top <= e.y) below = std::max(below, t.top);
                else above = std::min(above, t.top);
            }
            if (below < -1e8f) continue;  // not over the spiral yet
            EXPECT_GT(e.y - below, 1.2f) << "target " << g->TourTarget << ", step " << g->StepCount;
            EXPECT_LT(e.y - below, 2.0f) << "target " << g->TourTarget << ", step " << g->StepCount;
            EXPECT_GT(above - e.y, 1.2f) << "target " << g->TourTarget << ", step " << g->StepCount;
            ++checked;
        }
        EXPECT_GT(checked, 20);
    }
}
