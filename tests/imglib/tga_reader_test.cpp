/*
 * Tests the TGA loader against files built byte by byte. MakeTga turns a TgaDesc into an 18-byte
 * header, an ID field, an optional colour map and the pixels in file row order, either raw or in
 * run-length packets. The TgaDesc defaults give a 7 x 4 bottom-up 24-bit picture. Pixel colours
 * come from the shared Pattern, from Pattern reduced to 5 bits, or from the map through IndexAt
 * and Entry, so each test can state the expected picture as a function of position. Other tests
 * hand-write, patch or cut bytes to check run packets, row order under reduction, out-of-range
 * indices, truncation and the reasons given for refusals.
 */
#include <gtest/gtest.h>

#include "imglib/tga_reader.h"
#include "tests/imglib/reader_test_util.h"

using namespace OrbImgUt;
using namespace readertest;

namespace {

// Colour map entry i, and the index each pixel of the mapped fixtures uses (counting from the map's
// first index).
Rgb3 Entry(int i) { return {uint8_t(i * 11), uint8_t(200 - i * 3), uint8_t(i * 7 + 9)}; }
// Values stay in 0..19, inside the default 20-entry map; the file stores this value plus the map's
// first index.
int IndexAt(int x, int y) { return (x + y * 3) % 20; }
// The 15- and 16-bit fixtures hold 5 bits per colour, which load scaled to the nearest 8-bit value.
Rgb3 Pattern5(int x, int y) {
    const Rgb3 c = Pattern(x, y);
    // Keeps the top 5 bits and rounds back to 8 bits: 200 >> 3 = 25, then (25 * 255 + 15) / 31 =
    // 206.
    const auto scale = [](uint8_t v) { return uint8_t(((v >> 3) * 255 + 15) / 31); };
    return {scale(c[0]), scale(c[1]), scale(c[2])};
}

// One fixture file; tests use designated initializers to change only the fields that differ from
// these defaults.
struct TgaDesc {
    int w = 7, h = 4;
    int type = 2;        // 1 mapped, 2 true colour, +8 run-length encoded
    int bits = 24;
    bool topDown = false;
    // The header is followed by this many 'i' bytes, which the reader must skip before the map or
    // the pixels.
    int idLength = 3;
    // Added to every stored index, so the reader must subtract it to reach Entry(IndexAt(x, y)).
    int mapFirst = 0;
    int mapLength = 20;
    // Used only for mapped types; 24 writes blue, green, red per entry and 32 adds 0xFF.
    int mapBits = 24;
    // ORed into the descriptor byte beside the top-down bit 0x20, to set flags that the reader
    // refuses.
    int descriptorExtra = 0;
};

void PutPixel(Bytes& b, const TgaDesc& s, int x, int y) {
    // type & 7 drops the run-length bit 8, so types 1 and 9 both write one index byte per pixel.
    if ((s.type & 7) == 1) {
        b.U8(unsigned(IndexAt(x, y) + s.mapFirst));
        return;
    }
    const Rgb3 c = Pattern(x, y);
    // Both 15 and 16 bits write a little-endian 5-5-5 word, with blue in the low bits and red in
    // bits 10 to 14; the top bit stays clear.
    if (s.bits <= 16) {
        b.U16LE(unsigned(c[2] >> 3) | unsigned(c[1] >> 3) << 5 | unsigned(c[0] >> 3) << 10);
        return;
    }
    // Stored as blue, green, red. The 32-bit fourth byte is the same constant for every pixel, and
    // the descriptor declares no alpha bits.
    b.U8(c[2]).U8(c[1]).U8(c[0]);
    if (s.bits == 32) b.U8(0x33);
}

// Run-length encoded files hold raw packets of 3 pixels, which cross from row to row.
std::vector<uint8_t> MakeTga(const TgaDesc& s) {
    const bool mapped = (s.type & 7) == 1;
    Bytes b;
    // ID length, colour map type, image type, then the first map index, the map length and the
    // entry bits; the last three are zero for true colour.
    b.U8(unsigned(s.idLength)).U8(mapped ? 1 : 0).U8(unsigned(s.type));
    b.U16LE(unsigned(s.mapFirst)).U16LE(mapped ? unsigned(s.mapLength) : 0).U8(mapped ? unsigned(s.mapBits) : 0);
    // X and y origin, width, height and bits per pixel, then the descriptor, where 0x20 marks rows
    // stored top first.
    b.U16LE(0).U16LE(0).U16LE(unsigned(s.w)).U16LE(unsigned(s.h)).U8(unsigned(s.bits));
    b.U8((s.topDown ? 0x20 : 0) | unsigned(s.descriptorExtra));
    b.Fill(size_t(s.idLength), 'i');
    // Map entries are written in the same blue, green, red order as true-colour pixels.
    for (int i = 0; mapped && i < s.mapLength; ++i) {
        const Rgb3 c = Entry(i);
        b.U8(c[2]).U8(c[1]).U8(c[0]);
        if (s.mapBits == 32) b.U8(0xFF);
    }
    // Pixels in file order.
    std::vector<std::pair<int, int>> order;
    // Bottom-up files start with picture row h - 1: for h = 4, file row 0 is picture row 3.
    for (int r = 0; r < s.h; ++r)
        for (int x = 0; x < s.w; ++x) order.push_back({x, s.topDown ? r : s.h - 1 - r});
    // Types 9 and up take the packet path, including values the reader refuses.
    if (s.type < 8) {
        for (const auto& [x, y] : order) PutPixel(b, s, x, y);
        return b;
    }
    size_t i = 0;
    // Each raw packet is a header n - 1 with the top bit clear, followed by n pixels. With width 7
    // the third packet holds (6, row) and then (0, 1) of the next row, so packets cross row ends.
    while (i < order.size()) {
        const size_t n = std::min<size_t>(3, order.size() - i);
        b.U8(unsigned(n - 1));
        for (size_t k = 0; k < n; ++k) PutPixel(b, s, order[i + k].first, order[i + k].second);
        i += n;
    }
    return b;
}

Loaded LoadTgaBytes(const std::vector<uint8_t>& bytes, LoadJob job = {}) { return Load(LoadTga, bytes, job); }

TEST(TgaLoad, TypesDepthsAndRowOrdersGiveThePicture) {
    const struct {
        const char* name;
        TgaDesc desc;
    } cases[] = {
        {"true_24", {}},
        {"true_24_top_down", {.topDown = true}},
        {"true_32", {.bits = 32}},
        {"true_16", {.bits = 16}},
        {"true_15", {.bits = 15}},
        {"rle_24", {.type = 10}},
        {"rle_32_top_down", {.type = 10, .bits = 32, .topDown = true}},
        {"mapped", {.type = 1, .bits = 8}},
        {"mapped_top_down", {.type = 1, .bits = 8, .topDown = true}},
        {"mapped_rle", {.type = 9, .bits = 8}},
        {"mapped_first_index_5", {.type = 1, .bits = 8, .mapFirst = 5}},
        {"no_id_field", {.idLength = 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = LoadTgaBytes(MakeTga(c.desc));
        ASSERT_TRUE(l.ok) << l.why;
        const bool mapped = (c.desc.type & 7) == 1;
        ExpectPicture(*l.img, c.desc.w, c.desc.h, [&](int x, int y) {
            // Mapped cases expect the entry before mapFirst was added, so mapped_first_index_5
            // checks that the reader subtracts the first index.
            return mapped ? Entry(IndexAt(x, y)) : c.desc.bits <= 16 ? Pattern5(x, y) : Pattern(x, y);
        });
        EXPECT_FALSE(l.img->HasAlpha());
        // The TGA header carries no resolution, and every case expects 72.
        EXPECT_EQ(l.img->XRes, 72);
    }
}

TEST(TgaLoad, RunPacketsRepeatAcrossRows) {
    // 3 x 2, one run packet of 6 copies of a pixel.
    Bytes b;
    // Header written by hand: no ID, no map, type 10, a 3 x 2 picture at 24 bits, bottom-up.
    b.U8(0).U8(0).U8(10).U16LE(0).U16LE(0).U8(0).U16LE(0).U16LE(0).U16LE(3).U16LE(2).U8(24).U8(0);
    // 0x80 marks a run, and 5 + 1 = 6 copies cover both rows. The stored blue 10, green 20, red 30
    // reads back as Rgb3{30, 20, 10}.
    b.U8(0x80 | 5).U8(10).U8(20).U8(30);
    const Loaded l = LoadTgaBytes(b);
    ASSERT_TRUE(l.ok) << l.why;
    ExpectPicture(*l.img, 3, 2, [](int, int) { return Rgb3{30, 20, 10}; });
}

TEST(TgaLoad, BothRowOrdersReduceToTheSamePicture) {
    for (const int type : {2, 10}) {
        // The two row orders must reduce to identical pixels, so the choice of source rows cannot
        // depend on which row the file stores first.
        const Loaded up = LoadTgaBytes(MakeTga({.w = 23, .h = 17, .type = type}), Box(9, 6));
        const Loaded down = LoadTgaBytes(MakeTga({.w = 23, .h = 17, .type = type, .topDown = true}), Box(9, 6));
        ASSERT_TRUE(up.ok && down.ok) << up.why << down.why;
        EXPECT_EQ(up.img->Width(), 8);  // 23 x 17 in 9 x 6: limited by the height
        EXPECT_EQ(up.img->Height(), 6);
        EXPECT_EQ(up.img->FileWidth, 23);
        ExpectSame(*up.img, *down.img);
        // Output row 1 is source row trunc(17 / 6 + 0.5) = 3 from the top.
        EXPECT_EQ(PixelRgb(*up.img, 0, 1), Pattern(0, 3));
    }
}

TEST(TgaLoad, IndexPastTheMapShowsEntryZero) {
    TgaDesc desc{.w = 2, .h = 1, .type = 1, .bits = 8, .mapFirst = 4, .mapLength = 3};
    std::vector<uint8_t> file = MakeTga(desc);
    // In this one-row uncompressed file the last two bytes are the two index bytes; the valid
    // indices are 4 to 6.
    file[file.size() - 2] = 2;   // below the first index
    file[file.size() - 1] = 60;  // past the end of the map
    const Loaded l = LoadTgaBytes(file);
    ASSERT_TRUE(l.ok) << l.why;
    // Index 2 lies below the first index 4, and 60 lies past 4 + 3. Both show the first entry, and
    // the load still succeeds.
    EXPECT_EQ(PixelRgb(*l.img, 0, 0), Entry(0));
    EXPECT_EQ(PixelRgb(*l.img, 1, 0), Entry(0));
}

TEST(TgaLoad, RefusesWithReasons) {
    // 10 bytes is shorter than the 18-byte header. Types 3 and 11 get the greyscale message, while
    // 0 and 32 are unknown. 0x40 sets the interleave bits. Mapped files need 8-bit indices, and of
    // the entry sizes tried only 24 passes. Width 30001 is refused even with one row.
    ExpectRefusals(LoadTga, {
        {"short", Bytes().Fill(10).Get(), "not a TGA file"},
        {"grey", MakeTga({.type = 3, .bits = 8}), "greyscale TGA is not supported"},
        {"grey_rle", MakeTga({.type = 11, .bits = 8}), "greyscale TGA is not supported"},
        {"type_0", MakeTga({.type = 0}), "not a supported TGA file"},
        {"type_32", MakeTga({.type = 32}), "not a supported TGA file"},
        {"interleaved", MakeTga({.descriptorExtra = 0x40}), "interleaved TGA is not supported"},
        {"depth_8_true_colour", MakeTga({.bits = 8}), "unsupported bit depth"},
        {"mapped_16_bit_indices", MakeTga({.type = 1, .bits = 16}), "bad TGA colour map"},
        {"mapped_entries_8_bits", MakeTga({.type = 1, .bits = 8, .mapBits = 8}), "bad TGA colour map"},
        {"mapped_entries_32_bits", MakeTga({.type = 1, .bits = 8, .mapBits = 32}), "bad TGA colour map"},
        {"width_0", MakeTga({.w = 0}), "image has no pixels"},
        {"height_0", MakeTga({.h = 0}), "image has no pixels"},
        {"width_over_cap", MakeTga({.w = 30001, .h = 1}), "image too large"},
    });
}

TEST(TgaLoad, TruncatedPixelsFail) {
    for (const int type : {2, 10}) {
        SCOPED_TRACE(type);
        // Top-down 7 x 4; keep the header and about one row and a half.
        const std::vector<uint8_t> full = MakeTga({.type = type, .topDown = true, .idLength = 0});
        // The uncut file must load, so the failure below comes from the cut alone.
        ASSERT_TRUE(LoadTgaBytes(full).ok);
        // Keeps 18 + 31 = 49 bytes: 10 pixels and one byte more. For type 10 the 4 extra bytes pay
        // for packet headers: 30 bytes hold 3 packets of 3 pixels, and the 5 left are a header,
        // one pixel and one byte.
        const Loaded l = LoadTgaBytes(Cut(full, 18 + 7 * 3 * 3 / 2 + (type == 10 ? 4 : 0)));
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.why, "TGA file ends early");
    }
}

}  // namespace
