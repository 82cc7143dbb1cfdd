/*
 * Builds BMP files byte by byte from a BmpDesc and checks what LoadBmp makes of them: the picture
 * for each depth, header kind and row order, palette indices past the colours used, resolution
 * from pixels per metre, sampling when reduced to a box, refusals with their reasons, and
 * truncated pixel data. MakeBmp writes the 14-byte file header, the 40- or 12-byte info header,
 * any palette and the padded rows. Each test loads those bytes through LoadBmpBytes and compares
 * pixels with Pattern or with the palette's Entry.
 */
#include <gtest/gtest.h>

#include <climits>

#include "imglib/bmp_reader.h"
#include "tests/imglib/reader_test_util.h"

using namespace OrbImgUt;
using namespace readertest;

namespace {

// Palette entry i of the 8-bit fixtures, and the index each pixel uses.
Rgb3 Entry(int i) { return {uint8_t(i * 9), uint8_t(255 - i * 5), uint8_t(i * 3 + 1)}; }
// Values stay within 0..39, so with the default coloursUsed of 40 every index lies inside the
// table; for example (4, 2) gives (12 + 14) % 40 = 26.
int IndexAt(int x, int y) { return (x * 3 + y * 7) % 40; }

// The defaults describe a 5 x 3 bottom-up 24-bit picture with the 40-byte header; each test
// overrides only the fields it needs.
struct BmpDesc {
    int w = 5, h = 3;
    int bpp = 24;
    bool topDown = false;
    bool core = false;           // 12-byte header, 3-byte palette entries
    uint32_t compression = 0;
    uint32_t coloursUsed = 40;   // 8 bits only
    int32_t ppm = 0;             // pixels per metre, both directions
    std::function<int(int, int)> index = IndexAt;
};

// A bitmap of the test picture (24 and 32 bits) or of palette indices (8 bits).
std::vector<uint8_t> MakeBmp(const BmpDesc& s) {
    const uint32_t header = s.core ? 12 : 40;
    // Colours used 0 (or the core header) means a full table.
    const int entries = s.bpp != 8 ? 0 : (s.core || s.coloursUsed == 0) ? 256 : int(s.coloursUsed);
    const int entryBytes = s.core ? 3 : 4;
    // Pixel data starts after the file header, the info header and the palette: 14 + 40 = 54 for a
    // 24-bit file, and 14 + 40 + 40 * 4 = 214 for the default 8-bit one.
    const uint32_t offset = 14 + header + uint32_t(entries * entryBytes);
    Bytes b;
    // The file size and the reserved fields are written as zero, so the loader is expected to find
    // the pixels from the offset alone.
    b.Str("BM").U32LE(0).U32LE(0).U32LE(offset).U32LE(header);
    if (s.core) {
        b.U16LE(unsigned(s.w)).U16LE(unsigned(s.h)).U16LE(1).U16LE(unsigned(s.bpp));
    } else {
        // A negative height marks a top-down file.
        b.U32LE(uint32_t(s.w)).U32LE(uint32_t(s.topDown ? -s.h : s.h)).U16LE(1).U16LE(unsigned(s.bpp));
        b.U32LE(s.compression).U32LE(0).U32LE(uint32_t(s.ppm)).U32LE(uint32_t(s.ppm)).U32LE(s.coloursUsed).U32LE(0);
    }
    for (int i = 0; i < entries; ++i) {
        const Rgb3 c = Entry(i);
        // Palette entries and pixels are stored blue first, so c[2] is written before c[0].
        b.U8(c[2]).U8(c[1]).U8(c[0]);
        if (!s.core) b.U8(0);
    }
    // Each row is padded to a multiple of 4 bytes: width 5 at 24 bits gives (120 + 31) / 32 * 4 =
    // 16 bytes, and width 3 gives 12.
    const size_t rowBytes = (size_t(s.w) * size_t(s.bpp) + 31) / 32 * 4;
    for (int r = 0; r < s.h; ++r) {
        // In a bottom-up file the first row written is the picture's bottom row, y = h - 1.
        const int y = s.topDown ? r : s.h - 1 - r;
        size_t n = 0;
        for (int x = 0; x < s.w; ++x) {
            if (s.bpp == 8) {
                b.U8(unsigned(s.index(x, y)));
                n += 1;
                continue;
            }
            const Rgb3 c = Pattern(x, y);
            b.U8(c[2]).U8(c[1]).U8(c[0]);
            // The fourth byte of a 32-bit pixel is nonzero, yet the tests expect HasAlpha() to be
            // false, so the loader must ignore it.
            if (s.bpp == 32) b.U8(0x5A);
            n += size_t(s.bpp / 8);
        }
        // Padding is filled with 0xEE, so a loader that read padding as pixels would show wrong
        // colours.
        b.Fill(rowBytes - n, 0xEE);
    }
    return b;
}

Loaded LoadBmpBytes(const std::vector<uint8_t>& bytes, LoadJob job = {}) { return Load(LoadBmp, bytes, job); }

TEST(BmpLoad, DepthsHeadersAndRowOrdersGiveThePicture) {
    const struct {
        const char* name;
        BmpDesc desc;
    } cases[] = {
        {"24_bottom_up", {.bpp = 24}},
        {"24_top_down", {.bpp = 24, .topDown = true}},
        {"32_bottom_up", {.bpp = 32}},
        {"32_top_down", {.bpp = 32, .topDown = true}},
        {"8_bottom_up", {.bpp = 8}},
        {"8_top_down", {.bpp = 8, .topDown = true}},
        {"8_core_header", {.w = 6, .h = 4, .bpp = 8, .core = true}},
        {"24_core_header", {.w = 7, .h = 2, .bpp = 24, .core = true}},
        {"8_no_colours_used", {.bpp = 8, .coloursUsed = 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpDesc& desc = c.desc;
        const Loaded l = LoadBmpBytes(MakeBmp(desc));
        ASSERT_TRUE(l.ok) << l.why;
        // The 8-bit cases use the default IndexAt, so each pixel should be the palette entry of
        // its index.
        ExpectPicture(*l.img, desc.w, desc.h, [&](int x, int y) { return desc.bpp == 8 ? Entry(IndexAt(x, y)) : Pattern(x, y); });
        EXPECT_FALSE(l.img->HasAlpha());
        EXPECT_EQ(l.img->FileWidth, desc.w);
        EXPECT_EQ(l.img->FileHeight, desc.h);
    }
}

TEST(BmpLoad, ThreeByTwoFileRowIsTheBottomRow) {
    const std::vector<uint8_t> file = MakeBmp({.w = 3, .h = 2});
    const Loaded l = LoadBmpBytes(file);
    ASSERT_TRUE(l.ok) << l.why;
    // A stride of 12 is 3 pixels of 3 bytes, padded to a multiple of 4.
    EXPECT_EQ(l.img->Stride(), 12);
    // The file's first row (after a 54-byte header) is memory row 0 of the image.
    EXPECT_EQ(0, std::memcmp(l.img->Row(0), file.data() + 54, 9));
}

TEST(BmpLoad, PaletteIndexPastTheColoursUsedShowsEntryZero) {
    // With only 16 colours used, index 200 lies past the table, while index 3 lies inside it.
    const Loaded l = LoadBmpBytes(MakeBmp({.bpp = 8, .coloursUsed = 16, .index = [](int x, int) { return x == 1 ? 200 : 3; }}));
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_EQ(PixelRgb(*l.img, 1, 0), Entry(0));
    EXPECT_EQ(PixelRgb(*l.img, 0, 0), Entry(3));
}

TEST(BmpLoad, ResolutionFromPixelsPerMetre) {
    const struct {
        int32_t ppm, dpi;
    } cases[] = {{2835, 72}, {11811, 300}, {3780, 96}, {0, 72}};
    for (const auto& c : cases) {
        const Loaded l = LoadBmpBytes(MakeBmp({.ppm = c.ppm}));
        ASSERT_TRUE(l.ok) << l.why;
        EXPECT_EQ(l.img->XRes, c.dpi) << c.ppm;
        EXPECT_EQ(l.img->YRes, c.dpi) << c.ppm;
    }
    // The core header has no resolution.
    EXPECT_EQ(LoadBmpBytes(MakeBmp({.core = true})).img->XRes, 72);
}

TEST(BmpLoad, ReductionSamplesInFileOrder) {
    // 9 x 9 into a box of 4 x 4: rows and columns 0, 2, 5, 7 (rounded steps of 2.25), counted from
    // the first row in the file: the bottom row of a bottom-up file, the top row of a top-down one.
    const int want[] = {0, 2, 5, 7};
    for (const bool topDown : {false, true}) {
        const Loaded l = LoadBmpBytes(MakeBmp({.w = 9, .h = 9, .topDown = topDown}), Box(4, 4));
        ASSERT_TRUE(l.ok) << l.why;
        ExpectPicture(*l.img, 4, 4, [&](int j, int k) {
            const int fileRow = topDown ? k : 3 - k;
            const int y = topDown ? want[fileRow] : 8 - want[fileRow];
            return Pattern(want[j], y);
        });
        EXPECT_EQ(l.img->FileWidth, 9);
    }
}

TEST(BmpLoad, RefusesWithReasons) {
    std::vector<uint8_t> tooTall = MakeBmp({});
    // Bytes 22..25 hold the height field; little-endian 00 00 00 80 is INT32_MIN.
    tooTall[22] = tooTall[23] = tooTall[24] = 0, tooTall[25] = 0x80;  // height INT32_MIN
    std::vector<uint8_t> offsetPastEnd = MakeBmp({});
    // Bytes 10 and 11 are the low half of the pixel-data offset; 0xFFFF points far past the file's
    // end.
    offsetPastEnd[10] = 0xFF, offsetPastEnd[11] = 0xFF;
    ExpectRefusals(LoadBmp, {
        {"empty", {}, "not a BMP file"},
        {"signature", Bytes().Str("MB").Fill(60).Get(), "not a BMP file"},
        {"rle8", MakeBmp({.bpp = 8, .compression = 1}), "compressed BMP is not supported"},
        {"rle4", MakeBmp({.bpp = 4, .compression = 2}), "compressed BMP is not supported"},
        {"bitfields", MakeBmp({.bpp = 32, .compression = 3}), "BMP with bit fields is not supported"},
        {"bitfields_16", MakeBmp({.bpp = 16, .compression = 3}), "BMP with bit fields is not supported"},
        {"alpha_bitfields", MakeBmp({.bpp = 32, .compression = 6}), "BMP with bit fields is not supported"},
        {"embedded_png", MakeBmp({.bpp = 32, .compression = 5}), "compressed BMP is not supported"},
        {"depth_1", MakeBmp({.bpp = 1}), "unsupported bit depth"},
        {"depth_4", MakeBmp({.bpp = 4}), "unsupported bit depth"},
        {"depth_16", MakeBmp({.bpp = 16}), "unsupported bit depth"},
        {"width_0", MakeBmp({.w = 0}), "image has no pixels"},
        {"height_0", MakeBmp({.h = 0}), "image has no pixels"},
        {"height_int_min", tooTall, "image too large"},
        {"width_over_cap", MakeBmp({.w = 30001, .h = 1}), "image too large"},
        {"header_cut", Cut(MakeBmp({}), 30), "image has no pixels"},
        {"pixels_past_end", offsetPastEnd, "BMP pixel data missing"},
    });
}

TEST(BmpLoad, TruncatedPixelsStayBlack) {
    // Bottom-up 5 x 4: rows of 16 bytes; keep the bottom row and half of the next.
    const std::vector<uint8_t> full = MakeBmp({.w = 5, .h = 4});
    // The cut keeps the 54-byte header, the whole bottom row (16 bytes) and 8 bytes of the next
    // row: its first two pixels and part of the third.
    const Loaded l = LoadBmpBytes(Cut(full, 54 + 16 + 8));
    ASSERT_TRUE(l.ok) << l.why;
    const Rgb3 black{0, 0, 0};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelRgb(*l.img, x, 3), Pattern(x, 3));
    EXPECT_EQ(PixelRgb(*l.img, 0, 2), Pattern(0, 2));
    EXPECT_EQ(PixelRgb(*l.img, 4, 2), black);  // the row ran out here
    // Picture row 0 is the top row, which comes last in a bottom-up file, so none of its bytes
    // survive the cut.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelRgb(*l.img, x, 0), black);
}

}  // namespace
