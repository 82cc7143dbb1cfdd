/*
 * Checks how DrawImg places a picture into a rectangle on a DeviceContext. A table of picture
 * sizes, boxes, centring flags and modes fixes both the rectangle DrawImg writes back and the part
 * of the picture that must land in it. Further tests cover mirroring, stretching, margins painted
 * with the selected brush, inputs that draw nothing, and the same drawing on a widget painter.
 * Every test paints a source TDibImg with dibtest::Paint and fills a target with a known colour.
 * It then calls DrawImg with a rectangle that is both input and output, and reads the pixels back
 * with Px, whose Bgr values hold blue, green, red in that order.
 */
#include <gtest/gtest.h>

#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "imglib/draw_img.h"
#include "tests/imglib/dib_test_util.h"

using namespace OrbImgUt;
using dibtest::Bgr;
using dibtest::Px;

namespace {

// Background of every target: a pixel that still has this colour after drawing was not touched.
const Bgr kGrey{90, 90, 90};
// Larger than every box in the table, so the pixels around the drawn rectangle can also be
// checked.
const int kTargetW = 220, kTargetH = 230;

// One row of the geometry table. iw and ih give the picture size, box is the rectangle handed to
// DrawImg, and drawn is the rectangle it must hand back. In the table, mode 0 draws at actual
// size, mode 1 fits the picture inside the box, and modes 2 and 7 fill the box by cropping.
struct GeoCase {
    const char* name;
    int iw, ih;
    TRect box;
    bool centre;
    int16_t mode;
    TRect drawn;
    TRect source;  // the part of the picture that must appear, as left, top, right, bottom
};

// gtest calls this overload to print a failing parameter, so a failure shows the case name rather
// than raw bytes.
void PrintTo(const GeoCase& c, std::ostream* os) { *os << c.name; }

// Inside the expected source part: green with a blue outline one pixel wide; elsewhere red. A drawing
// that takes any pixel from outside the part shows red; one that takes less misses blue at its edges.
void MarkSource(TDibImg& pic, const GeoCase& c) {
    const TRect s = c.source;
    dibtest::Paint(pic, c.iw, c.ih, [&](int x, int y) {
        // Right and bottom are exclusive, as they are for TRect throughout these tests.
        if (x < s.left || x >= s.right || y < s.top || y >= s.bottom) return Bgr{0, 0, 255};
        // The blue outline lies on the innermost pixels of the part, so a drawing that crops even
        // one row or column loses it.
        if (x == s.left || x == s.right - 1 || y == s.top || y == s.bottom - 1) return Bgr{255, 0, 0};
        return Bgr{0, 255, 0};
    });
}

class DrawImgGeometry : public ::testing::TestWithParam<GeoCase> {};

TEST_P(DrawImgGeometry, DrawnRectangleAndSourcePart) {
    const GeoCase& c = GetParam();
    TDibImg pic;
    MarkSource(pic, c);
    TDibImg target;
    dibtest::Paint(target, kTargetW, kTargetH, [](int, int) { return kGrey; });
    DeviceContext dc(target);
    TRect rect = c.box;
    // Passed as false, false, 0: no stretching, no margin painting and no mirroring, so only the
    // placement is under test.
    DrawImg(dc, &pic, &rect, c.centre, c.mode, false, false, 0);
    ASSERT_EQ(rect, c.drawn);
    const TRect d = c.drawn;
    // Outside the drawn rectangle the target must stay grey. Inside it the red channel must be 0,
    // because scaling that pulled in any red pixel, even blended, would leave some red.
    for (int y = 0; y < kTargetH; ++y)
        for (int x = 0; x < kTargetW; ++x) {
            const Bgr p = Px(target, x, y);
            if (x < d.left || x >= d.right || y < d.top || y >= d.bottom)
                ASSERT_EQ(p, kGrey) << "outside the drawn rectangle at " << x << "," << y;
            else
                ASSERT_EQ(p[2], 0) << "a pixel from outside the source part at " << x << "," << y;
        }
    // Midpoints of the four edges must carry some blue from the outline. For fit_centred, drawn
    // {0,25,200,175} gives mx 100 and my 100, and the centre must be pure green.
    const int mx = (d.left + d.right) / 2, my = (d.top + d.bottom) / 2;
    EXPECT_GT(Px(target, d.left, my)[0], 0) << "left edge of the source part";
    EXPECT_GT(Px(target, d.right - 1, my)[0], 0) << "right edge";
    EXPECT_GT(Px(target, mx, d.top)[0], 0) << "top edge";
    EXPECT_GT(Px(target, mx, d.bottom - 1)[0], 0) << "bottom edge";
    EXPECT_EQ(Px(target, mx, my), (Bgr{0, 255, 0}));
}

// Worked rows. fit_centred scales 400x300 by 0.5 to 200x150 and centres it with (200-150)/2 = 25.
// fill_centred scales by 200/300, so only 300 source columns fit, starting at (400-300)/2 = 50.
// fit_offset_box scales 120x90 by 55/90 to a width of 73, giving right 5+73 = 78. actual_centred
// puts 100x50 at 10+(200-100)/2 = 60 and 20+(200-50)/2 = 95. actual_centred_clipped keeps source
// columns 50..250 of 300.
INSTANTIATE_TEST_SUITE_P(
    Table, DrawImgGeometry,
    ::testing::Values(
        GeoCase{"fit_centred", 400, 300, {0, 0, 200, 200}, true, 1, {0, 25, 200, 175}, {0, 0, 400, 300}},
        GeoCase{"fit_top", 400, 300, {0, 0, 200, 200}, false, 1, {0, 0, 200, 150}, {0, 0, 400, 300}},
        GeoCase{"fill_centred", 400, 300, {0, 0, 200, 200}, true, 2, {0, 0, 200, 200}, {50, 0, 350, 300}},
        GeoCase{"fill_left", 400, 300, {0, 0, 200, 200}, false, 2, {0, 0, 200, 200}, {0, 0, 300, 300}},
        GeoCase{"portrait_fit_centred", 300, 400, {0, 0, 200, 200}, true, 1, {25, 0, 175, 200}, {0, 0, 300, 400}},
        GeoCase{"portrait_fill_centred", 300, 400, {0, 0, 200, 200}, true, 7, {0, 0, 200, 200}, {0, 50, 300, 350}},
        GeoCase{"portrait_fill_top", 300, 400, {0, 0, 200, 200}, false, 2, {0, 0, 200, 200}, {0, 0, 300, 300}},
        GeoCase{"fit_enlarges", 50, 25, {0, 0, 200, 200}, true, 1, {0, 50, 200, 150}, {0, 0, 50, 25}},
        GeoCase{"fit_offset_box", 120, 90, {5, 5, 100, 60}, false, 1, {5, 5, 78, 60}, {0, 0, 120, 90}},
        GeoCase{"actual_centred", 100, 50, {10, 20, 210, 220}, true, 0, {60, 95, 160, 145}, {0, 0, 100, 50}},
        GeoCase{"actual_centred_clipped", 300, 100, {0, 0, 200, 200}, true, 0, {0, 50, 200, 150}, {50, 0, 250, 100}},
        GeoCase{"actual_centred_clipped_offset_box", 300, 100, {10, 0, 210, 200}, true, 0, {10, 50, 210, 150},
                {50, 0, 250, 100}},
        GeoCase{"actual_top_left_clipped", 300, 100, {0, 0, 200, 200}, false, 0, {0, 0, 200, 100}, {0, 0, 200, 100}},
        GeoCase{"actual_larger_both_ways", 400, 300, {0, 0, 200, 200}, false, 0, {0, 0, 200, 200}, {0, 0, 200, 200}},
        GeoCase{"fit_same_size_is_one_to_one", 200, 200, {0, 0, 200, 200}, true, 1, {0, 0, 200, 200}, {0, 0, 200, 200}},
        GeoCase{"fill_same_size_is_one_to_one", 150, 90, {30, 40, 180, 130}, false, 2, {30, 40, 180, 130},
                {0, 0, 150, 90}}),
    [](const ::testing::TestParamInfo<GeoCase>& i) { return std::string(i.param.name); });

// Gives each pixel of a small picture its own colour, so a swapped or shifted pixel is caught; the
// uint8_t casts wrap larger values.
Bgr Pattern(int x, int y) { return Bgr{uint8_t(40 * x + 3), uint8_t(50 * y + 5), uint8_t(x + y)}; }

// Mirror value 1 on a two-pixel row must exchange the pixels and leave the rectangle as it was.
TEST(DrawImg, MirrorOfTwoPixelsSwapsThem) {
    TDibImg pic;
    dibtest::Paint(pic, 2, 1, Pattern);
    TDibImg target;
    target.CreateDib(2, 1, 0, 0);
    DeviceContext dc(target);
    TRect rect{0, 0, 2, 1};
    DrawImg(dc, &pic, &rect, false, 0, false, false, 1);
    EXPECT_EQ(rect, (TRect{0, 0, 2, 1}));
    EXPECT_EQ(Px(target, 0, 0), Pattern(1, 0));
    EXPECT_EQ(Px(target, 1, 0), Pattern(0, 0));
}

// Draws the same picture once plainly and once with mirror 1, 2 and 3. Bit 1 reverses x and bit 2
// reverses y, and DrawImg must hand back the same rectangle in both draws. With a drawn left 3 and
// right 25, x 3 is compared with x 24.
TEST(DrawImg, MirroringFlipsTheDrawnRectangleExactly) {
    TDibImg pic;
    dibtest::Paint(pic, 6, 4, Pattern);
    // Mode 0 takes the actual-size path and mode 1 the scaling path, so mirroring is checked on
    // both.
    for (int16_t mode : {0, 1}) {
        TDibImg plain, mirrored;
        plain.CreateDib(30, 20, 0, 0);
        mirrored.CreateDib(30, 20, 0, 0);
        for (char mirror : {1, 2, 3}) {
            TRect a{3, 2, 25, 19}, b = a;
            DeviceContext pdc(plain), mdc(mirrored);
            DrawImg(pdc, &pic, &a, true, mode, false, false, 0);
            DrawImg(mdc, &pic, &b, true, mode, false, false, mirror);
            ASSERT_EQ(a, b);
            for (int y = a.top; y < a.bottom; ++y)
                for (int x = a.left; x < a.right; ++x) {
                    const int fx = mirror & 1 ? a.left + a.right - 1 - x : x;
                    const int fy = mirror & 2 ? a.top + a.bottom - 1 - y : y;
                    ASSERT_EQ(Px(mirrored, x, y), Px(plain, fx, fy)) << int(mirror) << " mode " << mode;
                }
        }
    }
}

// With stretch set, the green picture covers the whole 20x40 box even though its shape differs.
// The rectangle comes back unchanged, and the red brush shows nowhere.
TEST(DrawImg, StretchCoversTheBoxAndKeepsTheRectangle) {
    TDibImg pic;
    dibtest::Paint(pic, 40, 10, [](int, int) { return Bgr{0, 255, 0}; });
    TDibImg target;
    dibtest::Paint(target, 50, 50, [](int, int) { return kGrey; });
    DeviceContext dc(target);
    dc.SetStretchMode(StretchMode::ColorOnColor);
    dc.SelBrush(Rgb(255, 0, 0));
    TRect rect{5, 5, 25, 45};
    DrawImg(dc, &pic, &rect, true, 1, true, true, 0);
    EXPECT_EQ(rect, (TRect{5, 5, 25, 45}));
    // DrawImg leaves the context in Halftone even though ColorOnColor was selected before the
    // call.
    EXPECT_EQ(dc.GetStretchMode(), StretchMode::Halftone);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const bool in = x >= 5 && x < 25 && y >= 5 && y < 45;
            ASSERT_EQ(Px(target, x, y), in ? (Bgr{0, 255, 0}) : kGrey) << "no margins with stretch";
        }
}

// Fit with centring draws 40x20 into a 40x40 box as {0,10,40,30}. The black brush fills the
// remaining box area above and below it, and the target beyond the box stays grey.
TEST(DrawImg, MarginsFillFromTheOriginToTheBox) {
    TDibImg pic;
    dibtest::Paint(pic, 40, 20, [](int, int) { return Bgr{0, 255, 0}; });
    TDibImg target;
    dibtest::Paint(target, 60, 60, [](int, int) { return kGrey; });
    DeviceContext dc(target);
    dc.SelBrush(Rgb(0, 0, 0));
    TRect rect{0, 0, 40, 40};
    DrawImg(dc, &pic, &rect, true, 1, false, true, 0);
    ASSERT_EQ(rect, (TRect{0, 10, 40, 30}));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const Bgr want = (x >= 40 || y >= 40) ? kGrey : (y >= 10 && y < 30) ? Bgr{0, 255, 0} : Bgr{0, 0, 0};
            ASSERT_EQ(Px(target, x, y), want) << x << "," << y;
        }
}

// The first case is a missing picture: the box is still painted with the brush, from the origin to
// its right and bottom, as in the margins test. A picture without pixels, or a box with zero or
// negative width or height, leaves the target grey. The rectangle comes back unchanged in every
// case.
TEST(DrawImg, NothingToDraw) {
    TDibImg empty;
    // CreateDib refuses a zero width, which makes a picture with no pixels.
    EXPECT_FALSE(empty.CreateDib(0, 10, 0, 0));
    TDibImg pic;
    dibtest::Paint(pic, 4, 4, Pattern);
    struct Case {
        const char* name;
        const TDibImg* picture;
        TRect box;
        bool paintsBox;
    };
    for (const Case c : {Case{"missing picture", nullptr, {3, 3, 12, 9}, true},
                         Case{"picture without pixels", &empty, {3, 3, 12, 9}, false},
                         Case{"zero-width box", &pic, {10, 0, 10, 20}, false},
                         Case{"inverted box", &pic, {12, 3, 2, 9}, false},
                         Case{"zero-height box", &pic, {0, 5, 20, 5}, false}}) {
        for (bool stretch : {false, true}) {
            TDibImg target;
            dibtest::Paint(target, 20, 20, [](int, int) { return kGrey; });
            DeviceContext dc(target);
            dc.SelBrush(Rgb(1, 1, 1));
            TRect rect = c.box;
            DrawImg(dc, c.picture, &rect, true, 1, stretch, true, 3);
            EXPECT_EQ(rect, c.box) << c.name;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) {
                    const bool painted = c.paintsBox && x < c.box.right && y < c.box.bottom;
                    ASSERT_EQ(Px(target, x, y), painted ? (Bgr{1, 1, 1}) : kGrey) << c.name << " " << x << "," << y;
                }
        }
    }
}

// Hands a draw with fit, centring, margins in a blue brush and mirror 2 to
// dibtest::ExpectSameOnPainter, on a 40x30 surface that starts black.
TEST(DrawImg, PaintsAWidgetLikeABitmap) {
    TDibImg pic;
    dibtest::Paint(pic, 13, 7, Pattern);
    dibtest::ExpectSameOnPainter(40, 30, Bgr{0, 0, 0}, [&](DeviceContext& dc) {
        dc.SelBrush(Rgb(9, 9, 200));
        TRect rect{0, 0, 40, 30};
        DrawImg(dc, &pic, &rect, true, 1, false, true, 2);
    });
}

}  // namespace
