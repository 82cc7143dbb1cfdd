// The gallery model: generation by style with a scripted random source, the photo cursor, the
// texture picks, the start view of both engines and the viewport.
#include "tests/gallery/gallery_fixture.h"

using gallery::Axes;

namespace {

using GalleryModel = GalleryFixture;

// One row per style and photo count: the PictCount and PictCount2 split, the plan's MaxX, MaxZ and
// MinZ, and the WallCount that Init must produce.
struct CountCase {
    int style, n;
    int pict, pict2;
    float maxX, maxZ, minZ;
    int walls;
};

}  // namespace

// Started enables only the case's style and pins both photo limits to n, so no count is drawn at
// random. Rectangular splits its photographs evenly (12 gives 6 and 6); every other style puts
// them all in PictCount with PictCount2 at 0. The Tower's bounds stay the same for 12 and 28
// photographs.
TEST_F(GalleryModel, CountsAndBoundsPerStyle) {
    const CountCase cases[] = {
        {1, 12, 6, 6, 5, 5, -5, 4},
        {1, 28, 14, 14, 11, 11, -11, 4},
        {2, 12, 12, 0, 3, 9.5f, -9.5f, 4},
        {2, 28, 28, 0, 3, 21.5f, -21.5f, 4},
        {3, 12, 12, 0, 6.684507f, 6.684507f, -6.684507f, 1},
        {3, 28, 28, 0, 14.323945f, 14.323945f, -14.323945f, 1},
        {4, 12, 12, 0, 12, 12, -6, 11},
        {4, 28, 28, 0, 12, 12, -12, 18},
        {5, 12, 12, 0, 17.708755f, 17.708755f, -17.708755f, 1},
        {5, 28, 28, 0, 35.41751f, 35.41751f, -35.41751f, 1},
        {6, 12, 12, 0, 3.8197186f, 3.8197186f, -3.8197186f, 1},
        {6, 28, 28, 0, 3.8197186f, 3.8197186f, -3.8197186f, 1},
    };
    // The script is set once for all cases, and each case expects DirSign +1 from it.
    Script({1});  // DirSign +1
    for (const CountCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << ", " << c.n << " photos");
        auto g = Started(c.style, c.n);
        EXPECT_EQ(g->Style, c.style);
        EXPECT_EQ(g->DirSign, 1);
        EXPECT_EQ(g->PictCount, c.pict);
        EXPECT_EQ(g->PictCount2, c.pict2);
        EXPECT_NEAR(g->MaxX, c.maxX, 1e-4f);
        EXPECT_NEAR(g->MaxZ, c.maxZ, 1e-4f);
        EXPECT_NEAR(g->MinZ, c.minZ, 1e-4f);
        EXPECT_EQ(g->WallCount, c.walls);
        // A fresh generation has hung nothing yet.
        EXPECT_EQ(g->HungCount, 0);
        EXPECT_FALSE(g->AllHung);
    }
}

// With limits of 12 to 28 the counts are drawn. The scripted values go in order to the style,
// DirSign and the two counts. The 10 and 14 places size the room as the fixed cases do: 14 places
// give 11, as the 28-photo case's 14 did, and 10 give 8.
TEST_F(GalleryModel, RandomCountsWithinTheOptions) {
    Photos(12, 28);
    Only({1});
    Script({0, 1, 2, 4});  // the style of one, DirSign, then k1 = 3 + 2, k2 = 3 + 4
    TGallery g(0, core, album.get(), Axes::Direct3D);
    ASSERT_TRUE(g.Init(true));
    EXPECT_EQ(g.PictCount2, 10);
    EXPECT_EQ(g.PictCount, 14);
    EXPECT_FLOAT_EQ(g.MaxX, 8);
    EXPECT_FLOAT_EQ(g.MaxZ, 11);
}

// The Direct3D ceiling rises with the photo count while the floor stays at -1.5. OpenGL mirrors
// every height, so its ceiling is 1.5 and its floor is minus the Direct3D top. Bands and steps do
// not depend on the engine.
TEST_F(GalleryModel, TowerHeightsInBothEngines) {
    struct Case {
        int n;
        float top;
        int bands, steps;
    };
    for (const Case& c : {Case{12, 11.4f, 13, 74}, Case{28, 24.2f, 26, 170}}) {
        auto d3d = Started(6, c.n, Axes::Direct3D);
        EXPECT_NEAR(d3d->CeilY, c.top, 1e-4f);
        EXPECT_FLOAT_EQ(d3d->FloorY, -1.5f);
        EXPECT_EQ(d3d->WallBands, c.bands);
        EXPECT_EQ(d3d->StairSteps, c.steps);
        auto gl = Started(6, c.n, Axes::OpenGL);
        EXPECT_FLOAT_EQ(gl->CeilY, 1.5f);
        EXPECT_NEAR(gl->FloorY, -c.top, 1e-4f);
        EXPECT_EQ(gl->WallBands, c.bands);
        EXPECT_EQ(gl->StairSteps, c.steps);
    }
}

// Sequence 1 with Corridor and Tower enabled. The scripted first pick gives the Tower, and each
// new gallery then alternates between the two.
TEST_F(GalleryModel, StyleChoice) {
    // Sequential over Corridor and Tower: the first is a random one, then they alternate.
    Only({2, 6}, 1);
    Photos(12, 12);
    Script({1});
    TGallery g(0, core, album.get(), Axes::Direct3D);
    ASSERT_TRUE(g.Init(true));
    std::vector<int> styles{g.Style};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(g.Generate(true, false, false));
        styles.push_back(g.Style);
    }
    EXPECT_EQ(styles, (std::vector<int>{6, 2, 6, 2}));

    // Nothing enabled: always Rectangular.
    Only({});
    ASSERT_TRUE(g.Generate(true, false, false));
    EXPECT_EQ(g.Style, 1);

    // A new style is forced while nothing hangs, even when none is asked for.
    Only({3});
    // The first argument false asks for no new style, but HungCount is 0 after the last
    // generation, so the style still changes to the only enabled one.
    ASSERT_TRUE(g.Generate(false, false, false));
    EXPECT_EQ(g.Style, 3);
}

// Read backwards from page 1 slot 1, the seven photographs run page 1 slot 0, page 3 slot 8, page
// 2 slots 5 and 0, page 1 slots 3 to 0, then page 3 slot 8 and page 2 slot 5 again. The eleventh
// is page 2 slot 0.
TEST_F(GalleryModel, PreviousGalleryStepsBackAcrossThePageStart) {
    auto g = Started(1, 12);  // 6 + 6 - 2 places
    g->CursorPage = 1;
    g->CursorSlot = 1;
    g->HungCount = 1;
    // 11 photographs back from page 1 slot 1, over pages 3 and 2 round to page 2 slot 0.
    ASSERT_TRUE(g->Generate(true, true, false));
    EXPECT_EQ(g->CursorPage, 2);
    EXPECT_EQ(g->CursorSlot, 0);
    EXPECT_EQ(g->HungCount, 0);
}

// Every slot in this album is empty, so stepping back finds no photograph. The generation must
// still succeed and leave the cursor on one of the album's two pages.
TEST_F(GalleryModel, PreviousGalleryOnAnAlbumWithoutPhotos) {
    albumfile::AlbumDesc d;
    d.pages.resize(2);
    d.pages[0].filledSlots = {Empty(0), Empty(4)};
    d.pages[1].filledSlots = {Empty(8)};
    OpenAlbum(d);
    auto g = Started(2, 12);
    g->HungCount = 3;
    EXPECT_TRUE(g->Generate(true, true, false));
    EXPECT_GE(g->CursorPage, 1);
    EXPECT_LE(g->CursorPage, 2);
}

// A resync (third argument true) puts the cursor one slot before the first hung picture, at page 2
// slot 5, giving slot 4. It clears the hang counters and keeps the style and the plan's size.
TEST_F(GalleryModel, ResyncRehangsFromTheFirstPicture) {
    auto g = Started(2, 12);
    const int style = g->Style;
    const float maxZ = g->MaxZ;
    auto pict = std::make_unique<TGalPict>();
    pict->Place.page = 2;
    pict->Place.slot = 5;
    g->Pictures.push_back(std::move(pict));
    g->HungCount = 4;
    g->AllHung = true;
    g->CursorPage = 3;
    ASSERT_TRUE(g->Generate(false, false, true));
    EXPECT_EQ(g->CursorPage, 2);
    EXPECT_EQ(g->CursorSlot, 4);
    EXPECT_EQ(g->HungCount, 0);
    EXPECT_FALSE(g->AllHung);
    EXPECT_EQ(g->Style, style);
    EXPECT_FLOAT_EQ(g->MaxZ, maxZ);

    // A page that cannot be read fails the generation.
    g->Pictures.front()->Place.page = 9;
    g->HungCount = 1;
    EXPECT_FALSE(g->Generate(false, false, true));
}

// The choice 'o' takes the door, border and frame images in turn. The core's door index steps from
// 11, the last of 12, and wraps to 0. The gallery's pick reads as that index plus one, and the
// first image becomes current.
TEST_F(GalleryModel, RandomImagePicksStepAndWrap) {
    album->Opts.SetDoorChoice('o');
    album->Opts.SetBorderChoice('o');
    album->Opts.SetFrameChoice('o');
    core->DoorPick = 11;  // the last of 12 doors
    core->BorderPick = 8;
    core->FramePick = 12;
    auto g = Started(2, 12);
    EXPECT_EQ(g->DoorPick, 1);
    EXPECT_EQ(core->DoorPick, 0);
    EXPECT_EQ(core->CurDoor, core->DoorImgs[0].get());
    EXPECT_EQ(g->BorderPick, 1);
    EXPECT_EQ(core->CurBorder, core->BorderImgs[0].get());
    EXPECT_EQ(g->FramePick, 1);
    EXPECT_TRUE(g->FrameImagesInUse);
    EXPECT_EQ(core->CurFrameCorner, core->FrameCorners[0].get());

    // Each new gallery advances the door pick by one more: the core's index goes to 1 and the
    // gallery's to 2.
    ASSERT_TRUE(g->Generate(true, false, false));
    EXPECT_EQ(g->DoorPick, 2);
    EXPECT_EQ(core->DoorPick, 1);

    // Black doors, no borders, solid frames.
    album->Opts.SetDoorChoice(0);
    album->Opts.SetShowBorders(false);
    album->Opts.SetFrameChoice(0);
    ASSERT_TRUE(g->Generate(true, false, false));
    EXPECT_EQ(core->CurDoor, nullptr);
    EXPECT_EQ(core->CurBorder, nullptr);
    EXPECT_FALSE(g->FrameImagesInUse);
    EXPECT_EQ(g->FramePick, 0);
    EXPECT_EQ(core->CurFrameCorner, nullptr);
}

// Each case runs in both engines. OpenGL keeps tx and heading but negates tz, and the eye height
// is 0 in every case.
TEST_F(GalleryModel, StartViewPerStyleDirectionAndEngine) {
    struct Case {
        int style, dirScript;
        float tx, tz, heading;
    };
    // Unit 3, 12 photographs; a DirSign script value of 1 gives +1, 0 gives -1.
    const Case cases[] = {
        {1, 1, 2, 3, 0},      {1, 0, 3, 2, 270},           {2, 1, 0, 7.5f, 0},
        {3, 1, 0, -4.684507f, 180}, {4, 1, 3, 3, 270},     {4, 0, 3, -3, 270},
        {5, 1, 0, 15.708755f, 0},   {6, 0, 0, -2.3197186f, 180},
    };
    for (const Case& c : cases) {
        for (Axes axes : {Axes::Direct3D, Axes::OpenGL}) {
            SCOPED_TRACE(testing::Message() << "style " << c.style << " script " << c.dirScript << " engine "
                                            << (axes == Axes::OpenGL ? "OpenGL" : "Direct3D"));
            Script({c.dirScript});
            auto g = Started(c.style, 12, axes);
            EXPECT_NEAR(g->Cam.tx, c.tx, 1e-4f);
            EXPECT_NEAR(g->Cam.tz, axes == Axes::OpenGL ? -c.tz : c.tz, 1e-4f);
            EXPECT_FLOAT_EQ(g->Cam.heading, c.heading);
            EXPECT_FLOAT_EQ(g->Cam.ty, 0);
        }
    }
    // View From Center: the heading towards (MinX, MinZ + 5) by each engine's rule.
    core->GalOpts.SetViewFromCenter(true);
    auto d3d = Started(2, 12, Axes::Direct3D);
    EXPECT_FLOAT_EQ(d3d->Cam.tx, 0);
    EXPECT_NEAR(d3d->Cam.heading, 146.30993f, 1e-3f);
    auto gl = Started(2, 12, Axes::OpenGL);
    EXPECT_NEAR(gl->Cam.heading, 33.690067f, 1e-3f);
}

// Tile density 3 on the Rectangular room gives RepX 10, by the formula noted beside it. RoleShift
// starts at 1 and reads 0 after two new galleries.
TEST_F(GalleryModel, RepeatCountsAndRoleShift) {
    core->GalOpts.SetTileDensity(3);
    album->Opts.SetAlternate(true);
    auto g = Started(1, 12);
    EXPECT_FLOAT_EQ(g->RepX, 10);  // 3 x 5 x 2/3
    EXPECT_FLOAT_EQ(g->RepY, 3);
    EXPECT_FLOAT_EQ(g->BorderRepZ, 5);
    EXPECT_EQ(g->RoleShift, 1);
    ASSERT_TRUE(g->Generate(true, false, false));
    ASSERT_TRUE(g->Generate(true, false, false));
    EXPECT_EQ(g->RoleShift, 0);
    g->HungCount = 2;  // a reset keeps the roles
    ASSERT_TRUE(g->Generate(false, false, true));
    EXPECT_EQ(g->RoleShift, 0);
    Only({5});
    ASSERT_TRUE(g->Generate(true, false, false));
    // Billboards take RepX from the density alone: 2 x 3 / 3.
    EXPECT_FLOAT_EQ(g->RepX, 2);  // 2 x 3 / 3
}

// Repeats worked in floats, and the Tower's wall repeat from the walls' height in either engine.
TEST_F(GalleryModel, RepeatCountsByStyleDensityAndEngine) {
    struct Case {
        const char* name;
        int style, photos, density;
        Axes axes;
        float repX, repY;
    };
    // The Tower's RepY of 30.4 is 4 x 11.4 x 2/3. Here 11.4 is the Direct3D CeilY of a 12-photo
    // Tower and minus its OpenGL FloorY, so both engines get the same repeat.
    const Case cases[] = {
        {"billboards, density 1", 5, 12, 1, Axes::Direct3D, 2.0f / 3, 1},
        {"billboards, density 3", 5, 12, 3, Axes::OpenGL, 2, 3},
        {"tower, Direct3D", 6, 12, 4, Axes::Direct3D, 32, 30.4f},
        {"tower, OpenGL", 6, 12, 4, Axes::OpenGL, 32, 30.4f},
        {"corridor, OpenGL", 2, 12, 2, Axes::OpenGL, 2.0f * 3 * 2 / 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->GalOpts.SetTileDensity(c.density);
        // The same view distance is used in every case.
        core->GalOpts.SetViewDistance(3);
        auto g = Started(c.style, c.photos, c.axes);
        EXPECT_NEAR(g->RepX, c.repX, 1e-4f);
        EXPECT_NEAR(g->RepY, c.repY, 1e-4f);
    }
}

TEST_F(GalleryModel, DoorsOfTheRectangularRoom) {
    Script({1});
    auto g = Started(1, 12);  // MinX = MinZ = -5
    EXPECT_EQ(g->Doors[0].side, 'l');
    EXPECT_EQ(g->Doors[1].side, 'f');
    const auto& entrance = g->Doors[0].corners;
    EXPECT_FLOAT_EQ(entrance[0].x, -5);
    EXPECT_FLOAT_EQ(entrance[0].z, -3.75f);
    EXPECT_FLOAT_EQ(entrance[1].z, -2.25f);
    EXPECT_FLOAT_EQ(entrance[0].y, 1);  // 0.5 below the ceiling
    EXPECT_FLOAT_EQ(entrance[2].y, -1.5f);
    EXPECT_FLOAT_EQ(g->Doors[1].corners[0].x, -2.25f);
    // The left border strip runs 0.08 outside the door, up to 0.08 above it.
    EXPECT_FLOAT_EQ(g->DoorBorders[0][0].z, -3.83f);
    EXPECT_FLOAT_EQ(g->DoorBorders[0][0].y, 1.08f);

    // The OpenGL doors stand in front of the wall with every height mirrored.
    Script({1});
    auto gl = Started(1, 12, Axes::OpenGL);
    // The OpenGL door sits 0.01 inside the wall at x = -5.
    EXPECT_FLOAT_EQ(gl->Doors[0].corners[0].x, -4.99f);
    EXPECT_FLOAT_EQ(gl->Doors[0].corners[0].y, -1);
    EXPECT_FLOAT_EQ(gl->Doors[0].corners[2].y, 1.5f);
}

// A motion smoothness of 0 comes back as 5, and the step length and turn rate expected below
// follow from it and the velocity. Projection element 0 is 2.4142134, the 45-degree value also
// seen in the camera tests, scaled by height over width: 200 / 320.
TEST_F(GalleryModel, ViewportMakesTheGalleryBitmapAndTourSpeeds) {
    core->GalOpts.SetMotionSmoothness(0);
    core->GalOpts.SetRelVelocity(5);
    auto g = Started(2, 12);
    ASSERT_TRUE(core->GalleryImg);
    EXPECT_EQ(core->GalleryImg->Width(), 320);
    EXPECT_EQ(core->GalleryImg->Height(), 200);
    EXPECT_EQ(core->GalOpts.MotionSmoothness(), 5);
    EXPECT_NEAR(g->StepLength, 0.18f, 1e-6f);
    EXPECT_NEAR(g->TurnRate, 11.25f, 1e-5f);
    EXPECT_NEAR(g->Projection()[0], 2.4142134f * 200 / 320, 1e-5f);

    // Reset picks up the new screen size for both the render width and the gallery bitmap.
    core->ScreenW = 400;
    core->ScreenH = 300;
    ASSERT_TRUE(g->Reset());
    EXPECT_EQ(g->RenderWidth(), 400);
    EXPECT_EQ(core->GalleryImg->Width(), 400);
    EXPECT_EQ(core->GalleryImg->Height(), 300);
}

// The resume point at page 2 slot 5 leaves the cursor at slot 4, as a resync would. The hanging
// timer starts only once a frame is rendered with AutoWalk on.
TEST_F(GalleryModel, FirstFrameStartsHangingAndInitTakesTheResumePoint) {
    core->ResumePage = 2;
    core->ResumeSlot = 5;
    auto g = Started(2, 12);
    EXPECT_EQ(g->CursorPage, 2);
    EXPECT_EQ(g->CursorSlot, 4);
    EXPECT_FLOAT_EQ(core->FrameScale, 0.11f);
    EXPECT_FALSE(g->HangingTimerActive());
    core->AutoWalk = true;
    g->RenderFrame(true);
    EXPECT_TRUE(g->HangingTimerActive());
}
