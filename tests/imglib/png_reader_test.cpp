/*
 * Writes PNG files in memory with libpng from a PngDesc and loads them through LoadPng. The pixels
 * of each colour type, depth and interlacing are checked against the same sample functions the
 * writer used. Further tests compare interlaced and plain files reduced into a box and check that
 * the alpha plane is stored bottom-up. Others follow text, ICC and raw-profile chunks to the
 * metadata field each keep flag selects, and check the reasons given for short, foreign, oversized
 * and damaged files.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>

#include "imglib/png_reader.h"
#include "tests/imglib/reader_test_util.h"

using namespace OrbImgUt;
using namespace readertest;

namespace {

// One text chunk: PNG_TEXT_COMPRESSION_NONE gives tEXt, the zTXt value compresses it, and
// PNG_ITXT_COMPRESSION_NONE gives an uncompressed iTXt.
struct Text {
    std::string key, text;
    int compression = PNG_TEXT_COMPRESSION_NONE;
};

// The tests fill this with designated initialisers, which must name fields in declaration order,
// so reordering the fields breaks those call sites.
struct PngDesc {
    int w = 7, h = 5;
    int colour = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlace = false;
    bool storedOnly = false;  // no deflate compression, so the data runs in file order
    bool trns = false;        // palette: entry i gets alpha i * 20; grey/RGB: sample 0 is transparent
    std::vector<uint8_t> icc;
    // texts are written before the image data; endTexts come after it, from png_write_end.
    std::vector<Text> texts, endTexts;
    bool phys = false;
};

// Samples of the test pictures at each colour type and depth.
unsigned GreySample(int x, int y, int depth) {
    const unsigned max = (1u << depth) - 1;
    if (depth == 16) return unsigned(GreyPattern(x, y)) << 8 | 0xA5;  // the low byte must not show
    // Below 8 bits the value is (x * 3 + y) mod 2^depth; at depth 2, pixel (3, 1) gives 10 % 4 =
    // 2.
    return depth == 8 ? GreyPattern(x, y) : unsigned(x * 3 + y) % (max + 1);
}
// Wraps at 256: pixel (8, 5) of the 9 x 6 tests gives 275, stored as 19.
uint8_t Alpha(int x, int y) { return uint8_t(x * 30 + y * 7); }
Rgb3 PaletteEntry(int i) { return {uint8_t(i * 15), uint8_t(255 - i * 8), uint8_t(i * 3 + 30)}; }
// Depth 8 cycles through 17 entries, more than a 4-bit index could reach; smaller depths use all
// 2^depth entries.
int PaletteIndex(int x, int y, int depth) { return (x + y * 2) % (depth == 8 ? 17 : (1 << depth)); }

// A libpng error callback must not return. The failure is recorded and the process stops, since
// WritePng sets no setjmp point to come back to.
void OnWriteError(png_structp, png_const_charp msg) {
    ADD_FAILURE() << "libpng writer: " << msg;
    std::abort();
}
// Appends each piece libpng writes to the vector given to png_set_write_fn.
void OnWrite(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void OnFlush(png_structp) {}

// png_text holds non-const char pointers, hence the casts; they point into the caller's strings.
// An empty list makes no call.
void SetTexts(png_structp png, png_infop info, const std::vector<Text>& texts) {
    std::vector<png_text> list(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        list[i].compression = texts[i].compression;
        list[i].key = const_cast<char*>(texts[i].key.c_str());
        list[i].text = const_cast<char*>(texts[i].text.c_str());
        list[i].text_length = texts[i].text.size();
    }
    if (!list.empty()) png_set_text(png, info, list.data(), int(list.size()));
}

// A PNG written by libpng.
std::vector<uint8_t> WritePng(const PngDesc& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnWriteError, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, OnWrite, OnFlush);
    // Level 0 stores the deflate data uncompressed, which the truncation test relies on.
    if (s.storedOnly) png_set_compression_level(png, 0);
    png_set_IHDR(png, info, png_uint_32(s.w), png_uint_32(s.h), s.depth, s.colour,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (s.colour == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> entries;
        std::vector<uint8_t> alpha;
        // Makes 17 entries at depth 8 and 2^depth otherwise, matching PaletteIndex. Entry i has
        // alpha i * 20, so entry 16 wraps from 320 to 64.
        for (int i = 0; i < (s.depth == 8 ? 17 : 1 << s.depth); ++i) {
            const Rgb3 c = PaletteEntry(i);
            entries.push_back({c[0], c[1], c[2]});
            alpha.push_back(uint8_t(i * 20));
        }
        png_set_PLTE(png, info, entries.data(), int(entries.size()));
        if (s.trns) png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
    } else if (s.trns) {
        // An all-zero colour makes sample value 0 transparent for grey and RGB.
        png_color_16 zero{};
        png_set_tRNS(png, info, nullptr, 0, &zero);
    }
    if (!s.icc.empty()) png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, s.icc.data(), png_uint_32(s.icc.size()));
    // 11811 pixels per metre is about 300 dpi; the metadata test still expects XRes to stay 72.
    if (s.phys) png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
    SetTexts(png, info, s.texts);
    png_write_info(png, info);
    // Samples per pixel: 1 for palette and grey, 2 for grey with alpha, 3 for RGB, 4 for RGBA.
    const int channels = s.colour == PNG_COLOR_TYPE_RGB ? 3 : s.colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : s.colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    std::vector<std::vector<uint8_t>> rows(size_t(s.h));
    for (int y = 0; y < s.h; ++y) {
        std::vector<unsigned> samples;
        // At 16 bits, colour and alpha carry the 8-bit value in the high byte with a zero low
        // byte.
        for (int x = 0; x < s.w; ++x) {
            if (s.colour == PNG_COLOR_TYPE_PALETTE) samples.push_back(unsigned(PaletteIndex(x, y, s.depth)));
            else if (s.colour & PNG_COLOR_MASK_COLOR)
                for (int c = 0; c < 3; ++c) samples.push_back(s.depth == 16 ? unsigned(Pattern(x, y)[size_t(c)]) << 8 : Pattern(x, y)[size_t(c)]);
            else samples.push_back(GreySample(x, y, s.depth));
            if (s.colour & PNG_COLOR_MASK_ALPHA) samples.push_back(s.depth == 16 ? unsigned(Alpha(x, y)) << 8 : Alpha(x, y));
        }
        std::vector<uint8_t>& row = rows[size_t(y)];
        // Packed row length in bytes, rounded up: 9 pixels of 1-bit grey take (9 + 7) / 8 = 2,
        // with the unused low bits left 0.
        row.assign((size_t(s.w) * size_t(channels) * size_t(s.depth) + 7) / 8, 0);
        for (size_t i = 0; i < samples.size(); ++i) {
            if (s.depth == 16) {
                row[2 * i] = uint8_t(samples[i] >> 8);
                row[2 * i + 1] = uint8_t(samples[i]);
            } else {
                const size_t bit = i * size_t(s.depth);
                // Sub-byte samples fill each byte from its top bits; at depth 2, sample 1 starts
                // at bit 2 and shifts left by 8 - 2 - 2 = 4.
                row[bit / 8] |= uint8_t(samples[i] << (8 - s.depth - int(bit % 8)));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    // Texts set after png_write_image are emitted by png_write_end after the IDAT chunks.
    SetTexts(png, info, s.endTexts);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Loaded LoadPngBytes(const std::vector<uint8_t>& bytes, LoadJob job = {}) { return Load(LoadPng, bytes, job); }

// One colour type and depth with the picture it should load as; want gives the expected colour at
// (x, y).
struct Kind {
    const char* name;
    int colour, depth;
    bool trns;
    std::function<Rgb3(int, int)> want;
    std::function<int(int, int)> alpha;  // null: no alpha plane
};

std::vector<Kind> Kinds() {
    const auto grey = [](int depth) {
        return [depth](int x, int y) {
            const unsigned v = GreySample(x, y, depth);
            // 16-bit grey keeps its high byte. Lower depths scale to 0..255, so value 2 at depth 2
            // becomes 2 * 255 / 3 = 170.
            return Grey(uint8_t(depth == 16 ? v >> 8 : v * 255 / ((1u << depth) - 1)));
        };
    };
    const auto palette = [](int depth) { return [depth](int x, int y) { return PaletteEntry(PaletteIndex(x, y, depth)); }; };
    const auto alpha = [](int x, int y) { return int(Alpha(x, y)); };
    return {
        {"rgb_8", PNG_COLOR_TYPE_RGB, 8, false, Pattern, nullptr},
        {"rgb_16", PNG_COLOR_TYPE_RGB, 16, false, Pattern, nullptr},
        {"rgba_8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, Pattern, alpha},
        {"rgba_16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, Pattern, alpha},
        {"grey_1", PNG_COLOR_TYPE_GRAY, 1, false, grey(1), nullptr},
        {"grey_2", PNG_COLOR_TYPE_GRAY, 2, false, grey(2), nullptr},
        {"grey_4", PNG_COLOR_TYPE_GRAY, 4, false, grey(4), nullptr},
        {"grey_8", PNG_COLOR_TYPE_GRAY, 8, false, grey(8), nullptr},
        {"grey_16", PNG_COLOR_TYPE_GRAY, 16, false, grey(16), nullptr},
        {"grey_alpha_8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, grey(8), alpha},
        {"grey_8_trns", PNG_COLOR_TYPE_GRAY, 8, true, grey(8), [](int x, int y) { return GreySample(x, y, 8) == 0 ? 0 : 255; }},
        {"palette_8", PNG_COLOR_TYPE_PALETTE, 8, false, palette(8), nullptr},
        {"palette_4", PNG_COLOR_TYPE_PALETTE, 4, false, palette(4), nullptr},
        {"palette_2_trns", PNG_COLOR_TYPE_PALETTE, 2, true, palette(2), [](int x, int y) { return int(uint8_t(PaletteIndex(x, y, 2) * 20)); }},
        {"palette_8_trns", PNG_COLOR_TYPE_PALETTE, 8, true, palette(8), [](int x, int y) { return int(uint8_t(PaletteIndex(x, y, 8) * 20)); }},
    };
}

// Every kind, in both layouts, must load at full size with the right pixels, an alpha plane only
// where the kind has one, and the default XRes of 72.
TEST(PngLoad, EveryKindInterlacedOrNotGivesThePicture) {
    for (const Kind& k : Kinds())
        for (const bool interlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << k.name << (interlace ? " interlaced" : ""));
            // Width 9: a 1-bit row of 9 pixels needs its packing undone.
            const Loaded l = LoadPngBytes(WritePng({.w = 9, .h = 6, .colour = k.colour, .depth = k.depth, .interlace = interlace, .trns = k.trns}));
            ASSERT_TRUE(l.ok) << l.why;
            ExpectPicture(*l.img, 9, 6, k.want);
            ASSERT_EQ(l.img->HasAlpha(), k.alpha != nullptr);
            for (int y = 0; k.alpha && y < 6; ++y)
                for (int x = 0; x < 9; ++x) ASSERT_EQ(PixelAlpha(*l.img, x, y), k.alpha(x, y)) << x << "," << y;
            EXPECT_EQ(l.img->XRes, 72);
        }
}

// Reduced into a 10 x 7 box, both files must give the same pixels; the width must shrink while
// FileWidth keeps the written width.
TEST(PngLoad, InterlacedAndPlainReduceAlike) {
    for (const int colour : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA}) {
        for (const auto& size : {std::pair{37, 23}, std::pair{64, 64}, std::pair{101, 11}}) {
            SCOPED_TRACE(testing::Message() << colour << " " << size.first << "x" << size.second);
            const PngDesc desc{.w = size.first, .h = size.second, .colour = colour};
            PngDesc interlaced = desc;
            interlaced.interlace = true;
            const Loaded a = LoadPngBytes(WritePng(desc), Box(10, 7));
            const Loaded b = LoadPngBytes(WritePng(interlaced), Box(10, 7));
            ASSERT_TRUE(a.ok && b.ok) << a.why << b.why;
            EXPECT_LT(a.img->Width(), size.first);
            EXPECT_EQ(a.img->FileWidth, size.first);
            ExpectSame(*a.img, *b.img);
        }
    }
}

TEST(PngLoad, AlphaPlaneRowsAreBottomUp) {
    const Loaded l = LoadPngBytes(WritePng({.w = 4, .h = 2, .colour = PNG_COLOR_TYPE_RGB_ALPHA}));
    ASSERT_TRUE(l.ok) << l.why;
    ASSERT_EQ(l.img->Alpha.size(), 8u);
    // The 4 x 2 alpha plane holds one byte per pixel; its first four bytes belong to picture row
    // 1, the bottom one.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(l.img->Alpha[size_t(x)], Alpha(x, 1));
}

// A profile that libpng accepts: the 132-byte header and one tag of 256 bytes that do not compress
// (libpng 1.6.39 ignores an iCCP chunk of fewer than 92 bytes).
std::vector<uint8_t> Profile() {
    // The size field is 132 + 12 + 256 = 400: a 128-byte header, the tag count at byte 128, one
    // 12-byte tag entry, then the tag data at offset 144.
    Bytes b;
    b.U32BE(132 + 12 + 256).Str("none").U32BE(0x02100000).Str("mntrRGB XYZ ").Fill(12).Str("acsp").Fill(24).U32BE(0);
    b.U32BE(0x0000F6D6).U32BE(0x00010000).U32BE(0x0000D32D).Fill(48);
    b.U32BE(1).Str("cprt").U32BE(144).U32BE(256);
    uint32_t seed = 12345;
    // Takes bits 24 to 31 of each state of a linear congruential sequence, so the tag data does
    // not compress.
    for (int i = 0; i < 256; ++i) b.U8((seed = seed * 1103515245 + 12345) >> 24);
    return b;
}

TEST(PngLoad, MetadataFollowsTheKeepFlags) {
    // Raw profile text: a name line, the byte count (14, covering both hex lines), then the hex.
    // Only the last 8 of those bytes end up as Exif.
    const std::string exifHex = "\nexif\n      14\n457869660000\n4d4d002a00000008\n";
    const PngDesc desc{.icc = Profile(),
                       .texts = {{"Author", "A"}, {"Raw profile type exif", exifHex, PNG_TEXT_COMPRESSION_zTXt}},
                       .endTexts = {{"Title", "B"}, {"XML:com.adobe.xmp", "<x:xmpmeta/>", PNG_ITXT_COMPRESSION_NONE}},
                       .phys = true};
    const std::vector<uint8_t> file = WritePng(desc);
    const Loaded plain = LoadPngBytes(file);
    ASSERT_TRUE(plain.ok) << plain.why;
    ASSERT_TRUE(plain.img->Icc);
    EXPECT_EQ(*plain.img->Icc, Profile());
    // With no keep flag set, only the ICC profile is kept.
    EXPECT_FALSE(plain.img->Comment || plain.img->Exif || plain.img->Xmp);
    EXPECT_EQ(plain.img->XRes, 72);  // the pHYs chunk is not used

    const Loaded comments = LoadPngBytes(file, {.keepComment = true});
    ASSERT_TRUE(comments.img->Comment);
    // Every text that no other flag takes, before and after the image data.
    const std::string text(comments.img->Comment->begin(), comments.img->Comment->end());
    EXPECT_EQ(text, "Author = A\nRaw profile type exif = " + exifHex + "\nTitle = B\nXML:com.adobe.xmp = <x:xmpmeta/>\n");

    // Once their flags are set, the exif raw profile and the XMP iTXt leave the comment, which
    // keeps only Author and Title.
    const Loaded all = LoadPngBytes(file, {.keepImgRes = true, .keepXmp = true, .keepExif = true, .keepComment = true});
    ASSERT_TRUE(all.img->Exif && all.img->Xmp && all.img->Comment);
    EXPECT_EQ(*all.img->Exif, (std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}));
    EXPECT_EQ(std::string(all.img->Xmp->begin(), all.img->Xmp->end()), "<x:xmpmeta/>");
    EXPECT_EQ(std::string(all.img->Comment->begin(), all.img->Comment->end()), "Author = A\nTitle = B\n");

    // skipMeta outweighs the keep flags and drops the ICC profile too.
    const Loaded skipped = LoadPngBytes(file, {.skipMeta = true, .keepExif = true, .keepComment = true});
    EXPECT_FALSE(skipped.img->Icc || skipped.img->Exif || skipped.img->Comment);
}

// "Author = A" plus a newline is 11 bytes and "Title = B" plus a newline is 10; nothing else
// follows.
TEST(PngLoad, CommentOfTwoTextsIs21Bytes) {
    const Loaded l = LoadPngBytes(WritePng({.texts = {{"Author", "A"}, {"Title", "B"}}}), {.keepComment = true});
    ASSERT_TRUE(l.img->Comment);
    EXPECT_EQ(l.img->Comment->size(), 21u);
}

TEST(PngLoad, RawProfilesOfIptcAndXmp) {
    const PngDesc desc{.texts = {{"Raw profile type iptc", "\nIPTC profile\n       3\n1c0205\n"},
                                 {"Raw profile type xmp", "\nxmp\n       2\n3c78 trailing digits ignored"}}};
    // The iptc profile goes to ImgRes and the xmp one to Xmp. The declared counts, 3 and 2, set
    // how many hex bytes are read, so any text after them is ignored.
    const Loaded l = LoadPngBytes(WritePng(desc), {.keepImgRes = true, .keepXmp = true});
    ASSERT_TRUE(l.img->ImgRes && l.img->Xmp);
    EXPECT_EQ(*l.img->ImgRes, (std::vector<uint8_t>{0x1c, 0x02, 0x05}));
    EXPECT_EQ(*l.img->Xmp, (std::vector<uint8_t>{0x3c, 0x78}));
}

TEST(PngLoad, InfoOnlyReadsHeaderAndMetadata) {
    LoadJob job;
    job.infoOnly = true;
    job.keepComment = true;
    const Loaded l = LoadPngBytes(WritePng({.w = 40, .h = 30, .texts = {{"Author", "A"}}}), job);
    ASSERT_TRUE(l.ok) << l.why;
    // Width stays 1 because no pixels are read, yet the text chunk still is.
    EXPECT_EQ(l.img->Width(), 1);
    ASSERT_TRUE(l.img->Comment);
}

TEST(PngLoad, CutInsideTheImageDataFails) {
    // Uncompressed rows of 301 bytes in chunks of 8 KB: a cut at half the file falls inside the rows.
    for (const bool interlace : {false, true}) {
        SCOPED_TRACE(interlace);
        const std::vector<uint8_t> full = WritePng({.w = 100, .h = 100, .interlace = interlace, .storedOnly = true});
        const Loaded l = LoadPngBytes(Cut(full, full.size() / 2));
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.why, "PNG file ends early");
    }
}

TEST(PngLoad, RefusesWithReasons) {
    std::vector<uint8_t> badCrc = WritePng({.w = 20, .h = 20});
    // The file ends with IEND's 12 bytes, preceded by the last IDAT's 4-byte CRC. The byte 20 from
    // the end therefore lies 4 bytes before that CRC, in the chunk data, and the CRC no longer
    // matches.
    badCrc[badCrc.size() - 20] ^= 0x55;  // inside the last IDAT chunk
    // header_cut keeps the 8-byte signature and 12 bytes of IHDR; over_cap is 30001 wide, the
    // width the other tests show refused.
    ExpectRefusals(LoadPng, {
        {"empty", {}, "PNG file ends early"},
        {"not_png", Bytes().Str("GIF89a and then some more bytes").Get(), "Not a PNG file"},
        {"header_cut", Cut(WritePng({}), 20), "PNG file ends early"},
        {"over_cap", WritePng({.w = 30001, .h = 1, .colour = PNG_COLOR_TYPE_GRAY, .depth = 1}), "image too large"},
        {"damaged_data", badCrc, nullptr},
    });
}

}  // namespace
