/*
 * Tests the TIFF loader against files written into memory by libtiff, through callbacks over a
 * MemoryFile, and against files built tag by tag with TiffBuilder where libtiff will not write the
 * wanted layout or content. WriteTiff turns a TiffDesc into strips or tiles, planes, orientation,
 * compression, resolution and metadata tags. It draws each sample from the desc's callback, so the
 * expected picture is known by position. Results are checked against the shared Pattern helpers,
 * libtiff's own RGBA reading, a decoding of the EXIF block, and the reasons given for refused, cut
 * or oversized-tag files.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"
#include "imglib/tiff_reader.h"
#include "tests/imglib/reader_test_util.h"
#include "tools/lib/grainy_photo.h"

using namespace OrbImgUt;
using namespace readertest;

namespace {

// ---- Writing TIFF files with libtiff into memory.

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) { return tmsize_t(static_cast<MemoryFile*>(h)->Read(buf, size_t(n))); }
// Reports all n bytes as written; libtiff treats a shorter count as a write error.
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
    static_cast<MemoryFile*>(h)->Write(buf, size_t(n));
    return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    // Adds off to the start, the current position or the data size, chosen by whence.
    f->pos = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->data.size()) + off;
    return f->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile*>(h)->data.size(); }
// Returning 0 from the map callback leaves libtiff reading through MemRead instead of a mapped
// view.
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// The defaults give a 7 x 5 little-endian 8-bit RGB file in uncompressed strips of 2 rows,
// top-left orientation and no metadata tags.
struct TiffDesc {
    int w = 7, h = 5;
    int spp = 3;
    int bps = 8;
    int photometric = PHOTOMETRIC_RGB;
    bool alpha = false;  // the last sample is unassociated alpha
    int orientation = ORIENTATION_TOPLEFT;
    int rowsPerStrip = 2;
    int tile = 0;  // tile side; 0 for strips
    int compression = COMPRESSION_NONE;
    int planar = PLANARCONFIG_CONTIG;
    bool bigEndian = false;
    int resUnit = 0;  // 0: no resolution tags
    float xRes = 0, yRes = 0;
    std::vector<uint8_t> icc, xmp, photoshop;
    std::vector<uint8_t> iptc;
    // Sample s of the pixel that shows at (x, y) counted from the top of the picture.
    std::function<unsigned(int s, int x, int y)> sample = [](int s, int x, int y) { return unsigned(Pattern(x, y)[size_t(s)]); };
};

// Bottom-left and bottom-right store the picture's last row first. Every other orientation is
// written top row first here.
bool Flipped(int orientation) {
    return orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT;
}

std::vector<uint8_t> WriteTiff(const TiffDesc& s) {
    MemoryFile f;
    // Mode "wb" or "wl" picks the file's byte order; everything after this is the same for both.
    TIFF* tif = TIFFClientOpen("mem", s.bigEndian ? "wb" : "wl", &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, NoMap, NoUnmap);
    EXPECT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(s.w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(s.h));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(s.spp));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(s.bps));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(s.photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(s.planar));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(s.compression));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(s.orientation));
    // Declares the last sample to be unassociated alpha; spp must already count it.
    if (s.alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        // A full map of 2^bps entries in 16 bits. Each 8-bit value times 257 fills both bytes, so
        // index 2 stores red 40 * 257 = 10280, which reads back as PaletteColour(2).
        std::vector<uint16_t> r(size_t(1) << s.bps), g(r.size()), b(r.size());
        for (size_t i = 0; i < r.size(); ++i) r[i] = uint16_t(i * 20 * 257), g[i] = uint16_t((255 - i * 9) * 257), b[i] = uint16_t(i * 3 * 257);
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    if (s.resUnit) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(s.resUnit));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(s.xRes));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(s.yRes));
    }
    if (!s.icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(s.icc.size()), s.icc.data());
    if (!s.xmp.empty()) TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(s.xmp.size()), s.xmp.data());
    if (!s.photoshop.empty()) TIFFSetField(tif, TIFFTAG_PHOTOSHOP, uint32_t(s.photoshop.size()), s.photoshop.data());
    if (!s.iptc.empty()) TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, uint32_t(s.iptc.size()), s.iptc.data());
    // Tile width and length share one side. Rows per strip is set only when the file uses strips.
    if (s.tile) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(s.tile));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(s.tile));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(s.rowsPerStrip));
    }
    // Separate planes hold one sample each and are written one after another; a contiguous file
    // has a single plane of spp samples per pixel.
    const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.spp : 1;
    const int perPlane = s.planar == PLANARCONFIG_SEPARATE ? 1 : s.spp;
    // Rows round up to whole bytes: 7 pixels of one 4-bit sample are 28 bits, so 4 bytes.
    const size_t rowBytes = (size_t(s.w) * size_t(perPlane) * size_t(s.bps) + 7) / 8;
    // Whole planes, file row order.
    std::vector<std::vector<uint8_t>> image(size_t(planes), std::vector<uint8_t>(rowBytes * size_t(s.h)));
    for (int p = 0; p < planes; ++p)
        for (int r = 0; r < s.h; ++r) {
            // File row r shows at picture row y; in flipped orientations file row 0 is the
            // picture's bottom row.
            const int y = Flipped(s.orientation) ? s.h - 1 - r : r;
            uint8_t* row = image[size_t(p)].data() + size_t(r) * rowBytes;
            for (int x = 0; x < s.w; ++x)
                for (int k = 0; k < perPlane; ++k) {
                    // The sample number is p + k. For separate planes it is the plane, with k
                    // always 0; for contiguous pixels it is the position within the pixel.
                    const unsigned v = s.sample(p + k, x, y);
                    const size_t i = size_t(x) * size_t(perPlane) + size_t(k);
                    if (s.bps == 16) {
                        const uint16_t w16 = uint16_t(v);
                        // 16-bit samples are stored in host byte order, as libtiff's scanline and
                        // tile writing take them.
                        std::memcpy(row + 2 * i, &w16, 2);
                    } else if (s.bps == 8) {
                        row[i] = uint8_t(v);
                    } else {
                        // Sub-byte samples pack from the high bits. With 4 bits, sample 0 shifts
                        // by 8 - 4 - 0 = 4 into the high nibble and sample 1 shifts by 0 into the
                        // low one. The row buffer starts zeroed, so the OR is enough.
                        row[i * size_t(s.bps) / 8] |= uint8_t(v << (8 - s.bps - int(i * size_t(s.bps) % 8)));
                    }
                }
        }
    for (int p = 0; p < planes; ++p) {
        if (s.tile) {
            // One buffer of libtiff's tile size, cleared for each tile so that columns and rows
            // past the picture's edge are written as zeros.
            std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)));
            for (int ty = 0; ty < s.h; ty += s.tile)
                for (int tx = 0; tx < s.w; tx += s.tile) {
                    std::fill(tile.begin(), tile.end(), 0);
                    // Counts whole bytes per pixel, which fits the 8-bit samples that the tiled
                    // cases use.
                    const size_t bpp = size_t(perPlane) * size_t(s.bps) / 8;
                    // Copies only rows and columns inside the picture: 37 columns in 16-pixel
                    // tiles leave a last tile column of 37 - 32 = 5 pixels, and 21 rows leave 5 in
                    // the last tile row.
                    for (int r = 0; r < s.tile && ty + r < s.h; ++r)
                        std::memcpy(tile.data() + size_t(r) * size_t(s.tile) * bpp,
                                    image[size_t(p)].data() + size_t(ty + r) * rowBytes + size_t(tx) * bpp,
                                    size_t(std::min(s.tile, s.w - tx)) * bpp);
                    TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(p));
                }
        } else {
            // Scanlines go in row order, all rows of one plane before the next, and each write
            // must report 1.
            for (int r = 0; r < s.h; ++r)
                EXPECT_EQ(TIFFWriteScanline(tif, image[size_t(p)].data() + size_t(r) * rowBytes, uint32_t(r), uint16_t(p)), 1);
        }
    }
    // Closing writes the directory, so the returned bytes are complete only after this.
    TIFFClose(tif);
    return f.data;
}

Loaded LoadTiffBytes(const std::vector<uint8_t>& bytes, LoadJob job = {}) { return Load(LoadTiff, bytes, job); }

// The 8-bit colour that WriteTiff's colormap holds at index i, for indices up to 10 as used here.
Rgb3 PaletteColour(unsigned i) { return {uint8_t(i * 20), uint8_t(255 - i * 9), uint8_t(i * 3)}; }

TEST(TiffLoad, LayoutsGiveThePicture) {
    const auto grey = [](int, int x, int y) { return unsigned(GreyPattern(x, y)); };
    const auto index = [](int, int x, int y) { return unsigned(x + y) % 16; };
    // Multiplying by 257 gives 16-bit samples that reduce back to the 8-bit Pattern.
    const auto wide = [](int s, int x, int y) { return unsigned(Pattern(x, y)[size_t(s)]) * 257; };
    const struct {
        const char* name;
        TiffDesc desc;
        std::function<Rgb3(int, int)> want;
    } cases[] = {
        {"rgb_strips", {}, Pattern},
        {"rgb_big_endian", {.bigEndian = true}, Pattern},
        {"rgb_bottom_left", {.orientation = ORIENTATION_BOTLEFT}, Pattern},
        {"rgb_tiled", {.w = 37, .h = 21, .tile = 16}, Pattern},
        {"rgb_tiled_bottom_left", {.w = 37, .h = 21, .orientation = ORIENTATION_BOTLEFT, .tile = 16}, Pattern},
        {"rgb_lzw", {.w = 30, .h = 9, .compression = COMPRESSION_LZW}, Pattern},
        {"rgb_deflate_planes", {.w = 30, .h = 9, .compression = COMPRESSION_ADOBE_DEFLATE, .planar = PLANARCONFIG_SEPARATE}, Pattern},
        {"rgb_16", {.bps = 16, .sample = wide}, Pattern},
        {"grey", {.spp = 1, .photometric = PHOTOMETRIC_MINISBLACK, .sample = grey}, [](int x, int y) { return Grey(GreyPattern(x, y)); }},
        {"palette_4", {.spp = 1, .bps = 4, .photometric = PHOTOMETRIC_PALETTE, .sample = index},
         [](int x, int y) { return PaletteColour(unsigned(x + y) % 16); }},
    };
    // Each case must give exactly the wanted picture with no alpha plane. The cases cover byte
    // order, bottom-up rows, 37 x 21 pictures in 16-pixel tiles with partial edge tiles, LZW,
    // deflate with separate planes, 16-bit samples, grey and a 4-bit palette.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = LoadTiffBytes(WriteTiff(c.desc));
        ASSERT_TRUE(l.ok) << l.why;
        ExpectPicture(*l.img, c.desc.w, c.desc.h, c.want);
        EXPECT_FALSE(l.img->HasAlpha());
    }
}

TEST(TiffLoad, ResolutionByUnit) {
    const struct {
        int unit;
        float x, y;
        int xDpi, yDpi;
    } cases[] = {
        {RESUNIT_INCH, 300, 150, 300, 150},
        {RESUNIT_INCH, 71.6f, 72.4f, 72, 72},
        {RESUNIT_CENTIMETER, 118.11f, 118.11f, 300, 300},
        {RESUNIT_NONE, 300, 300, 72, 72},  // no unit: no resolution, so the default
        {0, 0, 0, 72, 72},                 // no tags
    };
    // Inch values round to whole dpi, so 71.6 and 72.4 both give 72. Centimetres are multiplied by
    // 2.54: 118.11 x 2.54 = 300.0, so 300. No unit, or no tags at all, leaves the default 72.
    for (const auto& c : cases) {
        const Loaded l = LoadTiffBytes(WriteTiff({.resUnit = c.unit, .xRes = c.x, .yRes = c.y}));
        ASSERT_TRUE(l.ok) << l.why;
        EXPECT_EQ(l.img->XRes, c.xDpi) << c.unit << " " << c.x;
        EXPECT_EQ(l.img->YRes, c.yDpi) << c.unit << " " << c.y;
    }
}

TEST(TiffLoad, AlphaPlaneOnlyWithTransparency) {
    // Four samples, the last declared unassociated alpha; the first pass sets every alpha value to
    // 255.
    TiffDesc desc{.spp = 4, .alpha = true};
    desc.sample = [](int s, int x, int y) { return s < 3 ? unsigned(Pattern(x, y)[size_t(s)]) : 255u; };
    const Loaded opaque = LoadTiffBytes(WriteTiff(desc));
    ASSERT_TRUE(opaque.ok) << opaque.why;
    // An alpha sample that is fully opaque everywhere adds no alpha plane, and the colours load
    // unchanged.
    EXPECT_FALSE(opaque.img->HasAlpha());
    ExpectPicture(*opaque.img, 7, 5, Pattern);

    // A single alpha value of 254, with 255 elsewhere, is enough to keep the alpha plane.
    desc.sample = [](int s, int x, int y) { return s < 3 ? unsigned(Pattern(x, y)[size_t(s)]) : x == 2 && y == 3 ? 254u : 255u; };
    const Loaded one = LoadTiffBytes(WriteTiff(desc));
    ASSERT_TRUE(one.ok) << one.why;
    ASSERT_TRUE(one.img->HasAlpha());
    EXPECT_EQ(PixelAlpha(*one.img, 2, 3), 254);
    EXPECT_EQ(PixelAlpha(*one.img, 0, 0), 255);
    EXPECT_EQ(PixelRgb(*one.img, 0, 0), Pattern(0, 0));
}

// libtiff's own whole-picture RGBA reading of the same bytes: bottom row first, as a DIB's rows.
// The file is offered mapped, as libtiff reads uncompressed tiles only from a mapped file.
std::vector<uint32_t> LibtiffRaster(const std::vector<uint8_t>& bytes, uint32_t& w, uint32_t& h) {
    MemoryFile f{bytes};
    // Hands libtiff the whole file as a mapped view; returning 1 reports that the mapping
    // succeeded.
    const auto map = [](thandle_t handle, void** base, toff_t* size) {
        auto* file = static_cast<MemoryFile*>(handle);
        *base = file->data.data();
        *size = file->data.size();
        return 1;
    };
    TIFF* tif = TIFFClientOpen("mem", "r", &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, map, NoUnmap);
    if (!tif) return {};
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(size_t(w) * h);
    // Stop-on-error is set to 1, so any read failure clears the raster, and the caller asserts it
    // is not empty.
    if (!TIFFReadRGBAImage(tif, w, h, raster.data(), 1)) raster.clear();
    TIFFClose(tif);
    return raster;
}

// Each layout is written in all eight orientations. The loaded picture must have the file's own
// width and height and match libtiff's raster row for row, so Row(r) must be the r-th row from the
// bottom, as the raster's row r is.
TEST(TiffLoad, EveryOrientationMatchesLibtiffsRgbaReading) {
    const struct {
        const char* name;
        TiffDesc desc;
    } layouts[] = {
        {"strips", {.w = 37, .h = 21, .rowsPerStrip = 3}},
        {"tiles", {.w = 37, .h = 21, .tile = 16}},
        // More rows than one band of 16 MB holds, so bands meet inside the picture.
        {"bands", {.w = 16384, .h = 260, .spp = 1, .photometric = PHOTOMETRIC_MINISBLACK, .rowsPerStrip = 7,
                   .sample = [](int, int x, int y) { return unsigned(x * 3 + y * 5) & 0xFF; }}},
        // One compressed strip taller than a band: read row by row.
        {"one_strip", {.w = 2050, .h = 2050, .spp = 1, .photometric = PHOTOMETRIC_MINISBLACK, .rowsPerStrip = 2050,
                       .compression = COMPRESSION_LZW, .sample = [](int, int x, int y) { return unsigned(x * 3 + y * 5) & 0xFF; }}},
    };
    // Orientation values ORIENTATION_TOPLEFT to ORIENTATION_LEFTBOT run from 1 to 8, including the
    // four orientations that turn the picture sideways.
    for (const auto& layout : layouts)
        for (int orientation = ORIENTATION_TOPLEFT; orientation <= ORIENTATION_LEFTBOT; ++orientation) {
            SCOPED_TRACE(std::string(layout.name) + " orientation " + std::to_string(orientation));
            TiffDesc desc = layout.desc;
            desc.orientation = orientation;
            const std::vector<uint8_t> file = WriteTiff(desc);
            uint32_t w = 0, h = 0;
            const std::vector<uint32_t> raster = LibtiffRaster(file, w, h);
            ASSERT_FALSE(raster.empty());
            const Loaded l = LoadTiffBytes(file);
            ASSERT_TRUE(l.ok) << l.why;
            ASSERT_EQ(uint32_t(l.img->Width()), w);
            ASSERT_EQ(uint32_t(l.img->Height()), h);
            std::vector<uint8_t> want(size_t(w) * 3);
            for (uint32_t r = 0; r < h; ++r) {
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t px = raster[size_t(r) * w + x];
                    // Raster pixels pack red, green, blue and alpha into one word. The loaded rows
                    // hold blue, green, red per pixel with no padding, so the wanted row is built
                    // in that order.
                    want[3 * x] = uint8_t(TIFFGetB(px)), want[3 * x + 1] = uint8_t(TIFFGetG(px)), want[3 * x + 2] = uint8_t(TIFFGetR(px));
                }
                ASSERT_EQ(std::memcmp(l.img->Row(int(r)), want.data(), want.size()), 0) << "row " << r;
            }
        }
}

TEST(TiffLoad, WideFileReducesBandByBand) {
    // 30000 columns: bands of far fewer rows than the picture, in either row order. Each sample
    // tells its own row and column.
    const int w = 30000, h = 300;
    // y * 7 + x in 8 bits: neighbouring columns differ by 1 and neighbouring rows by 7, so a pixel
    // taken from the wrong row or column shows.
    const auto value = [](int x, int y) { return unsigned(y * 7 + x) & 0xFF; };
    for (const int orientation : {ORIENTATION_TOPLEFT, ORIENTATION_BOTLEFT}) {
        SCOPED_TRACE(orientation);
        // Strips of one LZW-compressed row each, so the loader reads the file strip by strip in
        // either orientation.
        const std::vector<uint8_t> file = WriteTiff({.w = w, .h = h, .spp = 1, .photometric = PHOTOMETRIC_MINISBLACK,
                                                     .orientation = orientation, .rowsPerStrip = 1, .compression = COMPRESSION_LZW,
                                                     .sample = [&](int, int x, int y) { return value(x, y); }});
        // 30000 x 300 into a 3000 x 30 box is a scale of exactly 1/10 both ways.
        const Loaded l = LoadTiffBytes(file, Box(3000, 30));
        ASSERT_TRUE(l.ok) << l.why;
        ASSERT_EQ(l.img->Width(), 3000);
        ASSERT_EQ(l.img->Height(), 30);
        EXPECT_EQ(l.img->FileWidth, w);
        // Sampled from the bottom row up, as the raster runs.
        ExpectPicture(*l.img, 3000, 30, [&](int j, int k) {
            // (j * 60000 + 3000) / 6000 floors 10 j + 0.5, so output column j reads source column
            // 10 j; j = 1 gives 63000 / 6000 = 10.
            const int x = (j * w * 2 + 3000) / 6000;
            // Output row k is 29 - k from the bottom and reads the source row 10 (29 - k) from the
            // bottom: k = 29 reads source row 299, and k = 0 reads source row 9.
            const int fromBottom = ((29 - k) * h * 2 + 30) / 60;
            return Grey(uint8_t(value(x, h - 1 - fromBottom)));
        });
    }
}

TEST(TiffLoad, MetadataFollowsTheKeepFlags) {
    const std::vector<uint8_t> icc(40, 7), xmp = {'<', 'x', '/', '>'}, res = {'8', 'B', 'I', 'M', 1, 2};
    const std::vector<uint8_t> iptc = {0x1C, 2, 0, 0, 5, 'A', 'B', 'C'};
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big);
        const std::vector<uint8_t> file = WriteTiff({.bigEndian = big, .icc = icc, .xmp = xmp, .iptc = iptc});
        const Loaded plain = LoadTiffBytes(file);
        ASSERT_TRUE(plain.ok) << plain.why;
        ASSERT_TRUE(plain.img->Icc);
        EXPECT_EQ(*plain.img->Icc, icc);
        // By default only the ICC profile is kept; XMP, image resources and EXIF stay empty.
        EXPECT_FALSE(plain.img->Xmp || plain.img->ImgRes || plain.img->Exif);

        const Loaded kept = LoadTiffBytes(file, {.keepImgRes = true, .keepXmp = true});
        ASSERT_TRUE(kept.img->Xmp && kept.img->ImgRes);
        EXPECT_EQ(*kept.img->Xmp, xmp);
        // When the file has an IPTC record, ImgRes holds those bytes.
        EXPECT_EQ(*kept.img->ImgRes, iptc);

        // skipMeta drops the ICC profile as well, even with keepXmp set.
        EXPECT_FALSE(LoadTiffBytes(file, {.skipMeta = true, .keepXmp = true}).img->Icc);
    }
    // Without an IPTC record, the image resources take its place.
    const Loaded l = LoadTiffBytes(WriteTiff({.photoshop = res}), {.keepImgRes = true});
    ASSERT_TRUE(l.img->ImgRes);
    EXPECT_EQ(*l.img->ImgRes, res);
}

// ---- The EXIF block, from a file built entry by entry.

struct Field {
    // An entry as TIFF stores it: tag, type code and count. The value holds count times the type's
    // size in bytes.
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> value;  // count x type size bytes, in the file's order
};

// Builds a TIFF byte by byte in one byte order. The header comes first, then Raw bytes and
// directories in the order they are added; each directory returns its offset so that later ones
// can point at it.
class TiffBuilder {
public:
    // The header's first-directory offset is 8, right after the header. Callers that place IFD0
    // elsewhere patch bytes 4 to 7.
    explicit TiffBuilder(bool big) : m_big(big) {
        m_b.Str(big ? "MM" : "II");
        U16(42);
        U32(8);
    }
    // Appends a directory; values longer than 4 bytes follow it. Returns its offset.
    uint32_t Dir(const std::vector<Field>& fields, uint32_t next = 0) {
        const uint32_t at = uint32_t(m_b.Size());
        U16(unsigned(fields.size()));
        // Out-of-line values start after the count, 12 bytes per entry and the 4-byte next offset:
        // a directory of 3 entries at 100 puts them at 100 + 2 + 36 + 4 = 142.
        uint32_t outside = at + 2 + uint32_t(fields.size()) * 12 + 4;
        std::vector<uint8_t> values;
        for (const Field& f : fields) {
            U16(f.tag);
            U16(f.type);
            U32(f.count);
            // Values of up to 4 bytes sit in the entry itself, padded with zeros to 4.
            if (f.value.size() <= 4) {
                std::vector<uint8_t> v = f.value;
                v.resize(4);
                m_b.Raw(v);
            } else {
                // Larger values get consecutive offsets in field order, with no padding between
                // them.
                U32(outside + uint32_t(values.size()));
                values.insert(values.end(), f.value.begin(), f.value.end());
            }
        }
        U32(next);
        m_b.Raw(values);
        return at;
    }
    std::vector<uint8_t> U16v(unsigned v) const { return m_big ? std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)} : std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; }
    std::vector<uint8_t> U32v(uint32_t v) const {
        std::vector<uint8_t> o(4);
        // i = 0 is the top byte. It goes first in big-endian order and last in little-endian
        // order.
        for (int i = 0; i < 4; ++i) o[size_t(m_big ? i : 3 - i)] = uint8_t(v >> (24 - 8 * i));
        return o;
    }
    Field Short(uint16_t tag, unsigned v) const { return {tag, 3, 1, U16v(v)}; }
    Field Long(uint16_t tag, uint32_t v) const { return {tag, 4, 1, U32v(v)}; }
    // The count includes the terminating NUL, which the value also carries.
    static Field Ascii(uint16_t tag, const std::string& s) { return {tag, 2, uint32_t(s.size() + 1), {s.begin(), s.end() + 1}}; }
    void Raw(const std::vector<uint8_t>& v) { m_b.Raw(v); }
    size_t Size() const { return m_b.Size(); }
    std::vector<uint8_t> Bytes() const { return m_b; }

private:
    void U16(unsigned v) { m_b.Raw(U16v(v)); }
    void U32(uint32_t v) { m_b.Raw(U32v(v)); }
    bool m_big;
    readertest::Bytes m_b;
};

// A 1 x 1 grey picture whose IFD0 carries descriptive tags and points to an EXIF directory, which
// points to an interoperability directory. Directories are laid out after the pixel byte.
std::vector<uint8_t> ExifFile(bool big) {
    TiffBuilder t(big);
    // Offset 8 holds the one pixel, so IFD0's strip offset 8 and byte count 1 point at it.
    t.Raw({0x80});  // the pixel, at offset 8
    // The rational 1/250, written as two LONGs in the file's order.
    const std::vector<uint8_t> rational = t.U32v(1), rational2 = t.U32v(250);
    std::vector<uint8_t> exposure = rational;
    exposure.insert(exposure.end(), rational2.begin(), rational2.end());
    // Directories are written children first so that each parent can hold its child's offset:
    // interoperability, then EXIF, then IFD0.
    const uint32_t interop = t.Dir({TiffBuilder::Ascii(1, "R98")});
    const uint32_t exif = t.Dir({{33434, 5, 1, exposure}, TiffBuilder::Ascii(36867, "2020:01:02 03:04:05"), t.Long(40965, interop),
                                 {37500, 7, 2, {9, 9}}});
    const uint32_t ifd0 = uint32_t(t.Size());
    // IFD0 mixes the tags that describe the pixels (size, bits, compression, photometric, strip
    // layout) with descriptive text, the orientation and the EXIF pointer.
    t.Dir({t.Long(256, 1), t.Long(257, 1), t.Short(258, 8), t.Short(259, 1), t.Short(262, 1),
           TiffBuilder::Ascii(270, "a picture"), TiffBuilder::Ascii(271, "Mk"), t.Long(273, 8), t.Short(274, 1),
           t.Short(277, 1), t.Long(278, 1), t.Long(279, 1), TiffBuilder::Ascii(305, "tool"),
           {33432, 2, 100000, {}},  // a value far outside the file
           t.Long(34665, exif)});
    std::vector<uint8_t> bytes = t.Bytes();
    const std::vector<uint8_t> at = t.U32v(ifd0);
    // Points the header at IFD0, replacing the 8 that the constructor wrote.
    std::copy(at.begin(), at.end(), bytes.begin() + 4);
    return bytes;
}

// Reads a directory of the block: tag -> (type, count, value bytes).
struct Entry {
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> value;
};
std::map<uint16_t, Entry> ReadBlockDir(const std::vector<uint8_t>& b, uint32_t at, bool big) {
    const auto u16 = [&](size_t p) { return big ? unsigned(b.at(p) << 8 | b.at(p + 1)) : unsigned(b.at(p + 1) << 8 | b.at(p)); };
    const auto u32 = [&](size_t p) { return big ? uint32_t(u16(p) << 16 | u16(p + 2)) : uint32_t(u16(p + 2) << 16 | u16(p)); };
    // Bytes per value for TIFF type codes 0 to 13; index 0 is unused.
    static const int kSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    std::map<uint16_t, Entry> out;
    const unsigned n = u16(at);
    for (unsigned i = 0; i < n; ++i) {
        const size_t e = at + 2 + i * 12;
        Entry entry{uint16_t(u16(e + 2)), u32(e + 4), {}};
        const size_t size = size_t(entry.count) * size_t(kSize[entry.type]);
        // Values over 4 bytes are read at the offset held in the entry; smaller ones are read from
        // the entry itself.
        const size_t from = size > 4 ? u32(e + 8) : e + 8;
        // Inline values keep all 4 bytes of the field, padding included.
        entry.value.assign(b.begin() + long(from), b.begin() + long(from + std::max<size_t>(size, 4)));
        if (size <= 4) entry.value.resize(4);
        // Keyed by tag, so iteration runs in ascending tag order.
        out[uint16_t(u16(e))] = entry;
    }
    // Each directory of the block must end its chain with a next offset of 0.
    EXPECT_EQ(u32(at + 2 + n * 12), 0u) << "next directory";
    return out;
}

// Drops the last byte, the NUL of an ASCII value. "R98" fills its 4 inline bytes exactly and comes
// back as "R98".
std::string Text(const Entry& e) { return std::string(e.value.begin(), e.value.end() - 1); }

TEST(TiffExif, BlockHoldsTheDescriptiveTagsAndTheSubDirectories) {
    for (const bool big : {true, false}) {
        SCOPED_TRACE(big);
        const Loaded l = LoadTiffBytes(ExifFile(big), {.keepExif = true});
        ASSERT_TRUE(l.ok) << l.why;
        ASSERT_TRUE(l.img->Exif);
        const std::vector<uint8_t>& b = *l.img->Exif;
        const std::vector<uint8_t> header = big ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}
                                                : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0};
        // The block is itself a TIFF stream in the source's byte order, with IFD0 at 8 whatever
        // its offset was in the file.
        ASSERT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), header);
        const auto ifd0 = ReadBlockDir(b, 8, big);
        std::vector<uint16_t> tags;
        for (const auto& [tag, e] : ifd0) tags.push_back(tag);
        // Only the descriptive tags and the EXIF pointer are carried over. The size, strip and
        // format tags are dropped, and so is 33432, whose value lies outside the file.
        EXPECT_EQ(tags, (std::vector<uint16_t>{270, 271, 274, 305, 34665}));
        EXPECT_EQ(Text(ifd0.at(270)), "a picture");
        EXPECT_EQ(Text(ifd0.at(305)), "tool");

        const std::vector<uint8_t>& p = ifd0.at(34665).value;
        // The pointer must hold the sub-directory's offset inside the block, read back in the
        // block's byte order.
        const uint32_t exifAt = big ? uint32_t(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]) : uint32_t(p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0]);
        const auto exif = ReadBlockDir(b, exifAt, big);
        // All four EXIF entries are carried over, including the 2-byte type-7 entry, the 8-byte
        // rational and the interoperability pointer.
        ASSERT_EQ(exif.size(), 4u);
        EXPECT_EQ(Text(exif.at(36867)), "2020:01:02 03:04:05");
        EXPECT_EQ(exif.at(33434).value.size(), 8u);
        const std::vector<uint8_t>& q = exif.at(40965).value;
        const uint32_t interopAt = big ? uint32_t(q[0] << 24 | q[1] << 16 | q[2] << 8 | q[3]) : uint32_t(q[3] << 24 | q[2] << 16 | q[1] << 8 | q[0]);
        const auto interop = ReadBlockDir(b, interopAt, big);
        ASSERT_EQ(interop.count(1), 1u);
        EXPECT_EQ(Text(interop.at(1)), "R98");
    }
    // Without keepExif, no block is made.
    EXPECT_FALSE(LoadTiffBytes(ExifFile(true)).img->Exif);
}

// A 4 x 8 grey picture in two strips of 4 rows, its directory first and the strips after it, so a
// cut file keeps its directory: pixel (x, y) is 10 y + x + 1.
std::vector<uint8_t> TwoStrips(size_t keep) {
    TiffBuilder t(false);
    // The directory ends at 8 + 2 + 9 * 12 + 4 = 122, and its two 8-byte arrays of strip offsets
    // and counts take it to 138, where the pixels begin.
    const uint32_t data = 8 + 2 + 9 * 12 + 4 + 16;
    std::vector<uint8_t> offsets = t.U32v(data), counts = t.U32v(16);
    const std::vector<uint8_t> second = t.U32v(data + 16);
    offsets.insert(offsets.end(), second.begin(), second.end());
    // Both strips hold 16 bytes: 4 rows of 4 one-byte pixels.
    counts.insert(counts.end(), counts.begin(), counts.end());
    t.Dir({t.Long(256, 4), t.Long(257, 8), t.Short(258, 8), t.Short(259, 1), t.Short(262, 1), {273, 4, 2, offsets},
           t.Short(277, 1), t.Long(278, 4), {279, 4, 2, counts}});
    EXPECT_EQ(t.Size(), data);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) pixels.push_back(uint8_t(10 * y + x + 1));
    t.Raw(pixels);
    // keep counts pixel bytes after the directory, so 32 keeps the whole file.
    return Cut(t.Bytes(), data + keep);
}

TEST(TiffLoad, CutInsideTheImageDataFails) {
    ASSERT_TRUE(LoadTiffBytes(TwoStrips(32)).ok);
    // 0 keeps no pixel bytes, 16 ends exactly at the end of the first strip, and 20 stops one row
    // into the second. Each must fail with some reason.
    for (const size_t keep : {0u, 16u, 20u}) {
        SCOPED_TRACE(keep);
        const Loaded l = LoadTiffBytes(TwoStrips(keep));
        EXPECT_FALSE(l.ok);
        EXPECT_FALSE(l.why.empty());
    }
}

// A 2 x 2 picture of zeros of the given kind in one strip per plane, written by hand: libtiff writes
// some of these kinds only reluctantly. photometric < 0: the tag is left out.
std::vector<uint8_t> KindTiff(unsigned bits, unsigned spp, int photometric, unsigned planar = PLANARCONFIG_CONTIG,
                              unsigned format = SAMPLEFORMAT_UINT, unsigned inkset = 0) {
    constexpr uint32_t kSide = 2;
    const uint32_t strips = planar == PLANARCONFIG_SEPARATE ? spp : 1;
    // A 2-pixel row of 2-bit samples, three contiguous, is 12 bits, so 2 bytes, and a strip is 4
    // bytes.
    const uint32_t rowBytes = (kSide * bits * (planar == PLANARCONFIG_SEPARATE ? 1 : spp) + 7) / 8;
    const uint32_t stripBytes = rowBytes * kSide;
    // Builds the whole directory for a given start of pixel data, with entries in ascending tag
    // order; the optional photometric and ink set entries are left out when not asked for.
    const auto fields = [&](uint32_t data) {
        TiffBuilder t(false);
        const auto each = [&](unsigned n, const std::function<std::vector<uint8_t>(unsigned)>& value) {
            std::vector<uint8_t> v;
            for (unsigned i = 0; i < n; ++i) {
                const std::vector<uint8_t> one = value(i);
                v.insert(v.end(), one.begin(), one.end());
            }
            return v;
        };
        std::vector<Field> f = {t.Long(256, kSide), t.Long(257, kSide),
                                {258, 3, spp, each(spp, [&](unsigned) { return t.U16v(bits); })}, t.Short(259, 1)};
        if (photometric >= 0) f.push_back(t.Short(262, unsigned(photometric)));
        f.push_back({273, 4, strips, each(strips, [&](unsigned i) { return t.U32v(data + i * stripBytes); })});
        f.push_back(t.Short(277, spp));
        f.push_back(t.Long(278, kSide));
        f.push_back({279, 4, strips, each(strips, [&](unsigned) { return t.U32v(stripBytes); })});
        f.push_back(t.Short(284, planar));
        if (inkset) f.push_back(t.Short(332, inkset));
        f.push_back({339, 3, spp, each(spp, [&](unsigned) { return t.U16v(format); })});
        t.Dir(f);
        return t;
    };
    // Once to learn where the directory ends, then with the strips there.
    const uint32_t data = uint32_t(fields(0).Size());
    TiffBuilder t = fields(data);
    EXPECT_EQ(t.Size(), data);
    // The strips follow the directory, all zeros.
    t.Raw(std::vector<uint8_t>(size_t(strips) * stripBytes, 0));
    return t.Bytes();
}

// What libtiff's RGBA reading cannot render is refused with a reason that says what the file holds,
// by the whole load and by a size-only read alike: libtiff's own words name fields by number or say
// nothing ("Sorry, can not handle image").
TEST(TiffLoad, NamesWhatItCannotRender) {
    // The hand-made 8-bit RGB file must load both ways, so the refusals below come from each
    // file's kind alone.
    for (const bool infoOnly : {false, true}) {
        LoadJob job;
        job.infoOnly = infoOnly;
        const Loaded plain = LoadTiffBytes(KindTiff(8, 3, PHOTOMETRIC_RGB), job);
        ASSERT_TRUE(plain.ok) << "the hand-made file does not load: " << plain.why;
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ImgType type;
        const char* why;
    };
    const Case cases[] = {
        {"cmyk_16", KindTiff(16, 4, PHOTOMETRIC_SEPARATED), ImgType::Tiff, "16-bit CMYK TIFF is not supported"},
        {"planar_cmyk_16", KindTiff(16, 4, PHOTOMETRIC_SEPARATED, PLANARCONFIG_SEPARATE), ImgType::Tiff,
         "16-bit planar CMYK TIFF is not supported"},
        {"multi_ink", KindTiff(8, 4, PHOTOMETRIC_SEPARATED, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, INKSET_MULTIINK),
         ImgType::Tiff, "8-bit multi-ink TIFF is not supported"},
        {"float_rgb", KindTiff(32, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, SAMPLEFORMAT_IEEEFP), ImgType::Tiff,
         "32-bit floating-point RGB TIFF is not supported"},
        {"rgb_2", KindTiff(2, 3, PHOTOMETRIC_RGB), ImgType::Tiff, "2-bit RGB TIFF is not supported"},
        {"planar_ycbcr", KindTiff(8, 3, PHOTOMETRIC_YCBCR, PLANARCONFIG_SEPARATE), ImgType::Tiff,
         "8-bit planar YCbCr TIFF is not supported"},
        {"rgb_two_samples", KindTiff(8, 2, PHOTOMETRIC_RGB), ImgType::Tiff,
         "8-bit RGB TIFF with 2 samples per pixel is not supported"},
        {"no_colour_model", KindTiff(4, 2, -1), ImgType::Tiff, "4-bit TIFF without a colour model is not supported"},
        {"camera_raw", KindTiff(16, 1, PHOTOMETRIC_CFA), ImgType::Dng, "16-bit colour filter array DNG is not supported"},
        {"unknown_model", KindTiff(8, 1, 7), ImgType::Tiff, "8-bit TIFF with colour model 7 is not supported"},
    };
    // The whole load and the size-only read must give the same reason. The camera_raw case is
    // loaded as DNG, and its message names DNG.
    for (const Case& c : cases)
        for (const bool infoOnly : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (infoOnly ? ", size only" : ", whole picture"));
            LoadJob job;
            job.type = c.type;
            job.infoOnly = infoOnly;
            const Loaded l = LoadTiffBytes(c.bytes, job);
            EXPECT_FALSE(l.ok);
            EXPECT_EQ(l.why, c.why);
        }
}

// The picture as a BigTIFF that libtiff writes, one strip, with a tag that no reader knows of tagBytes
// (none for 0).
std::vector<uint8_t> BigTiffWithTag(const TDibImg& pic, uint32_t tagBytes) {
    constexpr ttag_t kUnknown = 65000;
    MemoryFile f;
    // Mode "w8l" writes a little-endian BigTIFF.
    TIFF* tif = TIFFClientOpen("mem", "w8l", &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, NoMap, NoUnmap);
    EXPECT_NE(tif, nullptr);
    // Registers tag 65000 with a 32-bit count of undefined bytes, so libtiff will write it.
    static const TIFFFieldInfo unknown[] = {
        {kUnknown, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1, const_cast<char*>("Unknown")}};
    TIFFMergeFieldInfo(tif, unknown, 1);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(pic.Width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(pic.Height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(pic.Height()));
    const std::vector<uint8_t> junk(tagBytes, 0x5A);
    if (tagBytes) TIFFSetField(tif, kUnknown, tagBytes, junk.data());
    std::vector<uint8_t> row(size_t(pic.Width()) * 3);
    for (int y = 0; y < pic.Height(); ++y) {
        for (int x = 0; x < pic.Width(); ++x) {
            const uint8_t* p = pic.TopRow(y) + size_t(x) * 3;
            // TopRow(y) gives the y-th row from the top with bytes in blue, green, red order; they
            // are swapped here to the red, green, blue that the file declares.
            row[size_t(x) * 3] = p[2], row[size_t(x) * 3 + 1] = p[1], row[size_t(x) * 3 + 2] = p[0];
        }
        EXPECT_EQ(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 1);
    }
    TIFFClose(tif);
    return f.data;
}

// A first directory holding tags that no reader knows, of hundreds of megabytes or of more in all than a
// directory may read: libtiff would read each value whole in growing blocks, copy it and free both
// copies, none of which a stop reaches. What would pass the bound is left unread, the picture loads as
// it would without those tags, and a size-only read gives the size.
TEST(TiffLoad, TagsNoReaderKnowsAreReadOnlyWithinABound) {
    // The most a load may ask for beyond the pixels when each tag's value is left unread.
    constexpr uint64_t kLittle = 64 * 1024;
    const std::unique_ptr<TDibImg> pic = grainy::Photo(40, 30);
    ASSERT_TRUE(pic);
    const uint64_t pixelBytes = 40 * 30 * 3;
    constexpr uint32_t kSixMegabytes = 6u << 20;
    struct Case {
        std::string name;
        ImgType type;
        std::vector<uint8_t> file, plain;  // with the tags, and without them
        uint64_t mostAsked;                // besides the pixels
    };
    std::vector<Case> cases;
    for (const bool dng : {false, true}) {
        const ImgType type = dng ? ImgType::Dng : ImgType::Tiff;
        const std::string kind = dng ? ", DNG" : ", TIFF";
        const std::vector<uint8_t> plain = HandTiff(*pic, 0, {}, dng);
        // One 200 MB tag may cost at most 64 KB of reading. Three 6 MB tags may cost up to
        // kMaxHeaderBytes plus 64 KB.
        cases.push_back({"one of 200 MB" + kind, type, HandTiff(*pic, 0, {200u << 20}, dng), plain, kLittle});
        cases.push_back({"three of 6 MB" + kind, type, HandTiff(*pic, 0, {kSixMegabytes, kSixMegabytes, kSixMegabytes}, dng),
                         plain, kMaxHeaderBytes + kLittle});
    }
    cases.push_back({"one of 20 MB, BigTIFF", ImgType::Tiff, BigTiffWithTag(*pic, 20u << 20), BigTiffWithTag(*pic, 0), kLittle});
    for (const Case& c : cases) {
        LoadJob job;
        job.type = c.type;
        // The same picture without the tags must load; it is the reference that the tagged file is
        // compared with.
        const Loaded plain = LoadTiffBytes(c.plain, job);
        ASSERT_TRUE(plain.ok) << c.name << ": " << plain.why;
        for (const bool infoOnly : {false, true}) {
            SCOPED_TRACE(c.name + (infoOnly ? ", size only" : ", whole picture"));
            job.infoOnly = infoOnly;
            ByteReader in(c.file);
            TDibImg img;
            std::string why;
            // Loads through a ByteReader so that Asked can count the bytes the loader requested.
            ASSERT_TRUE(LoadFrom(in, job, img, why)) << why;
            EXPECT_EQ(img.FileWidth, 40);
            EXPECT_EQ(img.FileHeight, 30);
            // Reading stays under the case's bound plus the 40 * 30 * 3 = 3600 pixel bytes.
            EXPECT_LT(in.Asked(), c.mostAsked + pixelBytes);
            // The huge tags change nothing in the picture.
            if (!infoOnly) ExpectSame(img, *plain.img);
        }
    }
}

TEST(TiffLoad, RefusesWithReasons) {
    // A 30 x 9 LZW file whose first strip's codes are overwritten below.
    std::vector<uint8_t> damaged = WriteTiff({.w = 30, .h = 9, .compression = COMPRESSION_LZW});
    for (size_t i = 8; i < 40; ++i) damaged[i] = 0xFF;  // inside the first strip's LZW codes
    // Width 30001 is refused, while the 30000-wide file of WideFileReducesBandByBand loads.
    ExpectRefusals(LoadTiff, {
        {"empty", {}},
        {"not_tiff", Bytes().Str("II*\0 this is not a directory").Get()},
        {"damaged_data", damaged},
        {"over_cap", WriteTiff({.w = 30001, .h = 1, .spp = 1, .photometric = PHOTOMETRIC_MINISBLACK, .rowsPerStrip = 1})},
    });
}

}  // namespace
