/*
 * Tests for the drawing calls on bottom-up 24-bit bitmaps and for PaintDib, which puts such a
 * bitmap on a QPainter target. Each test builds a source with dibtest::Paint, usually the
 * all-distinct Pattern, draws through a DeviceContext over a TDibImg, and reads pixels back
 * top-down with Px. The calls covered are PatBlt, BitBlt, StretchBlt in both modes, Rectangle and
 * text. ExpectSameOnPainter runs one drawing on both kinds of target and compares the results. A
 * DeviceContext is often a temporary, so each call's effect is checked on the image after the
 * statement ends.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <cstdlib>

#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "tests/imglib/dib_test_util.h"

using namespace OrbImgUt;
using dibtest::Bgr;
using dibtest::Of;
using dibtest::Px;

namespace {

// Background for the tests, so that any pixel an operation should leave alone can be checked
// against it.
const Bgr kGrey{90, 90, 90};

// A picture with a different colour in every pixel.
Bgr Pattern(int x, int y) { return Bgr{uint8_t(17 * x + 3), uint8_t(29 * y + 5), uint8_t(7 * x * y + 11)}; }

// Paint calls CreateDib first, so this also resizes the image and wipes it; the later test reuses
// dst after a FillGrey for that reason.
void FillGrey(TDibImg& img, int w, int h) {
    dibtest::Paint(img, w, h, [](int, int) { return kGrey; });
}

// Rows are stored bottom-up. In a 2-row image, Row(1) is last in memory and holds the top row, and
// each pixel is stored as blue, green, red, so red 255 sits at byte 2.
TEST(DibDraw, TopLeftLandsInTheLastMemoryRow) {
    TDibImg img;
    img.CreateDib(3, 2, 0, 0);
    DeviceContext dc(img);
    dc.SelBrush(Rgb(255, 0, 0));
    dc.PatBlt(0, 0, 1, 1);
    const uint8_t* last = img.Row(1);
    EXPECT_EQ(last[0], 0);
    EXPECT_EQ(last[1], 0);
    EXPECT_EQ(last[2], 255) << "blue, green, red in memory";
    EXPECT_EQ(img.Row(0)[2], 0) << "the bottom row is untouched";
    // Byte 5 is the red byte of pixel (1, 0), which the 1 x 1 brush must not reach; a fresh image
    // is all zeros.
    EXPECT_EQ(last[3 + 2], 0);
}

// The paint path draws the bottom-up rows straight onto the targets a screen uses: every pixel
// lands upright at its place, whatever the row padding.
TEST(DibDraw, PaintDibDrawsEveryPixelUpright) {
    // At 3 bytes per pixel, widths 1, 3 and 5 need row padding (a 5-pixel row is 15 bytes in a
    // 16-byte stride), so a wrong stride would show up as skewed rows.
    const QSize sizes[] = {{1, 1}, {3, 2}, {5, 7}, {64, 33}, {3, 150}};  // the last in bands
    for (const QSize size : sizes) {
        TDibImg img;
        dibtest::Paint(img, size.width(), size.height(), Pattern);
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            // The target is 4 x 5 larger and the painter is shifted by (2, 3), so a margin on
            // every side shows any pixel drawn outside the picture.
            QImage target(size + QSize(4, 5), format);
            target.fill(Qt::black);
            {
                QPainter p(&target);
                p.translate(2, 3);
                PaintDib(p, img);
            }
            // The caller's rows, left at another size by the paint before, are made anew.
            QImage rows(7, 9, QImage::Format_RGB32);
            // The rows buffer starts at 7 x 9, which matches no size in the list, so PaintDib must
            // rebuild it; equality with the first paint proves that reuse path draws the same.
            QImage again(target.size(), format);
            again.fill(Qt::black);
            {
                QPainter p(&again);
                p.translate(2, 3);
                PaintDib(p, img, rows);
            }
            EXPECT_EQ(again, target) << "with the caller's rows";
            // Counts mismatches over the picture area, offset by the (2, 3) translation.
            int wrong = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) wrong += dibtest::Px(target, x + 2, y + 3) != Pattern(x, y);
            EXPECT_EQ(wrong, 0) << size.width() << "x" << size.height() << " format " << format;
            // (1, 2) is just above and left of the picture's top-left at (2, 3), and (w + 2, h +
            // 3) is just past its bottom-right.
            EXPECT_EQ(target.pixel(1, 2), qRgb(0, 0, 0)) << "nothing outside";
            EXPECT_EQ(target.pixel(size.width() + 2, size.height() + 3), qRgb(0, 0, 0)) << "nothing outside";
        }
    }
}

TEST(DibDraw, PatBltClipsToTheImage) {
    struct Case {
        int x, y, w, h;
        // The expected painted area is half-open. For example, {-2, -2, 4, 3} covers x -2..1 and y
        // -2..0, which clip to 0..2 and 0..1.
        int l, t, r, b;  // what gets painted
    };
    // A zero width paints nothing, and x 9 lies wholly right of the 5-wide image. Negative extents
    // span back from the origin: {3, 3, -2, -1} paints x 1..2 and y 2.
    for (const Case c : {Case{-2, -2, 4, 3, 0, 0, 2, 1}, Case{3, 2, 10, 10, 3, 2, 5, 4}, Case{1, 1, 0, 2, 0, 0, 0, 0},
                         Case{9, 0, 2, 2, 0, 0, 0, 0}, Case{3, 3, -2, -1, 1, 2, 3, 3}}) {
        TDibImg img;
        FillGrey(img, 5, 4);
        DeviceContext dc(img);
        dc.SelBrush(Rgb(1, 2, 3));
        dc.PatBlt(c.x, c.y, c.w, c.h);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const bool in = x >= c.l && x < c.r && y >= c.t && y < c.b;
                ASSERT_EQ(Px(img, x, y), in ? Of(Rgb(1, 2, 3)) : kGrey) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

// With no brush selected, PatBlt must still paint, in white.
TEST(DibDraw, PatBltWithoutBrushUsesStockWhite) {
    TDibImg img;
    FillGrey(img, 2, 2);
    DeviceContext(img).PatBlt(0, 0, 2, 2);
    EXPECT_EQ(Px(img, 1, 1), (Bgr{255, 255, 255}));
}

TEST(DibDraw, BitBltCopiesAndClips) {
    TDibImg src;
    dibtest::Paint(src, 4, 3, Pattern);
    TDibImg img;
    FillGrey(img, 5, 5);
    DeviceContext dc(img);
    // Destination (x, y) shows source (x + 1, y - 3). Column -1 and row 5 are cut off, which
    // leaves columns 0..2 and rows 3..4 painted.
    dc.BitBlt(-1, 3, 4, 3, src, 0, 0);  // left column and last rows fall outside
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool in = x < 3 && y >= 3;
            ASSERT_EQ(Px(img, x, y), in ? Pattern(x + 1, y - 3) : kGrey) << x << "," << y;
        }
    // From source (2, 1), only a 2 x 2 block of the 4 x 3 source remains, so destination (1, 1)
    // gets source (3, 2) and column 2 keeps what was there.
    dc.BitBlt(0, 0, 5, 5, src, 2, 1);  // the source runs out after 2 x 2
    EXPECT_EQ(Px(img, 1, 1), Pattern(3, 2));
    EXPECT_EQ(Px(img, 2, 0), kGrey);
}

// Source and destination overlap in the same buffer. Copying down (dy 1) and up (dy -1) needs
// opposite row orders, or rows are overwritten before they are read.
TEST(DibDraw, BitBltWithinOneImageHandlesOverlap) {
    for (int dy : {-1, 1}) {
        TDibImg img;
        dibtest::Paint(img, 4, 6, Pattern);
        DeviceContext(img).BitBlt(1, 1 + dy, 3, 4, img, 0, 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x) ASSERT_EQ(Px(img, x + 1, y + 1 + dy), Pattern(x, y + 1)) << dy;
    }
}

TEST(DibDraw, HalftoneAveragesACheckerToOnePixel) {
    TDibImg checker;
    // Two white and two black pixels average to 127.5 per channel; the 0.5 tolerance accepts 127
    // or 128.
    dibtest::Paint(checker, 2, 2, [](int x, int y) { return (x + y) % 2 ? Bgr{0, 0, 0} : Bgr{255, 255, 255}; });
    TDibImg one;
    one.CreateDib(1, 1, 0, 0);
    DeviceContext(one).StretchBlt(0, 0, 1, 1, checker, 0, 0, 2, 2);
    for (uint8_t v : Px(one, 0, 0)) EXPECT_NEAR(v, 127.5, 0.5);
}

TEST(DibDraw, HalftoneShrinksByAreaAndGrowsBilinearly) {
    // 6 x 1 with values 0, 60, 120, 180, 240, 30 shrunk to 4 x 1: each output covers 1.5 source pixels.
    const int vals[6] = {0, 60, 120, 180, 240, 30};
    TDibImg src;
    dibtest::Paint(src, 6, 1, [&](int x, int) { return Bgr{uint8_t(vals[x]), 0, 0}; });
    TDibImg dst;
    dst.CreateDib(4, 1, 0, 0);
    DeviceContext(dst).StretchBlt(0, 0, 4, 1, src, 0, 0, 6, 1);
    // Output 0 covers source 0..1.5: 0 × 1 + 60 × 0.5 = 30, and 30 / 1.5 = 20. Output 2 covers
    // 3..4.5: 180 + 240 × 0.5 = 300, giving 200.
    const double want[4] = {(0 + 30) / 1.5, (30 + 120) / 1.5, (180 + 120) / 1.5, (120 + 30) / 1.5};
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(Px(dst, x, 0)[0], want[x], 0.6) << x;

    // 2 x 1 grown to 4 x 1: output centres sit at -0.25, 0.25, 0.75, 1.25 source pixels.
    TDibImg two;
    dibtest::Paint(two, 2, 1, [](int x, int) { return Bgr{uint8_t(x * 200), 0, 0}; });
    // Reuses the 4 x 1 dst, so each pixel checked below must be overwritten.
    DeviceContext(dst).StretchBlt(0, 0, 4, 1, two, 0, 0, 2, 1);
    // Centres outside the source clamp to the edge pixel: -0.25 gives 0 and 1.25 gives 200. The
    // centre at 0.25 lies a quarter of the way from 0 to 200, giving 50.
    const double grown[4] = {0, 50, 150, 200};
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(Px(dst, x, 0)[0], grown[x], 0.6) << x;
}

TEST(DibDraw, StretchAtOneToOneCopiesExactly) {
    TDibImg src;
    dibtest::Paint(src, 7, 5, Pattern);
    for (StretchMode mode : {StretchMode::Halftone, StretchMode::ColorOnColor}) {
        TDibImg dst;
        FillGrey(dst, 7, 5);
        DeviceContext dc(dst);
        dc.SetStretchMode(mode);
        dc.StretchBlt(0, 0, 7, 5, src, 0, 0, 7, 5);
        // The whole buffer is compared, padding included. Both images got zero padding from
        // CreateDib, and Paint writes only pixel bytes.
        ASSERT_EQ(0, std::memcmp(dst.Pixels(), src.Pixels(), src.ImageBytes()));
    }
}

TEST(DibDraw, NegativeExtentsMirrorExactly) {
    TDibImg src;
    dibtest::Paint(src, 5, 3, Pattern);
    struct Case {
        int x, y, w, h;
        bool flipX, flipY;
    };
    // A negative width starting at x 4 covers destination columns 4 down to 0, so source column 0
    // lands at column 4; the same holds for heights.
    for (const Case c : {Case{4, 0, -5, 3, true, false}, Case{0, 2, 5, -3, false, true}, Case{4, 2, -5, -3, true, true}}) {
        TDibImg dst;
        dst.CreateDib(5, 3, 0, 0);
        DeviceContext(dst).StretchBlt(c.x, c.y, c.w, c.h, src, 0, 0, 5, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(Px(dst, x, y), Pattern(c.flipX ? 4 - x : x, c.flipY ? 2 - y : y)) << c.w << "," << c.h;
    }
    // Mirrored source and mirrored destination cancel out.
    TDibImg dst;
    dst.CreateDib(5, 3, 0, 0);
    // Mirroring both the source and the destination rectangle must give back the picture
    // unchanged, byte for byte.
    DeviceContext(dst).StretchBlt(4, 0, -5, 3, src, 4, 0, -5, 3);
    EXPECT_EQ(0, std::memcmp(dst.Pixels(), src.Pixels(), src.ImageBytes()));
}

TEST(DibDraw, StretchClipsWithoutShiftingThePicture) {
    // Growing 4 x 4 to 8 x 8 at (-3, -2) must give the same pixels as the unclipped result would.
    TDibImg src;
    dibtest::Paint(src, 4, 4, Pattern);
    TDibImg whole;
    whole.CreateDib(8, 8, 0, 0);
    DeviceContext(whole).StretchBlt(0, 0, 8, 8, src, 0, 0, 4, 4);
    TDibImg part;
    part.CreateDib(4, 5, 0, 0);
    // Halftone is the default mode, so sample positions must come from the unclipped 8 x 8
    // rectangle. Part pixel (x, y) must equal whole pixel (x + 3, y + 2).
    DeviceContext(part).StretchBlt(-3, -2, 8, 8, src, 0, 0, 4, 4);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(Px(part, x, y), Px(whole, x + 3, y + 2)) << x << "," << y;
}

TEST(DibDraw, ColorOnColorTakesSourcePixelsUnblended) {
    TDibImg src;
    dibtest::Paint(src, 6, 4, Pattern);
    TDibImg dst;
    dst.CreateDib(4, 3, 0, 0);
    DeviceContext dc(dst);
    dc.SetStretchMode(StretchMode::ColorOnColor);
    dc.StretchBlt(0, 0, 4, 3, src, 0, 0, 6, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(Px(dst, x, y), Pattern(x * 6 / 4 + (x % 2 ? 1 : 0), (2 * y + 1) * 4 / 6));
}

TEST(DibDraw, PainterTargetMatchesDibTarget) {
    TDibImg src;
    dibtest::Paint(src, 9, 7, Pattern);
    // The default tolerance is 0, so the fill, clipped copy, mirrored halftone stretch and
    // outlined rectangle must come out identical on both targets.
    dibtest::ExpectSameOnPainter(20, 16, kGrey, [&](DeviceContext& dc) {
        dc.SelBrush(Rgb(200, 10, 10));
        dc.PatBlt(1, 1, 3, 2);
        dc.BitBlt(-2, 10, 9, 7, src, 0, 0);
        dc.SetStretchMode(StretchMode::Halftone);
        dc.StretchBlt(19, 0, -14, 9, src, 1, 1, 7, 5);
        dc.SelPen(Rgb(0, 0, 250), 1);
        dc.Rectangle(12, 11, 18, 15);
    });
}

TEST(DibDraw, RectangleOutlinesWithPenAndFillsWithBrush) {
    TDibImg img;
    FillGrey(img, 8, 8);
    DeviceContext dc(img);
    dc.SelBrush(Rgb(0, 255, 0));
    dc.SelPen(Rgb(255, 0, 0), 1);
    dc.Rectangle(1, 2, 6, 7);
    const Bgr pen = Of(Rgb(255, 0, 0)), brush = Of(Rgb(0, 255, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool in = x >= 1 && x < 6 && y >= 2 && y < 7;
            const bool edge = in && (x == 1 || x == 5 || y == 2 || y == 6);
            ASSERT_EQ(Px(img, x, y), edge ? pen : in ? brush : kGrey) << x << "," << y;
        }
}

TEST(DibDraw, FontsResolveLikeGdi) {
    TDibFont arial;
    arial.face = "Arial";
    arial.height = -12;
    const QFont f = MakeQFont(arial);
    // Expects the test machine's font configuration to map Arial to Liberation Sans.
    EXPECT_EQ(QFontInfo(f).family(), "Liberation Sans");
    EXPECT_EQ(f.pixelSize(), 12) << "negative height is the character height";
    EXPECT_EQ(f.weight(), QFont::Normal);
    struct Weight {
        int gdi;
        QFont::Weight qt;
    };
    for (const Weight w : {Weight{0, QFont::Normal}, Weight{400, QFont::Normal}, Weight{700, QFont::Bold},
                           Weight{900, QFont::Black}, Weight{100, QFont::Thin}, Weight{5000, QFont::Weight(1000)}}) {
        arial.weight = w.gdi;
        EXPECT_EQ(MakeQFont(arial).weight(), w.qt) << w.gdi;
    }
    // A positive height is the whole cell, which the extent reports.
    for (int cell : {10, 16, 23, 40}) {
        TDibImg img;
        img.Dc.font = TDibFont{"Arial", cell};
        const int h = DeviceContext(img).TextExtent("Mg").height();
        EXPECT_LE(h, cell);
        EXPECT_GE(h, cell - 1) << "the tallest font whose cell fits";
    }
    // A character height gives a taller cell.
    TDibImg img;
    // A point size is turned into a negative, character height, so the measured cell is taller
    // than the character itself.
    img.SelFont("Arial", 9, 400, false, 0, 0, 0, false);
    const QSize mg = DeviceContext(img).TextExtent("Mg");
    EXPECT_GT(mg.height(), 12);
    EXPECT_LE(mg.height(), 15);
    // The space between the words adds width, so two words with a space are wider than twice one
    // word.
    EXPECT_GT(DeviceContext(img).TextExtent("Mg Mg").width(), 2 * mg.width());
}

TEST(DibDraw, TextOutPaintsTheCellTopDown) {
    for (bool opaque : {true, false}) {
        TDibImg img;
        FillGrey(img, 60, 50);
        // Blue text on a yellow background; the last argument asks for a transparent background,
        // here when opaque is false.
        img.SelFont("Arial", 24, 700, false, 0, Rgb(0, 0, 255), Rgb(255, 255, 0), !opaque);
        DeviceContext dc(img);
        // " I " has no descender, so ink upright in its cell lies wholly above the baseline; a
        // bottom-up mix-up would put the stem below it.
        const int baseline = 4 + QFontMetrics(dc.CurrentFont()).ascent();
        const QSize ext = dc.TextExtent(" I ");
        dc.TextOut(5, 4, " I ");
        // Corners of the cell are background; ink appears only inside it, in the text colour.
        const Bgr bk = opaque ? Of(Rgb(255, 255, 0)) : kGrey;
        // The leading and trailing spaces keep the cell's corners free of ink, so they show only
        // the background: yellow when opaque, the untouched grey otherwise.
        EXPECT_EQ(Px(img, 5, 4), bk);
        EXPECT_EQ(Px(img, 5 + ext.width() - 1, 4 + ext.height() - 1), bk);
        int inked = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x) {
                const bool inCell = x >= 5 && x < 5 + ext.width() && y >= 4 && y < 4 + ext.height();
                if (!inCell) ASSERT_EQ(Px(img, x, y), kGrey) << x << "," << y;
                if (Px(img, x, y) == Of(Rgb(0, 0, 255))) {
                    ++inked;
                    ASSERT_LT(y, baseline) << "the stem stands on the baseline, upright";
                }
            }
        EXPECT_GT(inked, 5);
    }
}

TEST(DibDraw, TextOnDibMatchesTextOnPainter) {
    // The bitmap's rows run bottom-up; text drawn into it must come out exactly as on a widget.
    dibtest::ExpectSameOnPainter(80, 24, kGrey, [](DeviceContext& dc) {
        // Sets the font straight on the state rather than through SelFont, so no point-size
        // conversion is involved; tolerance 2 allows small differences in glyph edges.
        dc.State().font = TDibFont{"Arial", -14, 400, true, true};
        dc.SetTextColor(Rgb(250, 250, 250));
        dc.SetBkMode(BkMode::Transparent);
        dc.TextOut(-3, 2, "Wavy fjord");
    }, 2);
}

}  // namespace

namespace {

// Large stretches are split into bands of rows; the pieces must join without a seam. Drawing the top and
// bottom halves separately splits the work at other rows, and must give the same pixels.
TEST(DibDraw, LargeStretchEqualsItsHalves) {
    TDibImg src;
    // A source large enough to be drawn in several bands, with channel values that vary with both
    // x and y.
    dibtest::Paint(src, 1200, 900, [](int x, int y) { return Bgr{uint8_t(x * 7 + y), uint8_t(x ^ y), uint8_t(y * 3)}; });
    // One case shrinks with a vertical mirror, the other grows with a horizontal mirror.
    for (auto [w, h] : {std::pair{700, -500}, {-1500, 1100}}) {
        const int aw = std::abs(w), ah = std::abs(h);
        TDibImg whole, halves;
        whole.CreateDib(aw, ah, 0, 0);
        halves.CreateDib(aw, ah, 0, 0);
        // With a negative extent the rectangle runs back from its origin, so it starts at the last
        // column or row to cover the whole image.
        const int x = w < 0 ? aw - 1 : 0, y = h < 0 ? ah - 1 : 0;
        DeviceContext(whole).StretchBlt(x, y, w, h, src, 0, 0, 1200, 900);
        TDibImg top, bottom;
        top.CreateDib(aw, ah / 2, 0, 0);
        bottom.CreateDib(aw, ah - ah / 2, 0, 0);
        DeviceContext(top).StretchBlt(x, y, w, h, src, 0, 0, 1200, 900);
        // The bottom image is drawn ah / 2 rows higher, so its rows are the lower half of the same
        // picture. For -500 that is y 499 - 250 = 249.
        DeviceContext(bottom).StretchBlt(x, y - ah / 2, w, h, src, 0, 0, 1200, 900);
        DeviceContext(halves).BitBlt(0, 0, aw, ah / 2, top, 0, 0);
        // Reassembling the halves with plain copies must match the single stretch byte for byte.
        DeviceContext(halves).BitBlt(0, ah / 2, aw, ah - ah / 2, bottom, 0, 0);
        ASSERT_EQ(0, std::memcmp(whole.Pixels(), halves.Pixels(), whole.ImageBytes())) << w << "x" << h;
    }
}

}  // namespace

namespace {

// A source rectangle reaching outside the picture draws only the part that shows the picture, at the
// same scale, and absurd extents cost no more than the picture itself.
TEST(DibDraw, StretchFromBeyondThePictureDrawsOnlyThePicture) {
    TDibImg src;
    dibtest::Paint(src, 4, 4, [](int, int) { return Bgr{0, 200, 0}; });
    TDibImg dst;
    FillGrey(dst, 16, 8);
    // Source columns -4..11 (16 wide, the picture is 4..7 of them) onto 16 destination columns: 1 : 1.
    DeviceContext(dst).StretchBlt(0, 0, 16, 8, src, -4, 0, 16, 4);
    for (int x = 0; x < 16; ++x) {
        const Bgr want = x >= 4 && x < 8 ? Bgr{0, 200, 0} : kGrey;
        EXPECT_EQ(Px(dst, x, 3), want) << x;
    }
    FillGrey(dst, 16, 8);
    // Source column 0 maps to destination 15 - 4 = 11 and column 3 to 8, so the picture is drawn
    // mirrored into columns 8..11.
    DeviceContext(dst).StretchBlt(15, 0, -16, 8, src, -4, 0, 16, 4);  // mirrored: the picture lands at 8..11
    EXPECT_EQ(Px(dst, 8, 0), (Bgr{0, 200, 0}));
    EXPECT_EQ(Px(dst, 11, 7), (Bgr{0, 200, 0}));
    EXPECT_EQ(Px(dst, 7, 0), kGrey);
    EXPECT_EQ(Px(dst, 12, 0), kGrey);
    // Each pair gives a start or width near the int limits. The check only rejects stray values: a
    // pixel may be the grey, the picture's green, or anything with a zero blue channel, as every
    // picture pixel has.
    for (auto [sx, sw] : {std::pair{INT32_MIN, INT32_MAX}, {0, INT32_MAX}, {3, INT32_MIN}, {INT32_MAX, -5}}) {
        FillGrey(dst, 16, 8);
        DeviceContext(dst).StretchBlt(0, 0, 16, 8, src, sx, 0, sw, 4);
        for (int x = 0; x < 16; ++x) {
            const Bgr p = Px(dst, x, 0);
            ASSERT_TRUE(p == kGrey || p == (Bgr{0, 200, 0}) || p[0] == 0) << sx << " " << sw;
        }
    }
    // Extreme destination values carry no assertion; the call must simply return.
    DeviceContext(dst).StretchBlt(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, src, 0, 0, 4, 4);
}

}  // namespace
