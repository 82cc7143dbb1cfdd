// The limits every loader keeps: the side cap on what it allocates rather than on the file, and no
// allocation sized from a header that the file cannot back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/bmp_reader.h"
#include "imglib/jpeg_reader.h"
#include "imglib/ppm_reader.h"
#include "imglib/psd_reader.h"
#include "imglib/sun_reader.h"
#include "imglib/tga_reader.h"
#include "reader_test_util.h"
#include "tools/lib/jpeg_writer.h"

using namespace OrbImgUt;
using namespace readertest;

namespace {

// Builds a 54-byte BMP header (a 14-byte file header and a 40-byte info header) with zero file
// size and compression. At 8 bpp it appends a 1024-byte all-zero palette, so the pixel offset
// becomes 54 + 1024 = 1078.
Bytes BmpHeader(uint32_t w, uint32_t h, unsigned bpp) {
    Bytes b;
    const uint32_t offset = 54 + (bpp == 8 ? 256 * 4 : 0);
    b.Str("BM").U32LE(0).U32LE(0).U32LE(offset).U32LE(40).U32LE(w).U32LE(h).U16LE(1).U16LE(bpp);
    b.U32LE(0).U32LE(0).U32LE(0).U32LE(0).U32LE(0).U32LE(0);
    if (bpp == 8) b.Fill(256 * 4);
    return b;
}

// An 18-byte TGA header with no ID field or colour map, 24 bits per pixel and descriptor 0x20.
// Type 2 is uncompressed true colour and type 10 is its run-length form.
Bytes TgaHeader(uint16_t w, uint16_t h, unsigned type) {
    return Bytes().U8(0).U8(0).U8(type).Fill(5).Fill(4).U16LE(w).U16LE(h).U8(24).U8(0x20);
}

// A 32-byte Sun raster header: magic, width, height, depth, a zero data length, the type, and no
// colour map.
Bytes SunHeader(uint32_t w, uint32_t h, uint32_t depth, uint32_t type) {
    return Bytes().U32BE(0x59A66A95).U32BE(w).U32BE(h).U32BE(depth).U32BE(0).U32BE(type).U32BE(0).U32BE(0);
}

// A 40-byte 8-bit RGB PSD header whose three section lengths are zero, so the compression word (0
// raw, 1 PackBits) directly precedes the channel data. Fill(160 - 40) below therefore makes
// 160-byte files.
Bytes PsdHeader(uint32_t w, uint32_t h, unsigned compression, unsigned channels = 3) {
    return Bytes().Str("8BPS").U16BE(1).Fill(6).U16BE(channels).U32BE(h).U32BE(w).U16BE(8).U16BE(3).U32BE(0).U32BE(0).U32BE(0).U16BE(
        compression);
}

struct Claim {
    const char* name;
    LoaderFn load;
    std::vector<uint8_t> bytes;
};

// The sides stay below the 30001 of the next test, and the expected reason is the short file, not
// the size cap. At 20000 x 20000 x 24 bits the header claims about 1.2 GB against ten bytes. Width
// 1 and no alpha afterwards show that no picture was sized from the header.
TEST(HeaderClaims, RefusedBeforeAnythingIsAllocated) {
    const std::vector<Claim> cases = {
        {"bmp", LoadBmp, BmpHeader(20000, 20000, 24).Fill(10)},
        {"psd_raw_160_bytes", LoadPsd, PsdHeader(18184, 23297, 0).Fill(160 - 40)},
        {"psd_packbits", LoadPsd, PsdHeader(18184, 23297, 1).Fill(160 - 40)},
        {"tga", LoadTga, TgaHeader(20000, 20000, 2).Fill(10)},
        {"tga_run_length", LoadTga, TgaHeader(20000, 20000, 10).Fill(10)},
        {"pnm_raw", LoadPnm, Bytes().Str("P6\n20000 20000\n255\n").Fill(10)},
        {"pnm_plain", LoadPnm, Bytes().Str("P3\n20000 20000\n255\n1 2 3 4 5 6\n")},
        {"sun", LoadSunRaster, SunHeader(20000, 20000, 24, 1).Fill(10)},
        {"sun_run_length", LoadSunRaster, SunHeader(20000, 20000, 24, 2).Fill(10)},
    };
    for (const Claim& c : cases) {
        const Loaded l = Load(c.load, c.bytes);
        EXPECT_FALSE(l.ok) << c.name;
        EXPECT_EQ(l.why, "file too short for its picture") << c.name;
        EXPECT_EQ(l.img->Width(), 1) << c.name;
        EXPECT_FALSE(l.img->HasAlpha()) << c.name;
    }
}

// Longer than the side cap, but made smaller than it while loading.
struct Wide {
    const char* name;
    LoaderFn load;
    std::vector<uint8_t> bytes;
    int w, h;  // loaded into 1920 x 1080
};

TEST(SideCap, AppliesToThePictureMadeNotToTheFile) {
    constexpr uint32_t kW = 30001, kH = 1100;
    // Sun raster rows are padded to 16 bits: (30001 + 15) / 16 * 2 = 3752 bytes per row.
    const uint32_t bitmapRow = (kW + 15) / 16 * 2;
    // The expected sizes keep the aspect ratio inside the 1920-wide box: 1100 * 1920 / 30001 =
    // 70.4, giving 70 rows.
    std::vector<Wide> cases = {
        // DCT scaling to 1/8: 3751 x 50.
        {"jpeg", LoadJpeg, jpegwrite::Write({.width = int(kW), .height = 400}), 3751, 50},
        {"bmp_8bit", LoadBmp, BmpHeader(kW, kH, 8).Fill(size_t(kW + 3) / 4 * 4 * kH), 1920, 70},
        {"pnm_bitmap", LoadPnm, Bytes().Str("P4\n30001 1100\n").Fill(size_t(kW + 7) / 8 * kH), 1920, 70},
        {"sun_bitmap", LoadSunRaster, SunHeader(kW, kH, 1, 1).Fill(size_t(bitmapRow) * kH), 1920, 70},
    };
    // Run-length TGA: packets of 128 equal pixels.
    Bytes tga = TgaHeader(uint16_t(kW), uint16_t(kH), 10);
    // Each packet header, 0x80 | (count - 1), repeats one BGR pixel count times. The 30001 * 1100
    // = 33001100 pixels make 257821 full packets and a last one of 12.
    for (uint64_t left = uint64_t(kW) * kH; left > 0; left -= std::min<uint64_t>(left, 128))
        tga.U8(0x80 | unsigned(std::min<uint64_t>(left, 128) - 1)).U8(10).U8(20).U8(30);
    cases.push_back({"tga_run_length", LoadTga, tga, 1920, 70});

    for (const Wide& c : cases) {
        const Loaded boxed = Load(c.load, c.bytes, Box(1920, 1080));
        ASSERT_TRUE(boxed.ok) << c.name << ": " << boxed.why;
        EXPECT_EQ(boxed.img->Width(), c.w) << c.name;
        EXPECT_EQ(boxed.img->Height(), c.h) << c.name;
        // FileWidth keeps the width the file declares, not the reduced one.
        EXPECT_EQ(boxed.img->FileWidth, int32_t(kW)) << c.name;
        // Unlimited, the picture itself would pass the cap.
        const Loaded whole = Load(c.load, c.bytes);
        EXPECT_FALSE(whole.ok) << c.name;
        EXPECT_EQ(whole.why, "image too large") << c.name;
    }
}

// Raw PSD data is planar, with one 8-byte plane per channel after the 40-byte header. Cutting the
// last 8 bytes removes only the alpha plane, and the loader then gives RGB without alpha instead
// of refusing the file.
TEST(PsdAlpha, OnlyWhenTheFileHoldsTheAlphaChannel) {
    // 4 x 2 RGB with an alpha channel, raw: each channel 8 bytes.
    Bytes psd = PsdHeader(4, 2, 0, 4);
    psd.Fill(8, 200).Fill(8, 100).Fill(8, 50).Fill(8, 7);
    const Loaded whole = Load(LoadPsd, psd);
    ASSERT_TRUE(whole.ok) << whole.why;
    ASSERT_TRUE(whole.img->HasAlpha());
    EXPECT_EQ(PixelAlpha(*whole.img, 1, 1), 7);
    const Loaded noAlpha = Load(LoadPsd, Cut(psd, psd.Size() - 8));
    ASSERT_TRUE(noAlpha.ok) << noAlpha.why;
    EXPECT_FALSE(noAlpha.img->HasAlpha());
    EXPECT_EQ(PixelRgb(*noAlpha.img, 1, 1), (Rgb3{200, 100, 50}));
}

}  // namespace
