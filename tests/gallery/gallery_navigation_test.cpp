// Acting on the gallery from outside the tour: the command codes with their bump and door rules,
// going to a photo, picking under a point of the frame and the click's actions.
#include <cmath>

#include "tests/gallery/tour_harness.h"
#include "tools/lib/loads_here.h"

using gallery::Axes;

namespace {

constexpr float kEps = 1e-4f;

struct EyePoint {
    float x, y, z;
};

// A world point in the camera's space: the same index rule serves the Direct3D row-vector view
// and the OpenGL column-major model-view.
EyePoint InEyeSpace(const TGallery& g, const Vec3& p) {
    const gallery::Mat4& v = g.View();
    const float in[4] = {p.x, p.y, p.z, 1};
    float out[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) out[j] += in[i] * v[size_t(4 * i + j)];
    return {out[0], out[1], out[2]};
}

// Where on the frame a world point shows, in pixels from the top left.
QPointF OnScreen(const TGallery& g, const Vec3& p) {
    const EyePoint e = InEyeSpace(g, p);
    const gallery::Mat4& m = g.Projection();
    const float x = e.x * m[0] / e.z, y = e.y * m[5] / e.z;
    return {(x + 1) / 2 * g.RenderWidth(), (1 - y) / 2 * g.RenderHeight()};
}

Vec3 Centre(const std::array<Vec3, 4>& c) {
    return {(c[0].x + c[1].x + c[2].x + c[3].x) / 4, (c[0].y + c[1].y + c[2].y + c[3].y) / 4,
            (c[0].z + c[1].z + c[2].z + c[3].z) / 4};
}

// A gallery whose camera a test may set.
class PlacedGallery : public TGallery {
public:
    using TGallery::TGallery;
    void StandAt(float x, float z, float heading) {
        PutEye(x, z);
        Cam.heading = heading;
        Cam.pitch = Cam.roll = 0;
        UpdateView();
    }
};

const char* AxesName(Axes a) { return a == Axes::Direct3D ? "Direct3D" : "OpenGL"; }

class GalleryNavigation : public GalleryFixture {
protected:
    // An album whose page i holds photographs (30 x 20 PNGs) in the slots of pages[i].
    void LayOut(const std::vector<std::vector<int>>& pages) {
        albumfile::AlbumDesc d = ThreePages();
        d.pages.assign(pages.size(), {});
        QImage img(30, 20, QImage::Format_RGB888);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(albumDir + "p.png"));
        for (size_t p = 0; p < pages.size(); ++p)
            for (int s : pages[p]) d.pages[p].filledSlots.push_back(Photo(s, "p.png"));
        OpenAlbum(d);
    }

    // A gallery of the style with every picture hung, its first photograph at (page, slot).
    std::unique_ptr<PlacedGallery> Hung(int style, int photos, int page, int slot, Axes axes = Axes::Direct3D) {
        core->ResumePage = page;
        core->ResumeSlot = slot;
        Only({style});
        Photos(photos, photos);
        core->GalOpts.SetSoundEffects(true);
        auto g = std::make_unique<PlacedGallery>(0, core, album.get(), axes);
        EXPECT_TRUE(g->Init(true));
        HangPictures(*g, 0);
        g->SetSoundVoice(std::make_unique<RecordingVoice>(heard));
        return g;
    }

    // Walk sounds, music and the windows, in the order they came.
    std::vector<std::string> heard;
};

// The sound played, as the log has it, without its random digit.
std::string Sound(const std::vector<std::string>& log, size_t i) {
    return i < log.size() ? log[i].substr(0, log[i].size() - 1) : std::string();
}

}  // namespace

// ---- command codes --------------------------------------------------------------------------

TEST_F(GalleryNavigation, NextAndPreviousGalleryKeepTheAlbumOrder) {
    PhotoAlbum(5);  // photographs p0..p39, eight a page
    Script({1});
    auto g = Hung(2, 12, 1, 0);
    ASSERT_EQ(g->HungCount, 12);
    auto first = [&g] { return std::pair(g->Pictures[0]->Place.page, g->Pictures[0]->Place.slot); };
    EXPECT_EQ(first(), std::pair(1, 0));

    g->Command('`');  // F8
    EXPECT_TRUE(g->CommandDone());
    EXPECT_EQ(g->PendingSound, 'd');
    EXPECT_EQ(g->HungCount, 0);
    HangPictures(*g, 0);
    EXPECT_EQ(first(), std::pair(2, 4));  // p12, after the twelve of the first gallery

    g->Command('n');  // F7
    EXPECT_TRUE(g->CommandDone());
    EXPECT_EQ(g->PendingSound, 'd');
    HangPictures(*g, 0);
    EXPECT_EQ(first(), std::pair(1, 0));  // the twelve before p12 again
}

TEST_F(GalleryNavigation, NextGalleryWhilePicturesAreStillHanging) {
    PhotoAlbum(5);
    auto g = Started(2, 12);
    HangPictures(*g, 6);
    ASSERT_FALSE(g->AllHung);
    g->Command('`');
    EXPECT_TRUE(g->CommandDone());
    EXPECT_EQ(g->HungCount, 0);
    g->RenderFrame(false);
    EXPECT_EQ(g->PendingSound, ' ');
}

TEST_F(GalleryNavigation, RebuildKeepsTheGalleryAndFlushes) {
    PhotoAlbum(3);
    auto g = Hung(2, 12, 1, 0);
    Only({1, 2}, 1);  // sequential: a new style would be the Rectangular one
    const float maxZ = g->MaxZ;
    g->Command('e');
    EXPECT_TRUE(g->CommandDone());
    EXPECT_EQ(g->Style, 2);
    EXPECT_EQ(g->MaxZ, maxZ);
    heard.clear();
    g->RenderFrame(false);
    EXPECT_EQ(heard, std::vector<std::string>{"sound FLUSH"});
}

TEST_F(GalleryNavigation, UnknownCodesDoNothing) {
    PhotoAlbum(2);
    auto g = Hung(2, 12, 1, 0);
    const gallery::Camera before = g->Cam;
    for (int code : {0, int('z'), int('H'), 200, -1}) {
        g->Command(code);
        EXPECT_FALSE(g->CommandDone()) << code;
    }
    EXPECT_EQ(g->Cam.tx, before.tx);
    EXPECT_EQ(g->Cam.tz, before.tz);
    EXPECT_EQ(g->Cam.heading, before.heading);
    EXPECT_EQ(g->PendingSound, ' ');
}

// What a movement code did: the eye moved (or only turned), a door took it to the previous or
// the next gallery, or a wall stopped it.
enum class Outcome { Moved, Previous, Next, Bump };

struct MoveCase {
    const char* name;
    int style;
    int dirSign;
    // The eye before the code: a floor point given by a function of the gallery, and a heading.
    std::function<std::pair<float, float>(const TGallery&)> at;
    float heading;
    int code;
    Outcome outcome;
    float dx = 0, dz = 0;  // the eye's move when it moved
};

// The eye just inside a round room's wall at the angle (from +z towards +x), facing outwards.
std::pair<float, float> AtWall(const TGallery& g, float angle) {
    const float r = g.MaxZ - 0.3f;
    return {std::sin(angle) * r, std::cos(angle) * r};
}

float Outwards(float angle) { return std::fmod(360 - angle * gallery::kRadToDeg + 360, 360.0f); }

TEST_F(GalleryNavigation, MovementCodesBumpAndDoors) {
    const float pi = gallery::kPi;
    const float rot1 = 13 * 2 * pi / 14;  // the Rotunda's exit with 12 photographs
    const float rot1Mirrored = 2 * pi / 14;
    const MoveCase cases[] = {
        {"corridor_forward", 2, 1, [](const TGallery&) { return std::pair(0.5f, 0.0f); }, 0, 'h', Outcome::Moved, 0, 0.4f},
        {"corridor_back", 2, 1, [](const TGallery&) { return std::pair(0.5f, 0.0f); }, 90, 'b', Outcome::Moved, 0.4f, 0},
        {"corridor_right", 2, 1, [](const TGallery&) { return std::pair(0.0f, 0.0f); }, 0, 'f', Outcome::Moved, 0.4f, 0},
        {"corridor_left", 2, 1, [](const TGallery&) { return std::pair(0.0f, 0.0f); }, 90, 'd', Outcome::Moved, 0, -0.4f},
        {"corridor_turn", 2, 1, [](const TGallery&) { return std::pair(0.0f, 0.0f); }, 355, 'a', Outcome::Moved},
        {"corridor_into_exit", 2, 1, [](const TGallery& g) { return std::pair(0.3f, g.MaxZ - 0.5f); }, 0, 'h',
         Outcome::Next},
        {"corridor_back_into_entrance", 2, 1, [](const TGallery& g) { return std::pair(-0.3f, g.MinZ + 0.5f); }, 0,
         'b', Outcome::Previous},
        {"corridor_end_wall_beside_door", 2, 1, [](const TGallery& g) { return std::pair(2.0f, g.MaxZ - 0.5f); }, 0,
         'h', Outcome::Bump},
        {"corridor_side_wall", 2, 1, [](const TGallery& g) { return std::pair(g.MaxX - 0.3f, 0.0f); }, 270, 'h',
         Outcome::Bump},
        {"corridor_step_right_into_wall", 2, 1, [](const TGallery& g) { return std::pair(g.MaxX - 0.3f, 0.0f); }, 0,
         'f', Outcome::Bump},
        {"corridor_tilt_at_wall", 2, 1, [](const TGallery& g) { return std::pair(g.MaxX - 0.1f, 0.0f); }, 0, 'j',
         Outcome::Bump},
        {"rectangle_into_side_entrance", 1, 1, [](const TGallery& g) { return std::pair(g.MinX + 0.5f, g.MinZ + 2); },
         90, 'h', Outcome::Previous},
        {"rectangle_into_end_exit", 1, 1, [](const TGallery& g) { return std::pair(g.MinX + 2, g.MinZ + 0.5f); }, 180,
         'h', Outcome::Next},
        {"rotunda_centre", 3, 1, [](const TGallery&) { return std::pair(0.0f, 0.0f); }, 180, 'h', Outcome::Moved, 0,
         -0.4f},
        {"rotunda_exit", 3, 1, [=](const TGallery& g) { return AtWall(g, rot1); }, Outwards(rot1), 'h', Outcome::Next},
        {"rotunda_entrance", 3, 1, [](const TGallery& g) { return AtWall(g, 0); }, 0, 'h', Outcome::Previous},
        {"rotunda_entrance_across_the_seam", 3, 1, [](const TGallery& g) { return AtWall(g, -0.05f); },
         Outwards(-0.05f), 'h', Outcome::Previous},
        {"rotunda_picture_wall", 3, 1, [=](const TGallery& g) { return AtWall(g, pi / 2); }, Outwards(pi / 2), 'h',
         Outcome::Bump},
        {"rotunda_mirrored_exit", 3, -1, [=](const TGallery& g) { return AtWall(g, rot1Mirrored); },
         Outwards(rot1Mirrored), 'h', Outcome::Next},
        {"rotunda_mirrored_no_door_opposite", 3, -1, [=](const TGallery& g) { return AtWall(g, rot1); },
         Outwards(rot1), 'h', Outcome::Bump},
        {"tower_exit", 6, 1, [=](const TGallery& g) { return AtWall(g, 1.5f * pi); }, Outwards(1.5f * pi), 'h',
         Outcome::Next},
    };
    PhotoAlbum(5);
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Script({c.dirSign > 0 ? 1 : 0});
        auto g = Hung(c.style, 12, 1, 0);
        ASSERT_EQ(g->DirSign, c.dirSign);
        const auto [x, z] = c.at(*g);
        g->StandAt(x, z, c.heading);
        const gallery::Camera before = g->Cam;
        const int cursorPage = g->CursorPage, cursorSlot = g->CursorSlot, hung = g->HungCount;
        heard.clear();

        g->Command(c.code);
        switch (c.outcome) {
        case Outcome::Moved:
            EXPECT_TRUE(g->CommandDone());
            EXPECT_TRUE(heard.empty());
            EXPECT_NEAR(g->EyePosition().x, x + c.dx, kEps);
            EXPECT_NEAR(g->EyePosition().z, z + c.dz, kEps);
            EXPECT_EQ(g->HungCount, hung);
            break;
        case Outcome::Previous:
        case Outcome::Next:
            EXPECT_TRUE(g->CommandDone());
            EXPECT_EQ(g->HungCount, 0);  // a new gallery
            EXPECT_EQ(g->PendingSound, 'd');
            // The next gallery goes on from the cursor; the previous one first walks it back.
            EXPECT_EQ(c.outcome == Outcome::Next, g->CursorPage == cursorPage && g->CursorSlot == cursorSlot);
            break;
        case Outcome::Bump:
            EXPECT_FALSE(g->CommandDone());
            EXPECT_EQ(heard.size(), 1u);  // at once, not with the next frame
            EXPECT_EQ(Sound(heard, 0), "sound BUMP0");
            EXPECT_EQ(g->Cam.tx, before.tx);
            EXPECT_EQ(g->Cam.tz, before.tz);
            EXPECT_EQ(g->Cam.heading, before.heading);
            EXPECT_EQ(g->Cam.pitch, before.pitch);
            EXPECT_EQ(g->HungCount, hung);
            break;
        }
    }
}

TEST_F(GalleryNavigation, TurnsAndTiltsKeepAnglesInRange) {
    PhotoAlbum(2);
    struct Case {
        int code;
        float gallery::Camera::*field;
        float from, to;
    };
    const Case cases[] = {
        {'a', &gallery::Camera::heading, 355, 5},  {'c', &gallery::Camera::heading, 5, 355},
        {'j', &gallery::Camera::pitch, 350, 5},    {'o', &gallery::Camera::pitch, 0, 345},
        {'g', &gallery::Camera::roll, 0, 15},      {'i', &gallery::Camera::roll, 10, 355},
    };
    auto g = Hung(2, 12, 1, 0);
    for (const Case& c : cases) {
        g->StandAt(0, 0, 0);
        g->Cam.*c.field = c.from;
        g->Command(c.code);
        EXPECT_TRUE(g->CommandDone()) << char(c.code);
        EXPECT_NEAR(g->Cam.*c.field, c.to, kEps) << char(c.code);
        EXPECT_EQ(g->PendingSound, c.code == 'a' || c.code == 'c' ? 't' : 's') << char(c.code);
    }
}

// What the user sees: forward brings what lies ahead nearer, straight on; right moves it to the
// left of the frame; up lowers it on the frame. The same in both engines.
TEST_F(GalleryNavigation, MovesFollowTheViewInBothEngines) {
    PhotoAlbum(2);
    for (Axes axes : {Axes::Direct3D, Axes::OpenGL}) {
        SCOPED_TRACE(AxesName(axes));
        auto g = Hung(3, 12, 1, 0, axes);
        const Vec3 ahead = Centre(g->Pictures[0]->PhotoCorners);
        g->StandAt(0.5f, -1, gallery::HeadingTo(Axes::Direct3D, 0.5f, -1, ahead.x, ahead.z));
        const QPointF was = OnScreen(*g, ahead);
        ASSERT_NEAR(was.x(), g->RenderWidth() / 2.0, 0.5);
        const float depth = InEyeSpace(*g, ahead).z;

        g->Command('h');
        EXPECT_NEAR(InEyeSpace(*g, ahead).z, depth - 0.4f, kEps);
        EXPECT_NEAR(OnScreen(*g, ahead).x(), was.x(), 0.5);
        g->Command('f');
        EXPECT_LT(OnScreen(*g, ahead).x(), was.x() - 1);
        g->Command('d');
        const QPointF back = OnScreen(*g, ahead);
        g->Command('k');
        EXPECT_GT(OnScreen(*g, ahead).y(), back.y() + 1);
        g->Command('m');
        EXPECT_NEAR(OnScreen(*g, ahead).y(), back.y(), 0.01);
    }
}

// ---- go to photo ----------------------------------------------------------------------------

struct GoToCase {
    const char* name;
    std::vector<std::vector<int>> pages;  // the slots holding photographs, page by page
    int firstPage, firstSlot, photos;     // the gallery shown before
    int page, slot;                       // asked for
    bool kept;                            // the gallery stays and the tour jumps, else a new one
    int shownPage, shownSlot;             // the picture jumped to, or the new gallery's first
};

TEST_F(GalleryNavigation, GoToPhotoJumpsOrStartsANewGallery) {
    const GoToCase cases[] = {
        {"hung_exactly", {{0, 1}, {6, 7}, {0, 4, 5}}, 2, 6, 4, 3, 4, true, 3, 4},
        {"last_below_the_slot", {{0, 1}, {6, 7}, {0, 4, 5}}, 2, 6, 5, 3, 2, true, 3, 0},
        {"first_above_after_an_earlier_page", {{0, 1}, {6, 7}, {4, 5}}, 2, 7, 3, 3, 2, true, 3, 4},
        {"gallery_begins_above_the_slot", {{0, 1}, {6, 7}, {3, 4, 5}}, 3, 4, 2, 3, 2, false, 3, 3},
        {"page_before_the_gallery", {{0, 1}, {6, 7}, {3, 4, 5}}, 3, 3, 3, 2, 7, false, 2, 7},
        {"beyond_the_last_photo_wraps_to_page_one", {{2, 5}, {6, 7}, {3, 4, 5}}, 2, 6, 2, 3, 7, false, 1, 2},
        {"empty_slots_are_passed_over", {{2, 5}, {6, 7}, {3, 4, 5}}, 3, 3, 3, 1, 3, false, 1, 5},
    };
    for (const GoToCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayOut(c.pages);
        auto g = Hung(3, c.photos, c.firstPage, c.firstSlot);
        ASSERT_EQ(g->HungCount, c.photos);
        ASSERT_EQ(g->Pictures[0]->Place.page, c.firstPage);
        ASSERT_EQ(g->Pictures[0]->Place.slot, c.firstSlot);
        g->TourEndSeen = true;  // the tour was on its way out

        g->GoToPhoto(c.page, c.slot);
        if (c.kept) {
            EXPECT_EQ(g->HungCount, c.photos);
            ASSERT_GE(g->TourTarget, 0);
            ASSERT_LT(g->TourTarget, g->HungCount);
            const TGalPict& p = *g->Pictures[size_t(g->TourTarget)];
            EXPECT_EQ(p.Place.page, c.shownPage);
            EXPECT_EQ(p.Place.slot, c.shownSlot);
            EXPECT_FALSE(g->TourEndSeen);
            // In front of the picture, facing it.
            EXPECT_NEAR(g->EyePosition().x, g->ViewPoint.x, kEps);
            EXPECT_NEAR(g->EyePosition().z, g->ViewPoint.z, kEps);
            const QPointF at = OnScreen(*g, Centre(p.PhotoCorners));
            EXPECT_NEAR(at.x(), g->RenderWidth() / 2.0, 0.5);
            EXPECT_GT(InEyeSpace(*g, Centre(p.PhotoCorners)).z, 0);
        } else {
            EXPECT_EQ(g->HungCount, 0);
            EXPECT_EQ(g->TourTarget, -1);
            EXPECT_FALSE(g->TourEndSeen);
            HangPictures(*g, 0);
            EXPECT_EQ(g->Pictures[0]->Place.page, c.shownPage);
            EXPECT_EQ(g->Pictures[0]->Place.slot, c.shownSlot);
        }
    }
}

TEST_F(GalleryNavigation, GoToPhotoFacesThePictureInBothEngines) {
    PhotoAlbum(3);
    for (int style = 1; style <= 6; ++style)
        for (Axes axes : {Axes::Direct3D, Axes::OpenGL}) {
            SCOPED_TRACE(testing::Message() << "style " << style << ", " << AxesName(axes));
            auto g = Hung(style, 12, 1, 0, axes);
            const TGalPict& p = *g->Pictures[4];
            g->GoToPhoto(p.Place.page, p.Place.slot);
            ASSERT_EQ(g->TourTarget, 4);
            const Vec3 centre = Centre(p.PhotoCorners);
            EXPECT_NEAR(OnScreen(*g, centre).x(), g->RenderWidth() / 2.0, 0.5);
            EXPECT_GT(InEyeSpace(*g, centre).z, 0);
        }
}

TEST_F(GalleryNavigation, GoToPhotoOutOfReachLeavesTheGalleryAsItIs) {
    struct Case {
        const char* name;
        int page, slot;
    };
    // Page 2 holds no photographs and its link to page 3 is broken.
    const Case cases[] = {{"page_past_the_album", 7, 0}, {"page_zero", 0, 0}, {"page_behind_the_broken_link", 3, 4},
                          {"unreadable_page_on_the_way", 2, 0}};
    albumfile::AlbumDesc d = ThreePages();
    d.pages.assign(3, {});
    for (int s = 0; s < 8; ++s) d.pages[0].filledSlots.push_back(Photo(s, "p.png")), d.pages[2].filledSlots.push_back(Photo(s, "p.png"));
    d.pages[1].nextOffset = 7;
    QImage img(30, 20, QImage::Format_RGB888);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(albumDir + "p.png"));
    OpenAlbum(d);
    Only({1, 2}, 1);  // sequential: a new gallery would change the style
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = std::make_unique<PlacedGallery>(0, core, album.get(), Axes::Direct3D);
        ASSERT_TRUE(g->Init(true));
        HangPictures(*g, 3);
        const int style = g->Style;
        g->GoToPhoto(c.page, c.slot);
        EXPECT_EQ(g->Style, style);
        EXPECT_EQ(g->HungCount, 3);
        // Hanging goes on where it was.
        HangPictures(*g, 0);
        ASSERT_GT(g->HungCount, 5);
        EXPECT_EQ(g->Pictures[3]->Place.page, 1);
        EXPECT_EQ(g->Pictures[3]->Place.slot, 3);
        EXPECT_EQ(g->Pictures[5]->Place.slot, 5);
    }
}

TEST_F(GalleryNavigation, GoToPhotoInAnAlbumWithoutPhotosEnds) {
    LayOut({{}, {}, {}});
    Only({1, 2}, 1);
    TGallery g(0, core, album.get(), Axes::Direct3D);
    ASSERT_TRUE(g.Init(true));
    HangPictures(g, 0);
    ASSERT_EQ(g.HungCount, 0);
    const int style = g.Style;
    g.GoToPhoto(2, 3);
    EXPECT_EQ(g.Style, style);
}

// ---- picking and clicks ---------------------------------------------------------------------

// The eye at the Rotunda's centre, facing a floor point.
void FaceFromCentre(PlacedGallery& g, const Vec3& p) { g.StandAt(0, 0, gallery::HeadingTo(Axes::Direct3D, 0, 0, p.x, p.z)); }

TEST_F(GalleryNavigation, PicksPicturesDoorsAndNothingInBothEngines) {
    PhotoAlbum(3);
    for (Axes axes : {Axes::Direct3D, Axes::OpenGL}) {
        SCOPED_TRACE(AxesName(axes));
        auto g = Hung(3, 12, 1, 0, axes);
        const int w = g->RenderWidth(), h = g->RenderHeight();
        const Vec3 picture = Centre(g->Pictures[5]->PhotoCorners);
        FaceFromCentre(*g, picture);
        TGallery::Hit hit = g->PickAt(w / 2, h / 2);
        EXPECT_EQ(hit.kind, TGallery::Hit::Picture);
        EXPECT_EQ(hit.index, 5);

        // Its neighbours, where they show on the frame.
        for (int i : {4, 6}) {
            const QPointF at = OnScreen(*g, Centre(g->Pictures[size_t(i)]->PhotoCorners));
            ASSERT_TRUE(at.x() >= 0 && at.x() < w) << i;
            hit = g->PickAt(int(at.x()), int(at.y()));
            EXPECT_EQ(hit.kind, TGallery::Hit::Picture) << i;
            EXPECT_EQ(hit.index, i);
        }

        // Above the pictures there is only wall.
        EXPECT_EQ(g->PickAt(w / 2, 0).kind, TGallery::Hit::Nothing);

        for (int d : {0, 1}) {
            FaceFromCentre(*g, Centre(g->Doors[size_t(d)].corners));
            hit = g->PickAt(w / 2, h / 2);
            EXPECT_EQ(hit.kind, TGallery::Hit::Door) << d;
            EXPECT_EQ(hit.index, d);
        }
    }
}

TEST_F(GalleryNavigation, DoorsWinOverPicturesInFrontOfThem) {
    PhotoAlbum(3);
    auto g = Hung(3, 12, 1, 0);
    const Vec3 door = Centre(g->Doors[1].corners);
    FaceFromCentre(*g, door);
    // A picture hung half way to the exit door, across the view.
    auto& c = g->Pictures[0]->PhotoCorners;
    const float mx = door.x / 2, mz = door.z / 2, ax = -door.z / 4, az = door.x / 4;
    c = {Vec3{mx - ax, -1, mz - az}, Vec3{mx + ax, -1, mz + az}, Vec3{mx - ax, 1, mz - az}, Vec3{mx + ax, 1, mz + az}};
    const TGallery::Hit hit = g->PickAt(g->RenderWidth() / 2, g->RenderHeight() / 2);
    EXPECT_EQ(hit.kind, TGallery::Hit::Door);
    EXPECT_EQ(hit.index, 1);
}

TEST_F(GalleryNavigation, APictureSeenAlmostEdgeOnIsNotPicked) {
    PhotoAlbum(3);
    auto g = Hung(2, 12, 1, 0);
    const TGalPict& p = *g->Pictures[0];  // on a side wall
    const Vec3 mid = Centre(p.PhotoCorners);
    const float out = p.Place.side == 'l' ? 1.0f : -1.0f;
    // Standing nearly in the photo's plane, three units along the wall, looking at its middle.
    const std::pair<float, TGallery::Hit::Kind> cases[] = {{0.05f, TGallery::Hit::Picture},
                                                           {0.00005f, TGallery::Hit::Nothing}};
    for (const auto& [off, kind] : cases) {
        const float x = mid.x + out * off, z = mid.z - 3;
        g->StandAt(x, z, gallery::HeadingTo(Axes::Direct3D, x, z, mid.x, mid.z));
        EXPECT_EQ(g->PickAt(g->RenderWidth() / 2, g->RenderHeight() / 2).kind, kind) << off;
    }
}

TEST_F(GalleryNavigation, LabyrinthWallsHidePictures) {
    PhotoAlbum(3);
    struct Case {
        const char* name;
        float x, z;  // the eye; z of NAN: level with the picture
        bool seen;
    };
    const Case cases[] = {{"from_its_own_cell", 3, NAN, true}, {"through_the_wall", -3, -3, false}};
    for (Axes axes : {Axes::Direct3D, Axes::OpenGL}) {
        SCOPED_TRACE(AxesName(axes));
        Script({1});  // DirSign +1; the entrance cell is x -6..0, z -6..0 with Unit 3
        auto g = Hung(4, 12, 1, 0, axes);
        // The picture on the plan's wall x = 0 beyond the entrance cell's wall z = 0, facing +x.
        int beyond = -1;
        for (int i = 0; i < g->HungCount; ++i) {
            const GalPlacement& p = g->Pictures[size_t(i)]->Place;
            if (p.side == 'l' && std::fabs(p.x) < 0.1f && p.z > 0) beyond = i;
        }
        ASSERT_GE(beyond, 0);
        const Vec3 c = Centre(g->Pictures[size_t(beyond)]->PhotoCorners);
        for (const Case& k : cases) {
            const float z = std::isnan(k.z) ? c.z : k.z;
            g->StandAt(k.x, z, gallery::HeadingTo(Axes::Direct3D, k.x, z, c.x, c.z));
            const TGallery::Hit hit = g->PickAt(g->RenderWidth() / 2, g->RenderHeight() / 2);
            EXPECT_EQ(hit.kind == TGallery::Hit::Picture && hit.index == beyond, k.seen) << k.name;
        }
    }
}

TEST_F(GalleryNavigation, ClickOnADoorLeavesByItOnlyForPhotoClicks) {
    PhotoAlbum(5);
    Script({1});
    for (char action : {'p', 'a', 'v'})
        for (int d : {0, 1}) {
            SCOPED_TRACE(testing::Message() << action << " on door " << d);
            auto g = Hung(3, 12, 1, 0);
            FaceFromCentre(*g, Centre(g->Doors[size_t(d)].corners));
            const int cursorPage = g->CursorPage, cursorSlot = g->CursorSlot;
            heard.clear();
            g->ClickAt(g->RenderWidth() / 2, g->RenderHeight() / 2, action);
            if (action != 'p') {
                EXPECT_EQ(g->HungCount, 12);
                continue;
            }
            EXPECT_EQ(g->HungCount, 0);
            EXPECT_EQ(d == 1, g->CursorPage == cursorPage && g->CursorSlot == cursorSlot);
            // The frame rendered at once played the exit sound.
            EXPECT_EQ(heard.size(), 1u);
            EXPECT_EQ(Sound(heard, 0), "sound EXIT0");
        }
}

struct ClickCase {
    const char* name;
    bool onPicture;  // else on the wall above the pictures
    char action;
    char player;     // no player (' '), one stopped ('p') or playing ('r')
    const char* playDir;  // the album's
    std::vector<std::string> then;
};

TEST_F(GalleryNavigation, ClickActionsOnAPictureAndOnNothing) {
    const ClickCase cases[] = {
        {"photo", true, 'p', ' ', "/music/here", {"sound CLIK0", "photo 1/5 for 0 ms, frame 202"}},
        {"video", true, 'v', ' ', "/music/here", {"sound CLIK0", "video v5.avi playing"}},
        {"audio", true, 'a', 'p', "/music/here", {"sound CLIK0", "music: file a5.mp3"}},
        {"audio_over_music", true, 'a', 'r', "/music/here", {}},  // neither the click nor the file over the music
        {"audio_without_a_player", true, 'a', ' ', "/music/here", {"sound CLIK0", "notify 888"}},
        {"photo_on_nothing", false, 'p', ' ', "/music/here", {}},
        {"video_on_nothing", false, 'v', ' ', "/music/here", {"video last.avi stopped"}},
        {"audio_on_nothing", false, 'a', 'p', "/music/here", {"music: dir /music/here", "notify 888"}},
        {"audio_on_nothing_without_a_player", false, 'a', ' ', "/music/here", {"notify 888"}},
        {"audio_on_nothing_without_folders", false, 'a', 'p', "", {"notify 888"}},
    };
    albumfile::AlbumDesc d = ThreePages();
    d.pages.assign(2, {});
    QImage img(30, 20, QImage::Format_RGB888);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(albumDir + "p.png"));
    for (int n = 0; n < 16; ++n) {
        albumfile::SlotDesc slot = Photo(n % 8, "p.png");
        slot.audio = "a" + QByteArray::number(n) + ".mp3";
        slot.video = "v" + QByteArray::number(n) + ".avi";
        d.pages[size_t(n / 8)].filledSlots.push_back(slot);
    }
    OpenAlbum(d);
    core->CurVideo = QStringLiteral("last.avi");
    core->SaverNotify = [this](int code) { heard.push_back("notify " + std::to_string(code)); };
    core->Media.runPhoto = [this](TAppCore&, const ShowPhotoRequest& r) {
        heard.push_back("photo " + std::to_string(r.page) + "/" + std::to_string(r.slot) + " for " +
                        std::to_string(r.timeLimitMs) + " ms, frame " + std::to_string(r.frame));
    };
    core->Media.runVideo = [this](TAppCore&, const ShowVideoRequest& r) {
        heard.push_back("video " + r.file.toStdString() + (r.autoPlay ? " playing" : " stopped"));
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        core->AudPlay.reset();
        album->PlayDir = c.playDir;
        if (c.player != ' ') {
            auto player = std::make_unique<FakeMusicPlayer>(heard);
            player->state = c.player;
            core->AudPlay = std::move(player);
        }
        auto g = Hung(3, 12, 1, 0);
        FaceFromCentre(*g, Centre(g->Pictures[5]->PhotoCorners));
        heard.clear();
        g->ClickAt(g->RenderWidth() / 2, c.onPicture ? g->RenderHeight() / 2 : 0, c.action);
        std::vector<std::string> got = heard;
        if (!got.empty() && got[0].rfind("sound ", 0) == 0) got[0] = Sound(got, 0);
        EXPECT_EQ(got, c.then);
    }
}

// ---- album change ---------------------------------------------------------------------------

TEST_F(GalleryNavigation, SetAlbumHangsTheNextGalleryFromTheOtherAlbumsPage) {
    PhotoAlbum(3);
    auto g = Hung(2, 12, 1, 0);
    ASSERT_EQ(g->CursorSlot, 3);  // the twelfth photograph: page 2, slot 3

    TAlbum other(core);
    ASSERT_NO_FATAL_FAILURE(OpenOtherAlbum(other, 3));

    g->SetAlbum(&other);
    g->Command('`');
    HangPictures(*g, 0);
    ASSERT_GT(g->HungCount, 0);
    EXPECT_EQ(g->Pictures[0]->Place.page, 3);
    EXPECT_EQ(g->Pictures[0]->Place.slot, 4);
    EXPECT_EQ(g->Pictures[0]->PhotoPath, "q20.png");
    EXPECT_EQ(g->Pictures[0]->Place.width, 2 * 20.0f / 30);  // the other album's portrait photo
}
