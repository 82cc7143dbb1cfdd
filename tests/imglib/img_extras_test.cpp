/*
 * Checks image operations on TDibImg (contrast, sharpening, mirror fill, clipboard copy and paste)
 * and TImgMask (building from a picture, resizing, scaling, copying and masked drawing). It also
 * covers ChooseFontWith, driven by a callback in place of a user, and TImgCtx::PathExists. Pixels
 * are written through TopRow(y), three bytes each in blue, green, red order, and read back with
 * readertest::PixelRgb as red, green, blue. Patterned gives every pixel its own colour, so a moved
 * or copied pixel can be traced to its origin.
 */
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/TImgMask.h"
#include "imglib/img_extras.h"
#include "tests/imglib/reader_test_util.h"

using namespace OrbImgUt;
using readertest::PixelRgb;
using readertest::Rgb3;

namespace {

// TopRow(y) counts rows from the top. Rgb3 is reversed into blue-green-red before it is stored.
std::unique_ptr<TDibImg> Patterned(int w, int h) {
    auto img = std::make_unique<TDibImg>();
    EXPECT_TRUE(img->CreateDib(w, h, 0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb3 c = readertest::Pattern(x, y);
            uint8_t* p = img->TopRow(y) + x * 3;
            p[0] = c[2], p[1] = c[1], p[2] = c[0];
        }
    return img;
}

void Fill(TDibImg& img, Rgb3 c) {
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            uint8_t* p = img.TopRow(y) + x * 3;
            p[0] = c[2], p[1] = c[1], p[2] = c[0];
        }
}

// Every row agrees with out = 127.5 + percent/100 × (in − 127.5), truncated and clamped to 0..255.
// At 150%, 100 gives 86.25 and so 86, and 0% gives 127 for every input. The whole-picture result
// and ContrastLevel must agree.
TEST(Contrast, Table) {
    const struct {
        int percent, in, out;
    } cases[] = {
        {200, 0, 0},   {200, 255, 255}, {200, 128, 128}, {200, 64, 0},  {200, 192, 255},
        {0, 0, 127},   {0, 255, 127},   {50, 0, 63},     {50, 255, 191}, {150, 100, 86},
        {150, 200, 236}, {255, 10, 0},
    };
    for (const auto& c : cases) {
        TDibImg img;
        ASSERT_TRUE(img.CreateDib(2, 1, 0, 0));
        Fill(img, {uint8_t(c.in), uint8_t(c.in), uint8_t(c.in)});
        img.Contrast(uint8_t(c.percent));
        EXPECT_EQ(PixelRgb(img, 1, 0), (Rgb3{uint8_t(c.out), uint8_t(c.out), uint8_t(c.out)}))
            << c.in << " at " << c.percent << "%";
        EXPECT_EQ(ContrastLevel(uint8_t(c.in), c.percent), c.out);
    }
}

// The levels include values next to 0 and 255, so rounding or clamping at either end is also held
// to one level.
TEST(Sharpen, FlatPicturesStayWithinOneLevel) {
    for (const Rgb3 level : {Rgb3{0, 1, 2}, Rgb3{137, 100, 63}, Rgb3{253, 254, 255}}) {
        TDibImg img;
        ASSERT_TRUE(img.CreateDib(9, 7, 0, 0));
        Fill(img, level);
        ASSERT_TRUE(img.Sharpen());
        readertest::ExpectPicture(img, 9, 7, [&](int, int) { return level; }, 1);
    }
}

// A single green peak of 160 on 100 must rise above 190 while its neighbours drop below 100, with
// diagonals pulled down no more than edge neighbours. On a patterned picture, the outer rows and
// columns come back unchanged.
TEST(Sharpen, LiftsAPeakAndKeepsTheBorder) {
    TDibImg img;
    ASSERT_TRUE(img.CreateDib(5, 5, 0, 0));
    Fill(img, {100, 100, 100});
    img.TopRow(2)[2 * 3 + 1] = 160;  // green of the centre
    ASSERT_TRUE(img.Sharpen());
    EXPECT_GT(PixelRgb(img, 2, 2)[1], 190);
    EXPECT_LT(PixelRgb(img, 2, 1)[1], 100);  // its neighbours move away from it
    EXPECT_LT(PixelRgb(img, 1, 1)[1], 100);
    EXPECT_GE(PixelRgb(img, 1, 1)[1], PixelRgb(img, 2, 1)[1]);  // diagonals weigh less

    const auto pattern = Patterned(12, 9);
    TDibImg sharp;
    ASSERT_TRUE(sharp.CopyFrom(pattern.get()));
    ASSERT_TRUE(sharp.Sharpen());
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(PixelRgb(sharp, x, 0), PixelRgb(*pattern, x, 0));
        EXPECT_EQ(PixelRgb(sharp, x, 8), PixelRgb(*pattern, x, 8));
    }
    for (int y = 0; y < 9; ++y) {
        EXPECT_EQ(PixelRgb(sharp, 0, y), PixelRgb(*pattern, 0, y));
        EXPECT_EQ(PixelRgb(sharp, 11, y), PixelRgb(*pattern, 11, y));
    }
}

TEST(MirrorFill, ReflectsTheRectangleAcrossEveryEdge) {
    const auto original = Patterned(10, 8);
    TDibImg img;
    ASSERT_TRUE(img.CopyFrom(original.get()));
    img.MirrorFill(3, 2, 4, 3);
    // Columns 3..6 and rows 2..4 are kept; outside, each coordinate maps back into them.
    const int col[10] = {5, 4, 3, 3, 4, 5, 6, 6, 5, 4};
    const int row[8] = {3, 2, 2, 3, 4, 4, 3, 2};
    readertest::ExpectPicture(img, 10, 8, [&](int x, int y) { return PixelRgb(*original, col[x], row[y]); });

    // Clipped to the picture: x -2 and width 5 keep columns 0..2.
    ASSERT_TRUE(img.CopyFrom(original.get()));
    img.MirrorFill(-2, 0, 5, 8);
    // When the kept part is narrower than the distance to fill, the reflection bounces back and
    // forth: x 3..5 take columns 2, 1, 0, then x 6..9 take 0, 1, 2, 2.
    const int clipped[10] = {0, 1, 2, 2, 1, 0, 0, 1, 2, 2};
    readertest::ExpectPicture(img, 10, 8, [&](int x, int y) { return PixelRgb(*original, clipped[x], y); });

    // An empty rectangle, or one outside the picture, changes nothing.
    for (const auto& r : {std::array{3, 2, 0, 3}, std::array{3, 2, 4, -1}, std::array{20, 0, 4, 4}}) {
        ASSERT_TRUE(img.CopyFrom(original.get()));
        img.MirrorFill(r[0], r[1], r[2], r[3]);
        readertest::ExpectSame(img, *original);
    }
}

// Channel 1 takes red, 2 green and 3 blue, while 0 and an unknown 7 take the truncated mean:
// (90+30+10)/3 gives 43 and (90+30+200)/3 gives 106. Inverting gives 255 minus the value, so 10
// becomes 245.
TEST(ImgMask, ChannelsInvertAndMean) {
    TDibImg img;
    ASSERT_TRUE(img.CreateDib(2, 2, 0, 0));
    Fill(img, {90, 30, 200});
    img.TopRow(0)[0] = 10;  // top-left blue
    const struct {
        int channel;
        bool invert;
        uint8_t topLeft, other;
    } cases[] = {
        {1, false, 90, 90}, {2, false, 30, 30}, {3, false, 10, 200},
        {0, false, 43, 106}, {3, true, 245, 55}, {7, false, 43, 106},
    };
    for (const auto& c : cases) {
        TImgMask mask;
        ASSERT_TRUE(mask.FromImage(&img, c.invert, 100, c.channel));
        EXPECT_EQ(mask.Width(), 2);
        EXPECT_EQ(mask.At(0, 1), c.topLeft) << c.channel << c.invert;  // memory row 1 is the top
        EXPECT_EQ(mask.At(1, 0), c.other) << c.channel << c.invert;
    }
    TImgMask mask;
    ASSERT_TRUE(mask.FromImage(&img, false, 100, 3));
    EXPECT_EQ(mask.Mean, 153);  // rows average 105 and 200
    // A mode other than 100 is a contrast percentage taken first: 200 at 200% is 255.
    ASSERT_TRUE(mask.FromImage(&img, false, 200, 3));
    EXPECT_EQ(mask.At(1, 0), 255);
}

// A 4x2 source is drawn onto a 6x3 target through a mask whose left half is 50 and right half 200.
// The threshold therefore decides which half shows.
class MaskDraw : public ::testing::Test {
protected:
    MaskDraw() {
        EXPECT_TRUE(source.CreateDib(4, 2, 0, 0));
        EXPECT_TRUE(target.CreateDib(6, 3, 0, 0));
        Fill(source, kSource);
        EXPECT_TRUE(mask.Resize(4, 2));
        // Left half dark, right half bright.
        for (int r = 0; r < 2; ++r)
            for (int x = 0; x < 4; ++x) mask.At(x, r) = x < 2 ? 50 : 200;
    }
    // Which target pixels show the source, top row first.
    std::string Drawn(int x, int y) {
        // The target is refilled before every draw, so each string reflects that draw alone, with
        // a slash closing each row.
        Fill(target, kTarget);
        mask.DrawMasked(&source, &target, x, y);
        std::string out;
        for (int ty = 0; ty < target.Height(); ++ty, out += '/')
            for (int tx = 0; tx < target.Width(); ++tx) out += PixelRgb(target, tx, ty) == kSource ? 'S' : '.';
        return out;
    }
    static constexpr Rgb3 kSource{250, 0, 0}, kTarget{0, 0, 250};
    TDibImg source, target;
    TImgMask mask;
};

// With the default threshold only the 200 half shows: drawn at (1,1), source columns 2 and 3 land
// on target columns 3 and 4. Threshold 40 shows both halves and 201 neither. A value equal to the
// threshold shows, as the 127 case proves.
TEST_F(MaskDraw, ThresholdDecidesWhereTheSourceShows) {
    EXPECT_EQ(Drawn(1, 1), "....../...SS./...SS./");
    EXPECT_EQ(Drawn(-2, 0), "SS..../SS..../....../");  // clipped on the left
    EXPECT_EQ(Drawn(4, 2), "....../....../....../");   // the bright half falls outside
    mask.Threshold = 40;
    EXPECT_EQ(Drawn(0, 0), "SSSS../SSSS../....../");
    mask.Threshold = 201;
    EXPECT_EQ(Drawn(0, 0), "....../....../....../");
    // Contrast 0 makes every value 127.
    mask.ContrastPct = 0;
    mask.Threshold = 127;
    EXPECT_EQ(Drawn(0, 0), "SSSS../SSSS../....../");
}

TEST_F(MaskDraw, InvertedMaskShowsTheOtherSide) {
    TDibImg picture;
    ASSERT_TRUE(picture.CreateDib(4, 2, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) std::memset(picture.TopRow(y) + x * 3, x < 2 ? 50 : 200, 3);
    // Inverted channel 0 turns the picture's 50 into 205 and its 200 into 55, so the left half now
    // passes the default threshold.
    ASSERT_TRUE(mask.FromImage(&picture, true, 100, 0));
    EXPECT_EQ(Drawn(0, 0), "SS..../SS..../....../");
}

// A new mask is one value wide. A refused Resize leaves a width of 0, and 40000 columns are
// refused as well. ScaleFrom stretches a two-value ramp to 8x2 with values never falling left to
// right. CopyFrom copies values and Mean but keeps the copy's own Threshold, and fails on null.
TEST(ImgMask, ResizeScaleAndCopy) {
    TImgMask mask;
    EXPECT_EQ(mask.Width(), 1);
    EXPECT_FALSE(mask.Resize(0, 5));
    EXPECT_EQ(mask.Width(), 0);
    EXPECT_FALSE(mask.Resize(40000, 1));

    const uint8_t ramp[2] = {0, 255};
    ASSERT_TRUE(mask.ScaleFrom(8, 2, ramp, 2, 1));
    ASSERT_EQ(mask.Width(), 8);
    ASSERT_EQ(mask.Height(), 2);
    for (int x = 1; x < 8; ++x) EXPECT_LE(mask.At(x - 1, 0), mask.At(x, 0));
    EXPECT_LT(mask.At(0, 0), 40);
    EXPECT_GT(mask.At(7, 1), 215);

    // Null values scale the mask's own.
    ASSERT_TRUE(mask.ScaleFrom(4, 1, nullptr, 0, 0));
    EXPECT_EQ(mask.Width(), 4);
    EXPECT_LT(mask.At(0, 0), mask.At(3, 0));

    TImgMask copy;
    copy.Threshold = 7;
    ASSERT_TRUE(copy.CopyFrom(&mask));
    EXPECT_EQ(copy.Values(), mask.Values());
    EXPECT_EQ(copy.Mean, mask.Mean);
    EXPECT_EQ(copy.Threshold, 7);
    EXPECT_FALSE(copy.CopyFrom(nullptr));
}

// CopyToClipboard takes x, y, width and height. Columns 10 to 14 do not fit in 12, so the whole
// width is taken, while rows 3 to 6 are still honoured.
TEST(Clipboard, CopyAndPasteARectangle) {
    const auto img = Patterned(12, 9);
    ASSERT_TRUE(img->CopyToClipboard(2, 3, 5, 4));
    TDibImg pasted;
    ASSERT_TRUE(pasted.PasteClipboard());
    readertest::ExpectPicture(pasted, 5, 4, [&](int x, int y) { return PixelRgb(*img, x + 2, y + 3); });

    // A rectangle that does not fit is not taken on that axis.
    ASSERT_TRUE(img->CopyToClipboard(10, 3, 5, 4));
    ASSERT_TRUE(pasted.PasteClipboard());
    readertest::ExpectPicture(pasted, 12, 4, [&](int x, int y) { return PixelRgb(*img, x, y + 3); });
}

// Any QImage on the clipboard pastes. A bitmap with 30001 columns, 7 bits a pixel, or a header cut
// off after 10 bytes is refused, and the refusal must leave the earlier picture intact. An empty
// clipboard also fails.
TEST(Clipboard, PasteTakesAnyPictureButRefusesABadBitmap) {
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(QColor(200, 10, 20));
    QGuiApplication::clipboard()->setImage(red);
    TDibImg pasted;
    ASSERT_TRUE(pasted.PasteClipboard());
    readertest::ExpectPicture(pasted, 3, 2, [](int, int) { return Rgb3{200, 10, 20}; });

    // Bitmaps claiming 30001 columns or 7 bits a pixel, and one cut off inside its header.
    const auto header = [](uint32_t width, unsigned bits) {
        readertest::Bytes b;
        // A 14-byte file header, then a 40-byte info header carrying the width, one row, one plane
        // and the bit count, padded to the stated size.
        b.Str("BM").U32LE(70).U32LE(0).U32LE(54).U32LE(40).U32LE(width).U32LE(1).U16LE(1).U16LE(bits).U32LE(0).Fill(36);
        return b.Get();
    };
    const std::vector<uint8_t> valid = header(2, 24);
    for (const std::vector<uint8_t>& bad : {header(30001, 24), header(2, 7), std::vector<uint8_t>(valid.begin(), valid.begin() + 10)}) {
        auto* data = new QMimeData;
        data->setData("image/bmp", QByteArray(reinterpret_cast<const char*>(bad.data()), qsizetype(bad.size())));
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_FALSE(pasted.PasteClipboard());
        readertest::ExpectPicture(pasted, 3, 2, [](int, int) { return Rgb3{200, 10, 20}; });
    }

    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(pasted.PasteClipboard());
}

// The callback stands in for the dialog: it records the font the dialog opened with, then accepts
// a different one. Weight 700 must open as QFont::Bold, and QFont::Normal must come back as 400.
TEST(ChooseFont, StartsFromTheArgumentsAndReturnsTheChoice) {
    QString face = "Liberation Sans";
    int16_t points = 14, weight = 700;
    char italic = 1;
    QFont seen;
    const auto pick = [&](QFontDialog& d) {
        seen = d.currentFont();
        QFont chosen("Liberation Serif");
        chosen.setPointSize(22);
        chosen.setWeight(QFont::Normal);
        chosen.setItalic(false);
        d.setCurrentFont(chosen);
        d.accept();
        return true;
    };
    ASSERT_TRUE(ChooseFontWith(pick, nullptr, face, points, weight, italic, 0));
    EXPECT_EQ(seen.family(), "Liberation Sans");
    EXPECT_EQ(seen.pointSize(), 14);
    EXPECT_EQ(seen.weight(), QFont::Bold);
    EXPECT_TRUE(seen.italic());
    EXPECT_EQ(face, "Liberation Serif");
    EXPECT_EQ(points, 22);
    EXPECT_EQ(weight, 400);
    EXPECT_EQ(italic, 0);

    // Cancelled: nothing changes.
    EXPECT_FALSE(ChooseFontWith([](QFontDialog&) { return false; }, nullptr, face, points, weight, italic, 0));
    EXPECT_EQ(face, "Liberation Serif");
    EXPECT_EQ(points, 22);
}

// PathExists is true for both a file and a folder, and false for a missing path or an empty
// string.
TEST(PathExists, FilesAndFolders) {
    QTemporaryDir dir;
    QFile file(dir.path() + "/a.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(TImgCtx::PathExists(file.fileName()));
    EXPECT_TRUE(TImgCtx::PathExists(dir.path()));
    EXPECT_FALSE(TImgCtx::PathExists(dir.path() + "/missing"));
    EXPECT_FALSE(TImgCtx::PathExists(""));
}

}  // namespace
