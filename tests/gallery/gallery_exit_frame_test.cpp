// The walk out by the exit door, drawn by both engines: no frame on the way is left partly
// undrawn, and the eye ends square to the door just inside it.
#include <cmath>

#include "gallery/TGalDX9.h"
#include "gallery/TGalOGL.h"
#include "tests/gallery/tour_harness.h"
#include "tools/lib/loads_here.h"

namespace {

// The share of the frame left in the clear colour: nothing was drawn there.
double BlackShare(const OrbImgUt::TDibImg& img) {
    int black = 0;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            if (At(img, x, y) == Bgr{0, 0, 0}) ++black;
    return double(black) / double(img.Width() * img.Height());
}

class ExitFrames : public TourFixture {
protected:
    void SetUp() override {
        TourFixture::SetUp();
        // Door images and no frames, so that only what is left undrawn is black.
        album->Opts.SetDoorChoice(1);
        album->Opts.SetShowBorders(false);
        album->Opts.SetShowFrames(false);
        core->ScreenW = 192;
        core->ScreenH = 108;
    }

    struct Walk {
        double worstShare = 1;  // of the frames from the tour's end into the next gallery
        Vec3 stand;             // where the eye stood when it left
        float standHeading = 0;
        GalDoor exit;  // the gallery's exit door
        bool left = false;
    };

    // Tours a fresh gallery of the style until it leaves by the exit.
    Walk WalkOut(char engine, int style, std::vector<int> script) {
        Walk walk;
        Only({style});
        Photos(12, 12);
        Script(std::move(script));
        core->GalleryImg.reset();
        std::unique_ptr<TGallery> g;
        if (engine == '9') g = std::make_unique<TGalDX9>(0, core, album.get());
        else g = std::make_unique<TGalOGL>(0, core, album.get());
        if (!g->Init(true)) {
            ADD_FAILURE() << "the engine does not start";
            return walk;
        }
        walk.exit = g->Doors[1];
        g->SetClock(std::make_unique<FakeClockHandle>(fakeClock));
        HangPictures(*g, 0);
        core->GalleryMode = true;
        core->AutoWalk = true;
        walk.worstShare = 0;
        bool leaving = false;
        for (int i = 0; i < 5000 && !walk.left; ++i) {
            const Vec3 eye = g->EyePosition();
            const float heading = g->Cam.heading;
            Frame(*g);
            leaving = leaving || g->TourEndSeen;
            if (!leaving) continue;
            walk.worstShare = std::max(walk.worstShare, BlackShare(*core->GalleryImg));
            if (!g->TourEndSeen) {  // the next gallery's first frame is drawn
                walk.left = true;
                walk.stand = eye;
                walk.standHeading = heading;
            }
        }
        return walk;
    }
};

struct WalkOutCase {
    const char* name;
    int style;
    std::vector<int> script;  // 1: DirSign +1, 0: -1
    float fov = 45;
    int width = 192;          // 108 high
};

void PrintTo(const WalkOutCase& c, std::ostream* os) { *os << c.name; }

// A test a case, and a style a test below: each walks whole galleries through, frame by frame.
class ExitWalk : public ExitFrames, public testing::WithParamInterface<WalkOutCase> {};
class ExitStand : public ExitFrames, public testing::WithParamInterface<int> {};

}  // namespace

// The projection centres its view a unit behind the eye, so the near clipping plane reaches far to
// either side: an eye that came close to the exit's wall looking askew, or stood in the door's
// plane (a labyrinth door in a wall through the plan's origin), cut the wall away and left up to
// half the frame black. The walk out now turns square to the door before it comes near. (The
// billboards stand in an open field, black beyond it by design.)
TEST_P(ExitWalk, LeavesNothingUndrawn) {
    if (!core->MakeGLContext()) GTEST_SKIP() << "no OpenGL context";
    const WalkOutCase& c = GetParam();
    for (char engine : {'O', '9'}) {
        SCOPED_TRACE(engine == '9' ? "Direct3D" : "OpenGL");
        core->GalOpts.SetFieldOfView(c.fov);
        core->ScreenW = c.width;
        const Walk walk = WalkOut(engine, c.style, c.script);
        ASSERT_TRUE(walk.left) << "the tour never left the gallery";
        EXPECT_LT(walk.worstShare, 0.005);
    }
}

INSTANTIATE_TEST_SUITE_P(Galleries, ExitWalk, testing::Values(
    WalkOutCase{"RectangularExitInTheEndWall", 1, {1}},
    // The near plane reaches further to the sides of a wider view.
    WalkOutCase{"RectangularWideView", 1, {1}, 60, 260},
    WalkOutCase{"TowerWideView", 6, {0}, 60, 260},
    WalkOutCase{"RectangularExitInTheSideWall", 1, {0}},
    WalkOutCase{"Corridor", 2, {0}},
    WalkOutCase{"Rotunda", 3, {0}},
    WalkOutCase{"Labyrinth", 4, {0}},
    WalkOutCase{"LabyrinthMirrored", 4, {1}},
    WalkOutCase{"Tower", 6, {0}}),
    [](const testing::TestParamInfo<WalkOutCase>& i) { return std::string(i.param.name); });

// The stand at the exit: on the line square to the door through its middle, facing the door, and
// still just inside it, where the near plane clears the door.
TEST_P(ExitStand, SquareToTheDoorJustInsideIt) {
    if (!core->MakeGLContext()) GTEST_SKIP() << "no OpenGL context";
    const int style = GetParam();
    for (const int dir : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "script " << dir);
        const Walk walk = WalkOut('9', style, {dir});
        ASSERT_TRUE(walk.left);
        const auto& c = walk.exit.corners;
        const float doorX = (c[2].x + c[3].x) / 2, doorZ = (c[2].z + c[3].z) / 2;
        const float ax = c[1].x - c[0].x, az = c[1].z - c[0].z, len = std::hypot(ax, az);
        const Vec3 inward{az / len, 0, -ax / len};
        const float dx = walk.stand.x - doorX, dz = walk.stand.z - doorZ;
        const float ahead = dx * inward.x + dz * inward.z;
        EXPECT_NEAR(dx * inward.z - dz * inward.x, 0, 1e-3) << "off the door's middle";
        EXPECT_GT(ahead, 0.1f) << "the near plane cuts the door";
        EXPECT_LT(ahead, 0.3f);
        const float facing = gallery::HeadingTo(gallery::Axes::Direct3D, walk.stand.x, walk.stand.z, doorX, doorZ);
        EXPECT_NEAR(std::remainder(walk.standHeading - facing, 360.0f), 0, 0.2f);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, ExitStand, testing::Values(1, 3, 4, 6),
                         [](const testing::TestParamInfo<int>& i) { return "Style" + std::to_string(i.param); });
