// Framing a photo: the geometry numbers, and the pixels of unframed, plain and texture frames.
#include <QDir>
#include <QTemporaryDir>
#include <QTextBrowser>  // test_core.h holds a QPointer to one
#include <gtest/gtest.h>

#include "core/TAppCore.h"
#include "show/slide_compose.h"
#include "tests/imglib/dib_test_util.h"
#include "tests/support/test_core.h"
#include "tests/support/texture_decodes.h"

using dibtest::Bgr;
using dibtest::Px;
using OrbImgUt::TDibImg;
using OrbImgUt::TRect;

namespace {

// Bgr lists blue first, so this is full red; the photo is painted with it and the screen with
// kBlack, so any pixel tells which one reached it.
const Bgr kRed{0, 0, 255};
const Bgr kBlack{0, 0, 0};
// The colour passed last to FramePicture; the plain frame test expects it on the frame ring.
constexpr OrbImgUt::COLORREF kPlain = OrbImgUt::Rgb(0, 200, 0);

// Repaints the whole image, which also resets the screen between loop rounds.
void Solid(TDibImg& img, int w, int h, Bgr c) { dibtest::Paint(img, w, h, [c](int, int) { return c; }); }

TEST(FrameGeometry, PhotoFillingTheCellIsPulledIn) {
    // 800 x 600 in 1000 x 600 at 11 %: C = 39; the frame does not fit above and below, so the cell
    // loses 39 pixels there.
    const TFrameGeometry g = FrameGeometry(800, 600, TRect{0, 0, 1000, 600}, 11);
    // The cell loses the thickness at the top and at the bottom, so fitH is 600 - 2 x 39 = 522.
    // The width keeps all 1000.
    EXPECT_EQ(g.cell, (TRect{0, 39, 1000, 561}));
    EXPECT_EQ(g.thickness, 39);
    EXPECT_EQ(g.fitW, 1000);
    EXPECT_EQ(g.fitH, 522);
}

// A photo that already fits with its frame leaves the cell alone, and the fit stays at the photo's
// own 100 x 50.
TEST(FrameGeometry, SmallPhotoKeepsItsCell) {
    const TFrameGeometry g = FrameGeometry(100, 50, TRect{10, 20, 410, 320}, 11);
    EXPECT_EQ(g.cell, (TRect{10, 20, 410, 320}));
    EXPECT_EQ(g.thickness, 5);  // 100 x 0.444 x 0.11 = 4.88
    EXPECT_EQ(g.fitW, 100);
    EXPECT_EQ(g.fitH, 50);
}

TEST(FrameGeometry, ZeroWidthKeepsTheMinimumThickness) {
    // Percent 0 still gives a 2 pixel frame. The tiles still come out at 100 along the longer side
    // and 67 (about 200/300 of 100) along the shorter.
    EXPECT_EQ(FrameGeometry(100, 50, TRect{0, 0, 400, 300}, 0).thickness, 2);
    const TFrameTiles t = FrameTiles(300, 200, 0);
    EXPECT_EQ(t.across, 100);
    EXPECT_EQ(t.down, 67);
}

TEST(FrameGeometry, CellTooSmallForAnyPhoto) {
    // A 2 x 2 cell, or one with no width, has no room for frame and photo, so the cell comes back
    // empty.
    EXPECT_EQ(FrameGeometry(800, 600, TRect{0, 0, 2, 2}, 20).cell, TRect{});
    EXPECT_EQ(FrameGeometry(800, 600, TRect{5, 5, 5, 9}, 11).cell, TRect{});
}

struct TilesCase {
    int I, J, percent, across, down;
};
TEST(FrameTiles, AboutOneTilePerPercentAlongTheLongerSide) {
    // 696 x 522 is 800 x 600 fitted to the 522 height left by the first geometry test. Swapping
    // the sides swaps the counts, and the 3 pixel side still gets one tile.
    for (const TilesCase& c : {TilesCase{696, 522, 11, 9, 7}, TilesCase{522, 696, 11, 7, 9}, TilesCase{500, 500, 20, 5, 5},
                               TilesCase{3, 900, 1, 1, 100}, TilesCase{2, 1, 1, 2, 1}}) {
        const TFrameTiles t = FrameTiles(c.I, c.J, c.percent);
        EXPECT_EQ(t.across, c.across) << c.I << "x" << c.J << " " << c.percent;
        EXPECT_EQ(t.down, c.down) << c.I << "x" << c.J << " " << c.percent;
    }
}

class FramePictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        Solid(screen, 1000, 600, kBlack);
        Solid(photo, 800, 600, kRed);
    }
    // Makes the core only on first use, so each test that needs it gets one and the others pay
    // nothing.
    TAppCore& Core() { return tc.core ? *tc.core : tc.Make(); }

    TestCore tc;
    TDibImg screen, photo;
};

TEST_F(FramePictureTest, UnframedKeepsCaptionSpace) {
    TRect r{0, 0, 1000, 600};
    int width = 11;
    // Unframed, the photo is fitted into 1000 x 560, which leaves 40 for the caption: 800 x 600
    // scaled to 560 high is 746.7, rounded to 747. Centred, it gives (1000 - 747) / 2 = 126 on the
    // left.
    FramePicture(Core(), screen, &photo, r, false, kNoFrame, width, 40, kPlain);
    // Fitted into 1000 x 560: 747 wide, centred.
    EXPECT_EQ(r, (TRect{126, 0, 873, 560}));
    EXPECT_EQ(width, 11);
    EXPECT_EQ(Px(screen, 500, 300), kRed);
    // Row 580 lies in the caption space below the photo, so it stays background.
    EXPECT_EQ(Px(screen, 500, 580), kBlack);
    EXPECT_EQ(Px(screen, 100, 300), kBlack);
}

TEST_F(FramePictureTest, SmallUnframedPhotoIsEnlargedOnlyWithCaptionSpace) {
    Solid(photo, 100, 50, kRed);
    for (const int space : {0, 20}) {
        TRect r{0, 0, 400, 300};
        int width = 11;
        FramePicture(Core(), screen, &photo, r, false, kNoFrame, width, space, kPlain);
        // With no caption space the 100 x 50 photo keeps its size, centred at (150, 125). With 20
        // it is enlarged to 400 x 200 and centred in the 280 high box, so its top is 40.
        if (space == 0)
            EXPECT_EQ(r, (TRect{150, 125, 250, 175}));
        else
            EXPECT_EQ(r, (TRect{0, 40, 400, 240}));
    }
}

TEST_F(FramePictureTest, PlainFrameAroundThePhoto) {
    TRect r{0, 0, 1000, 600};
    int width = 11;
    FramePicture(Core(), screen, &photo, r, false, kPlainFrame, width, 40, kPlain);
    // 800 x 600 fitted into 1000 x 522 is 696 wide, and centring puts it at 152. The width comes
    // back as the frame thickness, 39.
    EXPECT_EQ(r, (TRect{152, 39, 848, 561}));
    EXPECT_EQ(width, 39);
    const Bgr green = dibtest::Of(kPlain);
    // The left frame runs from 113 to 151 and the right one from 848 to 886. The rows 0 and 599
    // are frame because 39 - 39 = 0 and 561 + 38 = 599.
    EXPECT_EQ(Px(screen, 152 - 39, 300), green);
    EXPECT_EQ(Px(screen, 151, 300), green);
    EXPECT_EQ(Px(screen, 848 + 38, 300), green);
    EXPECT_EQ(Px(screen, 500, 0), green);
    EXPECT_EQ(Px(screen, 500, 599), green);
    EXPECT_EQ(Px(screen, 113 - 1, 300), kBlack);
    EXPECT_EQ(Px(screen, 887, 300), kBlack);
    EXPECT_EQ(Px(screen, 500, 300), kRed);
}

TEST_F(FramePictureTest, TextureFrameSurroundsThePhoto) {
    Solid(photo, 300, 200, kRed);
    TRect r{100, 100, 700, 500};
    int width = 11;
    ASSERT_TRUE(PrepareTextures(Core(), {ResourceTextures::Frame(1)}));
    FramePicture(Core(), screen, &photo, r, false, 1, width, 40, kPlain);
    // The photo keeps its 300 x 200 and is centred in the box; only the frame thickness comes from
    // the percent.
    EXPECT_EQ(r, (TRect{250, 200, 550, 400}));
    const int d = width;
    EXPECT_EQ(d, 15);  // 300 x 0.444 x 0.11 = 14.65
    // Every pixel of the ring around the photo is frame, not background; inside stays the photo.
    int background = 0, total = 0;
    for (int y = r.top - d; y < r.bottom + d; ++y)
        for (int x = r.left - d; x < r.right + d; ++x) {
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            if (inside) {
                ASSERT_EQ(Px(screen, x, y), kRed) << x << "," << y;
                continue;
            }
            ++total;
            if (Px(screen, x, y) == kBlack) ++background;
        }
    // Up to one ring pixel in fifty may still show background.
    EXPECT_LT(background, total / 50) << "the frame covers its ring";
    // Just past the ring on the left, and on the row just below it, the screen keeps its
    // background.
    EXPECT_EQ(Px(screen, r.left - d - 1, 300), kBlack);
    EXPECT_EQ(Px(screen, 400, r.bottom + d), kBlack);
}

// A frame texture that is missing, or not decoded yet, gives the unframed photo with its caption
// space; the framing never decodes one itself.
TEST_F(FramePictureTest, TextureNotKeptFallsBackToUnframed) {
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "not decoded yet");
        // A fresh core for each round, so that no texture from the other round is kept.
        TestCore fresh;
        TAppCore& core = fresh.Make();
        const auto log = TextureDecodeLog::Watch(core);
        if (missing) {
            // An empty folder as the only texture search path, so preparing frame 3 finds no file;
            // it still reports success. The old paths are put back at once.
            QTemporaryDir empty;
            const QStringList paths = QDir::searchPaths("textures");
            QDir::setSearchPaths("textures", {empty.path()});
            EXPECT_TRUE(PrepareTextures(core, {ResourceTextures::Frame(3)}));
            QDir::setSearchPaths("textures", paths);
        }
        Solid(screen, 1000, 600, kBlack);
        TRect r{0, 0, 1000, 600};
        int width = 11;
        FramePicture(core, screen, &photo, r, false, 3, width, 40, kPlain);
        // Unframed, the width is left as passed in.
        EXPECT_EQ(width, 11);
        EXPECT_EQ(r, (TRect{100, 0, 900, 600}));
        EXPECT_EQ(Px(screen, 99, 300), kBlack);
        // The only decode counted is the one made by the preparation when the file is missing;
        // FramePicture adds none.
        EXPECT_EQ(log->Total(), missing ? 1 : 0);
    }
}

// A choice that varies picks among the thirteen at random; the pick it draws with is the kept one.
TEST_F(FramePictureTest, VaryingChoicePicksTextureAtRandom) {
    Solid(photo, 300, 200, kRed);
    ASSERT_TRUE(PrepareTextures(Core(), {ResourceTextures::Frame(7)}));
    for (const auto& [pick, framed] : {std::pair{6, true}, std::pair{0, false}}) {
        SCOPED_TRACE(pick);
        // The scripted draw returns pick; the comment below shows pick 6 choosing texture 7 and
        // pick 0 choosing texture 1.
        tc.random = platform::ScriptedRandom({pick});
        Solid(screen, 1000, 600, kBlack);
        TRect r{100, 100, 700, 500};
        int width = 11;
        FramePicture(Core(), screen, &photo, r, false, 'y', width, 0, kPlain);
        // Texture 7 framed the photo; texture 1, never decoded, left it unframed.
        EXPECT_EQ(Px(screen, r.left - 2, (r.top + r.bottom) / 2) != kBlack, framed);
    }
}

TEST_F(FramePictureTest, ActualSizeDrawsUnframedAndUnscaled) {
    Solid(photo, 100, 50, kRed);
    TRect r{10, 20, 210, 220};
    int width = 11;
    // Actual size ignores the plain frame and the caption space. The 100 x 50 photo is centred in
    // the 200 x 200 box: 10 + 50 = 60 and 20 + 75 = 95.
    FramePicture(Core(), screen, &photo, r, true, kPlainFrame, width, 30, kPlain);
    EXPECT_EQ(r, (TRect{60, 95, 160, 145}));
    EXPECT_EQ(width, 11);
    EXPECT_EQ(Px(screen, 59, 100), kBlack);
}

}  // namespace
