/*
 * Writes PNM files of kinds P1 to P6 at several maximum values with MakePnm and loads them through
 * LoadPnm. Each pixel is compared with what Expected derives from the same patterns. Further tests
 * cover 16-bit scaling, the bottom-up row order, comments in the header, reduction of raw and
 * plain files into a box, the refusal reasons, and rasters cut short.
 */
#include <gtest/gtest.h>

#include <string>

#include "imglib/ppm_reader.h"
#include "tests/imglib/reader_test_util.h"

using namespace OrbImgUt;
using namespace readertest;

namespace {

// True for two of every five values of x * 3 + y; set pixels are ink.
bool Ink(int x, int y) { return (x * 3 + y) % 5 < 2; }

// A PNM of the test picture: colour for P3/P6, its grey pattern for P2/P5, a bit pattern for P1/P4.
// Samples are written at maxValue's scale: 8-bit value v becomes v * maxValue / 255.
std::vector<uint8_t> MakePnm(int kind, int w, int h, unsigned maxValue = 255, const std::string& afterMagic = "\n") {
    const bool bitmap = kind == 1 || kind == 4, colour = kind == 3 || kind == 6, plain = kind <= 3;
    std::string text = "P" + std::to_string(kind) + afterMagic + std::to_string(w) + " " + std::to_string(h) + "\n";
    if (!bitmap) text += std::to_string(maxValue) + "\n";
    Bytes b;
    b.Str(text);
    for (int y = 0; y < h; ++y) {
        // P4 packs eight pixels per byte, first pixel in the top bit, and pads a row's last byte
        // with zeros: 11 pixels take 2 bytes.
        if (kind == 4) {
            for (int x0 = 0; x0 < w; x0 += 8) {
                unsigned byte = 0;
                for (int x = x0; x < x0 + 8; ++x) byte = byte << 1 | unsigned(x < w && Ink(x, y));
                b.U8(byte);
            }
            continue;
        }
        for (int x = 0; x < w; ++x) {
            std::vector<unsigned> samples;
            if (bitmap) samples = {unsigned(Ink(x, y))};
            else if (colour) samples = {Pattern(x, y)[0], Pattern(x, y)[1], Pattern(x, y)[2]};
            else samples = {GreyPattern(x, y)};
            for (unsigned v : samples) {
                // Rounds to the nearest step: 200 at maxValue 15 gives (3000 + 127) / 255 = 12.
                const unsigned s = bitmap ? v : (v * maxValue + 127) / 255;
                // Plain files end a line after each fourth pixel; raw samples above 255 take two
                // big-endian bytes.
                if (plain) b.Str(std::to_string(s) + (x % 4 == 3 ? "\n" : " "));
                else if (maxValue > 255) b.U16BE(s);
                else b.U8(s);
            }
        }
    }
    return b;
}

Rgb3 Expected(int kind, int x, int y) {
    // In P1 and P4 a set bit is black.
    if (kind == 1 || kind == 4) return Ink(x, y) ? Rgb3{0, 0, 0} : Rgb3{255, 255, 255};
    if (kind == 2 || kind == 5) return Grey(GreyPattern(x, y));
    return Pattern(x, y);
}

Loaded LoadPnmBytes(const std::vector<uint8_t>& bytes, LoadJob job = {}) { return Load(LoadPnm, bytes, job); }

TEST(PnmLoad, EveryKindGivesThePicture) {
    for (int kind = 1; kind <= 6; ++kind) {
        // Bitmaps have no maximum value, so only 255 is run for them. Maximum 15 gives steps of
        // 255 / 15 = 17, so the tolerance of 9 covers half a step.
        for (const unsigned maxValue : {255u, 65535u, 1000u, 15u}) {
            if ((kind == 1 || kind == 4) && maxValue != 255) continue;
            SCOPED_TRACE(testing::Message() << "P" << kind << " max " << maxValue);
            const Loaded l = LoadPnmBytes(MakePnm(kind, 11, 5, maxValue));
            ASSERT_TRUE(l.ok) << l.why;
            // Samples at a coarser scale than 8 bits come back within half a step.
            ExpectPicture(*l.img, 11, 5, [&](int x, int y) { return Expected(kind, x, y); }, maxValue < 255 ? 9 : 0);
            EXPECT_FALSE(l.img->HasAlpha());
        }
    }
}

TEST(PnmLoad, SixteenBitSamplesAreScaledNotCut) {
    // 65535 is white, 32768 is 128 and 257 is 1; the low byte would give 255, 0 and 1.
    Bytes b;
    b.Str("P5 3 1 65535\n").U16BE(65535).U16BE(32768).U16BE(257);
    const Loaded l = LoadPnmBytes(b);
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_EQ(PixelRgb(*l.img, 0, 0), Grey(255));
    EXPECT_EQ(PixelRgb(*l.img, 1, 0), Grey(128));
    EXPECT_EQ(PixelRgb(*l.img, 2, 0), Grey(1));
}

TEST(PnmLoad, FourByThreeTopRowIsTheLastMemoryRow) {
    const Loaded l = LoadPnmBytes(MakePnm(6, 4, 3));
    ASSERT_TRUE(l.ok) << l.why;
    // Rows are stored bottom-up with bytes in B, G, R order, so memory row 2 of 3 is the top row
    // and its first pixel reads reversed.
    const uint8_t* row2 = l.img->Row(2);
    EXPECT_EQ((Rgb3{row2[2], row2[1], row2[0]}), Pattern(0, 0));
}

TEST(PnmLoad, CommentsAndWhiteSpaceInTheHeader) {
    // The header mixes a tab, two comments, a CRLF and spaces before the width.
    const Loaded l = LoadPnmBytes(MakePnm(6, 3, 2, 255, "\t# made by hand\n  #another\r\n "));
    ASSERT_TRUE(l.ok) << l.why;
    ExpectPicture(*l.img, 3, 2, Pattern);
}

TEST(PnmLoad, ReducesRawAndPlainAlike) {
    const Loaded raw = LoadPnmBytes(MakePnm(6, 40, 30), Box(10, 6));
    const Loaded plain = LoadPnmBytes(MakePnm(3, 40, 30), Box(10, 6));
    ASSERT_TRUE(raw.ok && plain.ok) << raw.why << plain.why;
    // Fitting 30 rows into 6 is a factor of 5, which turns the 40 columns into 8; pixel (1, 1) is
    // the file's pixel (5, 5).
    EXPECT_EQ(raw.img->Width(), 8);
    EXPECT_EQ(raw.img->Height(), 6);
    ExpectSame(*raw.img, *plain.img);
    EXPECT_EQ(PixelRgb(*raw.img, 1, 1), Pattern(5, 5));
}

TEST(PnmLoad, RefusesWithReasons) {
    const auto Text = [](const char* s) { return Bytes().Str(s).Get(); };
    // For over_cap, one 30001-pixel P4 row is (30001 + 7) / 8 = 3751 bytes, so the file is
    // complete and only its width is refused.
    ExpectRefusals(LoadPnm, {
        {"empty", Text(""), "not a PNM file"},
        {"p7", Text("P7\n2 2\n255\n"), "not a PNM file"},
        {"no_space", Text("P6x"), "not a PNM file"},
        {"letters", Text("P6\nab 2\n255\n"), "bad PNM header"},
        {"negative", Text("P6\n-2 2\n255\n"), "bad PNM header"},
        {"missing_max", Text("P6\n2 2\n"), "bad PNM header"},
        {"number_overflow", Text("P6\n99999999999999999999 2\n255\n"), "bad PNM header"},
        {"max_0", Text("P5\n2 2\n0\n"), "bad PNM maximum value"},
        {"max_65536", Text("P5\n2 2\n65536\n"), "bad PNM maximum value"},
        {"width_0", Text("P5\n0 2\n255\n"), "image has no pixels"},
        {"over_cap", Bytes().Str("P4\n30001 1\n").Fill(3751).Get(), "image too large"},
    });
}

TEST(PnmLoad, TruncatedRastersStayBlack) {
    for (const int kind : {3, 6}) {
        SCOPED_TRACE(kind);
        std::vector<uint8_t> file = MakePnm(kind, 5, 4);
        // The P3 header has the same 11 bytes; a raw row is 5 * 3 = 15 bytes.
        const size_t header = std::string("P6\n5 4\n255\n").size();
        // Raw: one row and a half; plain: cut inside the numbers of the second row.
        file = Cut(file, kind == 6 ? header + 15 + 8 : header + (file.size() - header) * 3 / 8);
        const Loaded l = LoadPnmBytes(file);
        // A short raster still loads: the top row is intact and the bottom row, never reached,
        // stays black.
        ASSERT_TRUE(l.ok) << l.why;
        for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelRgb(*l.img, x, 0), Pattern(x, 0));
        for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelRgb(*l.img, x, 3), (Rgb3{0, 0, 0}));
    }
}

}  // namespace
