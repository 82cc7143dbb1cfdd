/*
 * Builds Sun raster files in memory from a SunDesc and checks LoadSunRaster on them: pixels for
 * each type and depth, run-length escapes, out-of-range map indexes, refusals with their reasons,
 * truncated data and reduction while reading. MakeSun writes eight big-endian header words (magic,
 * width, height, depth, data length, type, map type, map length), then an optional colour map
 * stored plane by plane, then rows padded to 16 bits, run-length encoded for type 2. Expected
 * gives the colour each description should load as, so every case compares the whole picture.
 */
#include <gtest/gtest.h>

#include "imglib/sun_reader.h"
#include "tests/imglib/reader_test_util.h"

using namespace OrbImgUt;
using namespace readertest;

namespace {

// Map colours, with indexes from IndexAt in 0..11 and Ink choosing the set bits of 1-bit rows.
Rgb3 Entry(int i) { return {uint8_t(i * 13), uint8_t(i * 5 + 100), uint8_t(240 - i * 9)}; }
int IndexAt(int x, int y) { return (x * 2 + y * 5) % 12; }
bool Ink(int x, int y) { return (x + 2 * y) % 3 == 0; }

struct SunDesc {
    int w = 7, h = 3;
    int depth = 24;
    int type = 1;            // 0 old, 1 standard, 2 run-length encoded, 3 RGB order
    int mapEntries = 12;     // 8 bits: an RGB map of this many entries; 0 none
    int mapType = -1;        // -1: 1 with a map, else 0
    // -1 writes the computed map length; any other value is written as it is, to make a bad map.
    int64_t mapLengthOverride = -1;
};

// Run-length encoding: runs of equal bytes of 3 or more, and any 0x80, are escaped.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < raw.size();) {
        size_t n = 1;
        while (i + n < raw.size() && raw[i + n] == raw[i] && n < 256) ++n;
        // Example: three 0x80 bytes become 80 02 80; two equal bytes other than 0x80 go out
        // literally.
        if (n >= 3) {
            out.insert(out.end(), {0x80, uint8_t(n - 1), raw[i]});
            i += n;
        } else if (raw[i] == 0x80) {
            out.insert(out.end(), {0x80, 0});
            ++i;
        } else {
            out.push_back(raw[i++]);
        }
    }
    return out;
}

std::vector<uint8_t> MakeSun(const SunDesc& s) {
    const bool map = s.depth == 8 && s.mapEntries > 0;
    std::vector<uint8_t> raw;
    // Rows are padded to a whole number of 16-bit words: 7 pixels at 24 bits is 168 bits, so (168
    // + 15) / 16 * 2 = 22 bytes, one of them padding.
    const size_t rowBytes = (size_t(s.w) * size_t(s.depth) + 15) / 16 * 2;
    for (int y = 0; y < s.h; ++y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < s.w; ++x) {
            const Rgb3 c = Pattern(x, y);
            // Leftmost pixel in bit 7; a set bit loads as black (see Expected).
            if (s.depth == 1) row[size_t(x / 8)] |= uint8_t(Ink(x, y) << (7 - x % 8));
            else if (s.depth == 8) row[size_t(x)] = map ? uint8_t(IndexAt(x, y)) : GreyPattern(x, y);
            else if (s.depth == 24 || s.depth == 32) {
                // A 32-bit pixel leaves its first byte unused and holds the colour in the next
                // three.
                uint8_t* p = row.data() + size_t(x) * size_t(s.depth / 8) + (s.depth == 32 ? 1 : 0);
                const bool rgb = s.type == 3;
                // Type 3 stores red first; the other types store blue first.
                p[0] = rgb ? c[0] : c[2], p[1] = c[1], p[2] = rgb ? c[2] : c[0];
            }
        }
        raw.insert(raw.end(), row.begin(), row.end());
    }
    const std::vector<uint8_t> data = s.type == 2 ? Encode(raw) : raw;
    const uint32_t mapLength = s.mapLengthOverride >= 0 ? uint32_t(s.mapLengthOverride) : map ? uint32_t(s.mapEntries * 3) : 0;
    Bytes b;
    b.U32BE(0x59A66A95).U32BE(uint32_t(s.w)).U32BE(uint32_t(s.h)).U32BE(uint32_t(s.depth));
    b.U32BE(uint32_t(data.size())).U32BE(uint32_t(s.type)).U32BE(uint32_t(s.mapType >= 0 ? s.mapType : map ? 1 : 0)).U32BE(mapLength);
    // The map holds all reds, then all greens, then all blues.
    for (int plane = 0; map && plane < 3; ++plane)
        for (int i = 0; i < s.mapEntries; ++i) b.U8(Entry(i)[size_t(plane)]);
    b.Raw(data);
    return b;
}

Rgb3 Expected(const SunDesc& s, int x, int y) {
    if (s.depth == 1) return Ink(x, y) ? Rgb3{0, 0, 0} : Rgb3{255, 255, 255};
    if (s.depth == 8) return s.mapEntries > 0 ? Entry(IndexAt(x, y)) : Grey(GreyPattern(x, y));
    return Pattern(x, y);
}

Loaded LoadSunBytes(const std::vector<uint8_t>& bytes, LoadJob job = {}) { return Load(LoadSunRaster, bytes, job); }

TEST(SunLoad, TypesAndDepthsGiveThePicture) {
    const struct {
        const char* name;
        SunDesc desc;
    } cases[] = {
        {"standard_24", {}},
        {"old_24", {.type = 0}},
        {"rgb_order_24", {.type = 3}},
        {"standard_32", {.depth = 32}},
        {"rgb_order_32", {.depth = 32, .type = 3}},
        {"mapped_8", {.depth = 8}},
        {"grey_8", {.depth = 8, .mapEntries = 0}},
        {"mono_1", {.w = 19, .depth = 1}},
        {"encoded_24", {.w = 40, .h = 5, .type = 2}},
        {"encoded_mapped_8", {.w = 40, .depth = 8, .type = 2}},
        {"encoded_mono_1", {.w = 40, .depth = 1, .type = 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = LoadSunBytes(MakeSun(c.desc));
        ASSERT_TRUE(l.ok) << l.why;
        ExpectPicture(*l.img, c.desc.w, c.desc.h, [&](int x, int y) { return Expected(c.desc, x, y); });
    }
}

TEST(SunLoad, EncodedRunsAndEscapedBytes) {
    // One row of 4 pixels, 8-bit grey: a run of three 0x80 and a single escaped 0x80 (rows of 4 bytes).
    Bytes b;
    // Header of a 4x1 8-bit picture, 5 bytes of data, type 2, no map; 80 02 80 expands to three
    // 0x80 and 80 00 to one, filling the 4-byte row.
    b.U32BE(0x59A66A95).U32BE(4).U32BE(1).U32BE(8).U32BE(5).U32BE(2).U32BE(0).U32BE(0);
    b.U8(0x80).U8(2).U8(0x80).U8(0x80).U8(0);
    const Loaded l = LoadSunBytes(b);
    ASSERT_TRUE(l.ok) << l.why;
    ExpectPicture(*l.img, 4, 1, [](int, int) { return Grey(0x80); });
}

// Only 4 map entries while IndexAt reaches 11; in row 1, pixel 0 has index 5 and must show entry
// 0.
TEST(SunLoad, IndexPastTheMapShowsEntryZero) {
    const Loaded l = LoadSunBytes(MakeSun({.w = 8, .h = 2, .depth = 8, .mapEntries = 4}));
    ASSERT_TRUE(l.ok) << l.why;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelRgb(*l.img, x, 1), Entry(IndexAt(x, 1) < 4 ? IndexAt(x, 1) : 0)) << x;
}

TEST(SunLoad, RefusesWithReasons) {
    ExpectRefusals(LoadSunRaster, {
        {"magic", Bytes().U32BE(0x59A66A96).Fill(40).Get(), "not a Sun raster file"},
        {"tiff_type", MakeSun({.type = 4}), "unsupported Sun raster type"},
        {"experimental_type", MakeSun({.type = 0xFFFF}), "unsupported Sun raster type"},
        {"depth_4", MakeSun({.depth = 4}), "unsupported bit depth"},
        {"depth_16", MakeSun({.depth = 16}), "unsupported bit depth"},
        {"map_past_end", MakeSun({.depth = 8, .mapLengthOverride = 100000}), "bad Sun raster colour map"},
        {"map_type_3", MakeSun({.depth = 8, .mapType = 3}), "bad Sun raster colour map"},
        {"width_0", MakeSun({.w = 0}), "image has no pixels"},
        {"over_cap", MakeSun({.w = 30001, .h = 1}), "image too large"},
    });
}

TEST(SunLoad, TruncatedPixelsStayBlack) {
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type);
        const std::vector<uint8_t> full = MakeSun({.w = 40, .h = 4, .type = type});
        // The 32-byte header plus a third of the data stays, enough for the first row but not the
        // last.
        const Loaded l = LoadSunBytes(Cut(full, 32 + (full.size() - 32) / 3));
        ASSERT_TRUE(l.ok) << l.why;
        for (int x = 0; x < 40; ++x) EXPECT_EQ(PixelRgb(*l.img, x, 0), Pattern(x, 0));
        for (int x = 0; x < 40; ++x) EXPECT_EQ(PixelRgb(*l.img, x, 3), (Rgb3{0, 0, 0}));
    }
}

TEST(SunLoad, ReducedWhileReading) {
    for (const int type : {1, 2}) {
        const Loaded l = LoadSunBytes(MakeSun({.w = 30, .h = 20, .type = type}), Box(10, 5));
        ASSERT_TRUE(l.ok) << l.why;
        // 30x20 in a 10x5 box is expected at 8x5; each target column reads source column j·30/8
        // rounded to nearest (column 1 reads 4, column 3 reads 11), and each row reads every
        // fourth source row.
        ExpectPicture(*l.img, 8, 5, [](int j, int k) { return Pattern((j * 30 * 2 + 8) / 16, (k * 20 * 2 + 5) / 10); });
    }
}

}  // namespace
