/*
 * Tests for TDibImg, the bottom-up 24-bit bitmap with its drawing selections and metadata blocks.
 * They check CreateDib's size, stride, header and resolution rules, what a failed create leaves,
 * huge-page backing for large pictures, and how SelFont turns points into a font height. They also
 * pin down CopyFrom: which fields travel, when pixel memory is reused, and what a plain or null
 * source clears. FreeExtras, the alpha plane and the size cap on metadata blocks are checked last.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "imglib/TDibImg.h"
#include "imglib/image_limits.h"
#include "tests/imglib/dib_test_util.h"

using namespace OrbImgUt;
using dibtest::Bgr;
using dibtest::Px;

namespace {

// Converts text to a byte vector without its terminator, for comparing metadata blocks.
std::vector<uint8_t> Bytes(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

// One pixel needs 3 bytes, padded to a 4-byte stride.
TEST(DibImage, NewImageIsOnePixelAt72Dpi) {
    TDibImg img;
    EXPECT_EQ(img.Width(), 1);
    EXPECT_EQ(img.Height(), 1);
    EXPECT_EQ(img.Stride(), 4);
    EXPECT_EQ(img.FileWidth, 1);
    EXPECT_EQ(img.FileHeight, 1);
    EXPECT_EQ(img.XRes, 72);
    EXPECT_EQ(img.YRes, 72);
    EXPECT_TRUE(img.HasPixels());
    EXPECT_FALSE(img.Dc.brush || img.Dc.pen || img.Dc.font);
    EXPECT_EQ(img.Dc.stretchMode, StretchMode::Halftone);
}

struct SizeCase {
    int w, h, xdpi, ydpi;
    // The first four fields are inputs to CreateDib; the rest are the expected stride, byte count
    // and resolution.
    int stride, bytes, xres, yres;
};
class DibSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DibSizes, StrideHeaderAndResolution) {
    const SizeCase& c = GetParam();
    TDibImg img;
    ASSERT_TRUE(img.CreateDib(c.w, c.h, c.xdpi, c.ydpi));
    EXPECT_EQ(img.Stride(), c.stride);
    EXPECT_EQ(img.ImageBytes(), size_t(c.bytes));
    EXPECT_EQ(img.XRes, c.xres);
    EXPECT_EQ(img.YRes, c.yres);
    EXPECT_EQ(img.FileWidth, c.w);
    EXPECT_EQ(img.FileHeight, c.h);
    TBitmapInfo want;
    want.biWidth = c.w;
    want.biHeight = c.h;
    want.biSizeImage = uint32_t(c.bytes);
    EXPECT_EQ(img.Header(), want);
    // The rows are the stride apart and a fresh picture is black, padding included.
    EXPECT_EQ(img.Row(c.h - 1) - img.Row(0), ptrdiff_t(c.stride) * (c.h - 1));
    EXPECT_EQ(img.TopRow(0), img.Row(c.h - 1));
    for (size_t i = 0; i < img.ImageBytes(); ++i) ASSERT_EQ(img.Pixels()[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, DibSizes,
                         ::testing::Values(SizeCase{1, 1, 0, 0, 4, 4, 72, 72}, SizeCase{5, 2, 0, 0, 16, 32, 72, 72},
                                           SizeCase{4, 1, 300, 0, 12, 12, 300, 0},
                                           SizeCase{2, 3, 96, 120, 8, 24, 96, 120},
                                           SizeCase{3, 2, 0, 50, 12, 24, 72, 72},
                                           SizeCase{7, 1, 0, 0, 24, 24, 72, 72}));

TEST(DibImage, FailedCreateLeavesASafeEmptyImage) {
    // Zero, negative and beyond-kMaxSide sides must all fail.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 4}, {int(kMaxSide) + 1, 1}, {1, int(kMaxSide) + 1}}) {
        TDibImg img;
        img.SelBrush(Rgb(1, 2, 3));
        EXPECT_FALSE(img.CreateDib(w, h, 0, 0)) << w << "x" << h;
        EXPECT_FALSE(img.HasPixels());
        EXPECT_EQ(img.Width(), 0);
        EXPECT_EQ(img.Height(), 0);
        EXPECT_EQ(img.Stride(), 0);
        EXPECT_EQ(img.ImageBytes(), 0u);
        EXPECT_TRUE(img.Dc.brush) << "selections are not CreateDib's business";
        TDibImg copy;
        // A failed create leaves no pixels, so copying from it fails too.
        EXPECT_FALSE(copy.CopyFrom(&img));
        EXPECT_TRUE(img.CreateDib(2, 2, 0, 0)) << "an empty image can be given pixels again";
    }
}

// The VmFlags of the mapping that holds p, from /proc/self/smaps; empty when none is found.
std::string MappingFlags(const void* p) {
    // Scans /proc/self/smaps, where each mapping starts with a "lo-hi" hex range line and later
    // lists its VmFlags line.
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream range(line);
        // The dash check matters: a field line such as "AnonHugePages:" starts with a hex letter,
        // so the number reads but the next character is not '-'.
        if (range >> std::hex >> lo >> dash >> hi && dash == '-') {
            inside = uintptr_t(p) >= lo && uintptr_t(p) < hi;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

// A camera photo's bitmap is handed back to the system at the end of the show: in huge pages
// that takes a few hundred steps instead of tens of thousands.
TEST(DibImage, AWholeCameraPhotoAsksForHugePages) {
    TDibImg photo;
    ASSERT_TRUE(photo.CreateDib(6000, 4000, 0, 0));
    const std::string big = MappingFlags(photo.Row(2000));
    ASSERT_FALSE(big.empty());
    EXPECT_NE(big.find(" hg"), std::string::npos) << big;

    TDibImg thumb;
    ASSERT_TRUE(thumb.CreateDib(100, 100, 0, 0));
    const std::string small = MappingFlags(thumb.Row(50));
    ASSERT_FALSE(small.empty());
    EXPECT_EQ(small.find(" hg"), std::string::npos) << small;
}

TEST(DibImage, SelFontHeightFollowsScreenDpi) {
    struct Case {
        int dpi;
        int16_t points;
        int32_t height;
    };
    // The height is -(points × dpi / 72): 9 pt at 96 dpi gives -12, and 10 pt at 96 dpi gives
    // 13.3, stored as -13. 0 pt gives 0.
    for (const Case c : {Case{96, 9, -12}, Case{120, 12, -20}, Case{96, 10, -13}, Case{96, 0, 0}, Case{72, 1, -1}}) {
        TDibImg img;
        img.Dc.logPixelsY = c.dpi;
        img.SelFont("Arial", c.points, 700, true, 1, Rgb(1, 2, 3), Rgb(4, 5, 6), true);
        ASSERT_TRUE(img.Dc.font);
        EXPECT_EQ(img.Dc.font->height, c.height) << c.dpi << " dpi " << c.points << " pt";
        EXPECT_EQ(img.Dc.font->weight, 700);
        EXPECT_TRUE(img.Dc.font->italic);
        EXPECT_FALSE(img.Dc.font->underline);
        EXPECT_EQ(img.Dc.textColor, Rgb(1, 2, 3));
        EXPECT_EQ(img.Dc.bkColor, Rgb(4, 5, 6));
        EXPECT_EQ(img.Dc.bkMode, BkMode::Transparent);
    }
    TDibImg img;
    // A 40-character face name is cut to 31 characters, and a false last argument selects an
    // opaque background.
    img.SelFont(QString(40, QChar('x')), 9, 400, false, 0, 0, 0, false);
    EXPECT_EQ(img.Dc.font->face.size(), 31);
    EXPECT_EQ(img.Dc.bkMode, BkMode::Opaque);
}

// A source with every extra set.
void Decorate(TDibImg& src) {
    dibtest::Paint(src, 3, 2, [](int x, int y) { return Bgr{uint8_t(x), uint8_t(y), 200}; });
    src.XRes = 300;
    src.YRes = 150;
    src.FileWidth = 30;
    src.FileHeight = 20;
    src.SelBrush(Rgb(10, 20, 30));
    src.SelPen(Rgb(40, 50, 60), 3);
    src.SelFont("Liberation Serif", 12, 700, true, 0, Rgb(1, 1, 1), Rgb(2, 2, 2), true);
    ASSERT_TRUE(src.AllocAlpha());
    src.Alpha[4] = 7;
    SetDibBlock(src.Icc, "icc", 3);
    SetDibBlock(src.Exif, "MM\0*", 4);
    SetDibBlock(src.Comment, "hello", 5);
    src.Spare1 = true;
    src.SpareValue = 9;
}

// A copy to a different size takes the source's header, resolution, pixels, selections, colours,
// alpha and blocks. Blocks the source lacks (Xmp, ImgRes) stay absent.
TEST(DibImage, CopyFromOtherSizeTakesEverything) {
    TDibImg src;
    Decorate(src);
    TDibImg copy;
    copy.CreateDib(5, 5, 600, 600);
    ASSERT_TRUE(copy.CopyFrom(&src));
    EXPECT_EQ(copy.Width(), 3);
    EXPECT_EQ(copy.Height(), 2);
    EXPECT_EQ(copy.Header(), src.Header());
    EXPECT_EQ(copy.XRes, 300);
    EXPECT_EQ(copy.YRes, 150);
    EXPECT_EQ(copy.FileWidth, 30);
    EXPECT_EQ(copy.FileHeight, 20);
    EXPECT_EQ(0, std::memcmp(copy.Pixels(), src.Pixels(), src.ImageBytes()));
    EXPECT_EQ(copy.Dc.brush, src.Dc.brush);
    EXPECT_EQ(copy.Dc.pen, src.Dc.pen);
    EXPECT_EQ(copy.Dc.font, src.Dc.font);
    EXPECT_EQ(copy.Dc.textColor, Rgb(1, 1, 1));
    EXPECT_EQ(copy.Dc.bkColor, Rgb(2, 2, 2));
    EXPECT_EQ(copy.Dc.bkMode, BkMode::Transparent);
    EXPECT_EQ(copy.Alpha, src.Alpha);
    EXPECT_TRUE(copy.HasAlpha());
    EXPECT_EQ(copy.Icc, src.Icc);
    EXPECT_EQ(copy.Exif, src.Exif);
    EXPECT_EQ(copy.Comment, Bytes("hello"));
    EXPECT_FALSE(copy.Xmp);
    EXPECT_FALSE(copy.ImgRes);
    EXPECT_TRUE(copy.Spare1);
    EXPECT_FALSE(copy.Spare2);
    EXPECT_EQ(copy.SpareValue, 9);
    EXPECT_EQ(copy.Dc.stretchMode, StretchMode::Halftone);
    // A deep copy: changing the source afterwards leaves the copy alone.
    src.Pixels()[0] = 99;
    src.Comment->at(0) = 'J';
    EXPECT_NE(copy.Pixels()[0], 99);
    EXPECT_EQ(copy.Comment, Bytes("hello"));
}

// A same-size copy keeps its own pixel memory and its own resolution (600 x 500), yet it takes
// FileWidth from the source.
TEST(DibImage, CopyFromSameSizeKeepsHeaderAndResolution) {
    TDibImg src;
    Decorate(src);
    TDibImg copy;
    copy.CreateDib(3, 2, 600, 500);
    const uint8_t* pixelsBefore = copy.Pixels();
    ASSERT_TRUE(copy.CopyFrom(&src));
    EXPECT_EQ(copy.Pixels(), pixelsBefore) << "same-size copy reuses the pixel memory";
    EXPECT_EQ(copy.XRes, 600);
    EXPECT_EQ(copy.YRes, 500);
    EXPECT_EQ(copy.FileWidth, 30);
    EXPECT_EQ(0, std::memcmp(copy.Pixels(), src.Pixels(), src.ImageBytes()));
}

// Copying a plain source clears every extra the target had; only the text colour survives, because
// the source has no font.
TEST(DibImage, CopyFromPlainSourceDropsTheCopysOwnExtras) {
    TDibImg plain;
    plain.CreateDib(2, 2, 0, 0);
    TDibImg copy;
    Decorate(copy);
    copy.Dc.textColor = Rgb(5, 5, 5);
    ASSERT_TRUE(copy.CopyFrom(&plain));
    EXPECT_FALSE(copy.Dc.brush);
    EXPECT_FALSE(copy.Dc.pen);
    EXPECT_FALSE(copy.Dc.font);
    EXPECT_EQ(copy.Dc.textColor, Rgb(5, 5, 5)) << "text colours come over only with a font";
    EXPECT_FALSE(copy.HasAlpha());
    EXPECT_FALSE(copy.Icc || copy.ImgRes || copy.Xmp || copy.Exif || copy.Comment);
    EXPECT_FALSE(copy.Spare1);
    EXPECT_EQ(copy.SpareValue, 0);
}

TEST(DibImage, CommentIsCopiedWithOrWithoutExif) {
    for (bool withExif : {false, true}) {
        TDibImg src;
        SetDibBlock(src.Comment, "note", 4);
        if (withExif) SetDibBlock(src.Exif, "II*\0", 4);
        TDibImg copy;
        ASSERT_TRUE(copy.CopyFrom(&src));
        EXPECT_EQ(copy.Comment, Bytes("note")) << withExif;
        EXPECT_EQ(copy.Exif.has_value(), withExif);
    }
}

// A null source fails and also drops the extras, keeping the pixels. Copying onto itself must
// succeed without emptying anything first.
TEST(DibImage, CopyFromNothingFailsWithoutExtras) {
    TDibImg img;
    Decorate(img);
    EXPECT_FALSE(img.CopyFrom(nullptr));
    EXPECT_FALSE(img.Dc.brush || img.Comment || img.HasAlpha());
    EXPECT_TRUE(img.HasPixels()) << "the pixels stay usable";
    TDibImg self;
    Decorate(self);
    EXPECT_TRUE(self.CopyFrom(&self));
    EXPECT_EQ(self.Comment, Bytes("hello")) << "copying onto itself loses nothing";
}

TEST(DibImage, FreeExtrasReleasesEverythingButPixels) {
    TDibImg img;
    Decorate(img);
    img.FreeExtras();
    EXPECT_FALSE(img.Dc.brush || img.Dc.pen || img.Dc.font);
    EXPECT_FALSE(img.HasAlpha());
    EXPECT_FALSE(img.Icc || img.ImgRes || img.Xmp || img.Exif || img.Comment);
    EXPECT_FALSE(img.Spare1 || img.Spare2);
    EXPECT_EQ(img.SpareValue, 0);
    EXPECT_EQ(img.Width(), 3);
    EXPECT_EQ(Px(img, 2, 1), (Bgr{2, 1, 200}));
}

TEST(DibImage, AlphaPlaneMustMatchThePixels) {
    TDibImg img;
    img.CreateDib(4, 2, 0, 0);
    ASSERT_TRUE(img.AllocAlpha());
    // The plane has one byte per pixel, 4 × 2 = 8, each set to 255.
    EXPECT_EQ(img.Alpha, std::vector<uint8_t>(8, 255));
    img.CreateDib(5, 2, 0, 0);
    EXPECT_FALSE(img.HasAlpha()) << "a plane of the old size no longer describes the pixels";
}

// "abc" plus kMaxMetaBytes - 2 more bytes would make kMaxMetaBytes + 1, one over the cap, so the
// append is refused.
TEST(DibImage, MetadataBlocksAreCapped) {
    TDibBlock b;
    EXPECT_TRUE(AppendDibBlock(b, "ab", 2));
    EXPECT_TRUE(AppendDibBlock(b, "c", 1));
    EXPECT_EQ(b, Bytes("abc"));
    std::vector<uint8_t> big(kMaxMetaBytes + 1);
    EXPECT_FALSE(AppendDibBlock(b, big.data(), big.size() - 3));
    EXPECT_EQ(b, Bytes("abc")) << "a refused append leaves the block as it was";
    // A refused set leaves no block at all, unlike a refused append.
    EXPECT_FALSE(SetDibBlock(b, big.data(), big.size()));
    EXPECT_FALSE(b);
    EXPECT_TRUE(SetDibBlock(b, big.data(), 0));
    EXPECT_TRUE(b && b->empty()) << "an empty block is still a block";
}

}  // namespace
