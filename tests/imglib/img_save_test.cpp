/*
 * Checks that saving pictures through the image context gives files that independent decoders read
 * back correctly: libjpeg, libpng, libtiff, OpenJPEG and Qt, or the library's own loader where
 * none is linked. Helpers build a smooth test picture, an ICC profile and an EXIF block, then
 * decode saved files into one Decoded record (top row first, red, green, blue). Each test gets a
 * SaveImg fixture with a temporary folder, a config store and a context. Tests set options on
 * ctx.ImgOpts, call ctx.SaveImg, decode, and compare pixels with ExpectPixels within a per-format
 * tolerance. Options set on ctx stay in force for the rest of that test.
 */
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/img_save.h"
#include "platform/config_store.h"
#include "tests/imglib/reader_test_util.h"

using namespace OrbImgUt;
using readertest::Bytes;

namespace {

// Default picture size; at 100 by 50 Smooth never wraps a byte (red at most 247 at 99,49, blue at
// least 72), so expected values are exact.
constexpr int kW = 100, kH = 50;

// Smooth enough for JPEG to keep it close, distinct enough that a shifted crop shows in the lossless formats.
readertest::Rgb3 Smooth(int x, int y) { return {uint8_t(2 * x + y), uint8_t(4 * y + 3), uint8_t(220 - x - y)}; }

// Builds a 24-bit picture whose pixel at (x, y) is Smooth(x, y); the last two CreateDib arguments
// are the resolutions, which later tests read back as 150 and 200 dpi.
std::unique_ptr<TDibImg> Picture(int w = kW, int h = kH) {
    auto img = std::make_unique<TDibImg>();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(img->CreateDib(w, h, 150, 200));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const readertest::Rgb3 c = Smooth(x, y);
            // Row 0 from TopRow is the top row, matching row 0 of every decoder's output; each
            // pixel is three bytes.
            uint8_t* p = img->TopRow(y) + x * 3;
            // Stored blue, green, red, the reverse of Rgb3's order, so a writer that swaps
            // channels fails the lossless comparisons.
            p[0] = c[2], p[1] = c[1], p[2] = c[0];
        }
    return img;
}

// A version 2 monitor profile without tags, of odd length. Its tail does not compress: this libpng
// ignores an iCCP chunk shorter than 92 bytes.
std::vector<uint8_t> IccProfile() {
    // The header declares 331 bytes in its first field; after the fields below reach offset 80,
    // Fill(128 - b.Size()) pads to 128, and the zero at 128 is the tag count.
    Bytes b;
    b.U32BE(331).Str("none").U32BE(0x02100000).Str("mntrRGB XYZ ").Fill(12).Str("acsp").Fill(24);
    b.U32BE(0).U32BE(0x0000F6D6).U32BE(0x00010000).U32BE(0x0000D32D);  // intent, D50 illuminant
    b.Fill(128 - b.Size()).U32BE(0);
    // Fills offsets 132 through 330, so the block is exactly the 331 bytes its header declares.
    for (unsigned i = 132; i < 331; ++i) b.U8((i * 197) ^ (i >> 2));
    return b;
}

// Written into the EXIF directory with a type code no reader knows, then searched for by number in
// the saved TIFF.
constexpr uint16_t kUnknownTag = 0xC000;

// A big-endian EXIF block: IFD0 with a description, make, orientation and the EXIF pointer; the EXIF
// directory with an exposure time, a date, a 35 mm focal length, an interoperability pointer and an
// entry of a type no TIFF reader knows; the interoperability directory with its index.
std::vector<uint8_t> ExifBlock() {
    // Offsets traced: after the 8-byte header, IFD0 takes 2 + 4 x 12 + 4 = 54 bytes and ends at
    // 62, where the description's 18 bytes (17 characters and a NUL) end at 80.
    Bytes b;
    b.Str("MM").U16BE(42).U32BE(8);
    b.U16BE(4);                                          // IFD0 at 8
    // An ASCII entry of count 18 is longer than the four bytes an entry holds, so its field is the
    // offset 62.
    b.U16BE(270).U16BE(2).U32BE(18).U32BE(62);
    // "Orb" and its NUL are exactly four bytes, so the make sits inside the entry's own value
    // field.
    b.U16BE(271).U16BE(2).U32BE(4).Str("Orb").U8(0);
    // A SHORT fills the first two bytes of the value field; two padding bytes follow.
    b.U16BE(274).U16BE(3).U32BE(1).U16BE(1).U16BE(0);
    // The EXIF pointer, a LONG of 80.
    b.U16BE(34665).U16BE(4).U32BE(1).U32BE(80);
    b.U32BE(0);
    b.Str("A harbour at dusk").U8(0);                    // 62
    // Five entries take 2 + 5 x 12 + 4 = 66 bytes, so the data after them starts at 146.
    b.U16BE(5);                                          // EXIF directory at 80
    // A RATIONAL at 146 takes eight bytes (1 and 250), which is why the next string starts at 154.
    b.U16BE(33434).U16BE(5).U32BE(1).U32BE(146);
    // Count 20, 19 characters and a NUL, stored at 154 and ending at 174.
    b.U16BE(36867).U16BE(2).U32BE(20).U32BE(154);
    // Points at the interoperability directory at 174.
    b.U16BE(40965).U16BE(4).U32BE(1).U32BE(174);
    // SHORT 50, read back later as the 35 mm focal length.
    b.U16BE(41989).U16BE(3).U32BE(1).U16BE(50).U16BE(0);
    // Type 99, count 1; the TIFF test expects it saved as a LONG with this same value.
    b.U16BE(kUnknownTag).U16BE(99).U32BE(1).U32BE(0x01020304);
    b.U32BE(0);
    b.U32BE(1).U32BE(250);                               // 146
    b.Str("2026:12:14 10:00:00").U8(0);                  // 154
    // One entry of tag 1, type 2, count 4 holding "R98" and its NUL inline, then a zero next
    // pointer: 174 + 18 = 192.
    b.U16BE(1).U16BE(1).U16BE(2).U32BE(4).Str("R98").U8(0).U32BE(0);  // interoperability at 174
    // Guards the traced offsets, since any miscounted field would shift every pointer after it.
    EXPECT_EQ(b.Size(), 192u);
    return b;
}

std::vector<uint8_t> ReadAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty vector.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

// A picture as an independent reader gives it: top row first, red, green, blue.
struct Decoded {
    // rgb holds w * h * 3 bytes with no row padding.
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> icc, exif;
    // Set only when the block was found, so an empty block still counts as present.
    bool hasIcc = false, hasExif = false;
};
using DecodeFn = std::function<bool(const QString& path, Decoded&)>;

// mgr must be the first member: libjpeg keeps only a pointer to the jpeg_error_mgr, and
// JpegTrapExit casts that pointer back to the whole JpegTrap to reach jump.
struct JpegTrap {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
// Replaces libjpeg's default error exit, which ends the process, with a jump back to the setjmp in
// DecodeJpeg.
[[noreturn]] void JpegTrapExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegTrap*>(c->err)->jump, 1); }

// Header values Decoded has no room for, used by the quality and density test.
struct JpegFacts {
    int densityUnit = 0, xDensity = 0, yDensity = 0;
    int quant0 = 0;  // the first luminance quantiser, set by the quality
};

// libjpeg-turbo, keeping the EXIF marker and the ICC chunks (in file order).
bool DecodeJpeg(const std::vector<uint8_t>& file, Decoded& d, JpegFacts& f) {
    jpeg_decompress_struct cinfo{};
    JpegTrap trap{};
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = JpegTrapExit;
    // Any libjpeg error lands here through JpegTrapExit; the decompressor is destroyed and the
    // file counts as undecodable.
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    // APP1 (EXIF) and APP2 (ICC) markers are kept whole; this must come before jpeg_read_header,
    // which is where markers are read.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    f.densityUnit = cinfo.density_unit;
    f.xDensity = cinfo.X_density;
    f.yDensity = cinfo.Y_density;
    // Table 0 is the luminance table the writer used; entry 0 is the value the quality test
    // checks.
    f.quant0 = cinfo.quant_tbl_ptrs[0]->quantval[0];
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        // An EXIF marker starts with "Exif" and two NULs; those six bytes are dropped so d.exif
        // holds the TIFF block itself.
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            d.hasExif = true;
            d.exif.assign(m->data + 6, m->data + m->data_length);
        } else if (m->marker == JPEG_APP0 + 2 && m->data_length >= 14 && std::memcmp(m->data, "ICC_PROFILE", 12) == 0) {
            d.hasIcc = true;
            // Each ICC chunk starts with "ICC_PROFILE", a NUL, a sequence number and a count, 14
            // bytes in all; the rest is appended in file order, so chunks in the wrong order would
            // give a different profile.
            d.icc.insert(d.icc.end(), m->data + 14, m->data + m->data_length);
        }
    }
    // Asks for RGB output so pixels come out red, green, blue whatever the file's colour space.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    d.w = int(cinfo.output_width);
    d.h = int(cinfo.output_height);
    d.rgb.resize(size_t(d.w) * size_t(d.h) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each scanline is decoded straight into its place in d.rgb, top row first.
        JSAMPROW row = d.rgb.data() + size_t(cinfo.output_scanline) * size_t(d.w) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool DecodeJpegFile(const QString& path, Decoded& d) {
    JpegFacts f;
    return DecodeJpeg(ReadAll(path), d, f);
}

struct PngFacts {
    bool hasTrns = false;
    png_color_16 trns{};
    png_uint_32 ppmX = 0, ppmY = 0;
    // Stays -1 when there is no pHYs chunk, since png_get_pHYs writes its outputs only when the
    // chunk is present.
    int unit = -1;
    std::string iccName;
};

// Feeds libpng from a byte vector; pos is the next byte to hand out.
struct PngSource {
    const std::vector<uint8_t>* file;
    size_t pos;
};
void PngRead(png_structp png, png_bytep out, size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    // A read past the end raises a libpng error, which jumps to DecodePng's setjmp, so a truncated
    // file fails instead of reading past the vector.
    if (s->file->size() - s->pos < n) png_error(png, "short");
    std::memcpy(out, s->file->data() + s->pos, n);
    s->pos += n;
}
// Warning callback that discards libpng's warnings.
void PngQuiet(png_structp, png_const_charp) {}

// libpng, with the chunks the writer sets.
bool DecodePng(const std::vector<uint8_t>& file, Decoded& d, PngFacts& f) {
    // Null for the error function keeps libpng's default handler, which longjmps to png_jmpbuf.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngQuiet);
    png_infop info = png_create_info_struct(png);
    PngSource src{&file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, PngRead);
    png_read_info(png, info);
    // Only 8-bit RGB is accepted because the comparison reads three bytes per pixel; png_error
    // jumps to the setjmp, so this returns false.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) png_error(png, "not RGB 8");
    d.w = int(png_get_image_width(png, info));
    d.h = int(png_get_image_height(png, info));
    d.rgb.resize(size_t(d.w) * size_t(d.h) * 3);
    for (int y = 0; y < d.h; ++y) png_read_row(png, d.rgb.data() + size_t(y) * size_t(d.w) * 3, nullptr);
    // png_read_end reads the chunks after the image data too, so an eXIf chunk placed after IDAT
    // is still found below.
    png_read_end(png, info);
    png_color_16p trns = nullptr;
    if (png_get_tRNS(png, info, nullptr, nullptr, &trns) && trns) f.hasTrns = true, f.trns = *trns;
    png_get_pHYs(png, info, &f.ppmX, &f.ppmY, &f.unit);
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 len = 0;
    int compression = 0;
    // The name and profile point into libpng's own storage, so both are copied before
    // png_destroy_read_struct frees it.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &len)) {
        d.hasIcc = true;
        f.iccName = name;
        d.icc.assign(profile, profile + len);
    }
    png_bytep exif = nullptr;
    png_uint_32 exifLen = 0;
    if (png_get_eXIf_1(png, info, &exifLen, &exif)) {
        d.hasExif = true;
        d.exif.assign(exif, exif + exifLen);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool DecodePngFile(const QString& path, Decoded& d) {
    PngFacts f;
    return DecodePng(ReadAll(path), d, f);
}

// libtiff's RGBA interface, and the ICC tag.
bool DecodeTiff(const QString& path, Decoded& d) {
    // libtiff opens by an 8-bit path, so the Qt path goes through the local file encoding.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // One packed pixel per element, as libtiff's RGBA reader fills it.
    std::vector<uint32_t> raster(size_t(w) * h);
    // ORIENTATION_TOPLEFT makes the raster start at the top row, matching Decoded; the final 0
    // lets the read go on past errors.
    const bool ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
    uint32_t iccLen = 0;
    void* icc = nullptr;
    // The tag yields a count and a pointer into libtiff's directory, so the bytes are copied
    // before TIFFClose.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLen, &icc)) {
        d.hasIcc = true;
        d.icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccLen);
    }
    TIFFClose(tif);
    d.w = int(w), d.h = int(h);
    // TIFFGetR, G and B pick the channels out of each packed value, and alpha is dropped; ok, not
    // this loop, decides the result.
    for (uint32_t px : raster) d.rgb.insert(d.rgb.end(), {uint8_t(TIFFGetR(px)), uint8_t(TIFFGetG(px)), uint8_t(TIFFGetB(px))});
    return ok;
}

// OpenJPEG; the codec follows the file's signature, not its name.
bool DecodeJpeg2000(const QString& path, Decoded& d) {
    const std::vector<uint8_t> head = ReadAll(path);
    // A JP2 file starts with a 12-byte signature box whose type at bytes 4 to 7 is "jP  ";
    // anything else is decoded as a bare code stream.
    const bool jp2 = head.size() > 8 && std::memcmp(head.data() + 4, "jP  ", 4) == 0;
    opj_stream_t* stream = opj_stream_create_default_file_stream(QFile::encodeName(path).constData(), OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_image_t* image = nullptr;
    // Each step runs only if the ones before it succeeded; numcomps == 3 requires a three-channel
    // picture.
    const bool ok = stream && codec && opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &image) &&
                    opj_decode(codec, stream, image) && opj_end_decompress(codec, stream) && image->numcomps == 3;
    if (ok) {
        d.w = int(image->comps[0].w), d.h = int(image->comps[0].h);
        // Samples are ints in one plane per channel; they are interleaved into RGB and cut to a
        // byte, which keeps 8-bit data exactly.
        for (size_t i = 0; i < size_t(d.w) * size_t(d.h); ++i)
            for (int c = 0; c < 3; ++c) d.rgb.push_back(uint8_t(image->comps[c].data[i]));
    }
    // Each object is freed only if it was made, since any step above may have failed first.
    if (image) opj_image_destroy(image);
    if (codec) opj_destroy_codec(codec);
    if (stream) opj_stream_destroy(stream);
    return ok;
}

// Qt's own BMP reader.
bool DecodeQt(const QString& path, Decoded& d) {
    QImage img;
    if (!img.load(path)) return false;
    // RGB888 gives three bytes per pixel in red, green, blue order whatever depth the BMP had.
    img = img.convertToFormat(QImage::Format_RGB888);
    d.w = img.width(), d.h = img.height();
    // Only w * 3 bytes of each scanline are copied, which leaves out any row padding QImage keeps.
    for (int y = 0; y < d.h; ++y) d.rgb.insert(d.rgb.end(), img.constScanLine(y), img.constScanLine(y) + d.w * 3);
    return true;
}

class SaveImg : public ::testing::Test {
protected:
    // Members are built in declaration order (dir, store, ctx), so dir.path() already names the
    // temporary folder when the config store is placed in it, and ctx receives a constructed
    // store.
    SaveImg() : store(platform::ConfigPaths::InFolder(dir.path())), ctx(store, "Orbanel\\Tavro", QString()) {}

    QString Path(const QString& name) const { return dir.path() + "/" + name; }

    // The library's own readers, with every metadata block kept.
    bool DecodeOurs(const QString& path, Decoded& d) {
        // Setting KeepExif on the shared context stays in force for the rest of the test, so later
        // loads keep EXIF too.
        ctx.KeepExif = true;
        std::unique_ptr<TDibImg> img;
        // The tests that use this reader compare the picture at its saved size.
        if (!ctx.LoadImg(img, path, 0, 0)) return false;
        d.w = img->Width(), d.h = img->Height();
        for (int y = 0; y < d.h; ++y)
            for (int x = 0; x < d.w; ++x) {
                const readertest::Rgb3 c = readertest::PixelRgb(*img, x, y);
                d.rgb.insert(d.rgb.end(), c.begin(), c.end());
            }
        // The assignment inside the condition records presence; the block is copied only when
        // present.
        if ((d.hasIcc = img->Icc.has_value())) d.icc = *img->Icc;
        if ((d.hasExif = img->Exif.has_value())) d.exif = *img->Exif;
        return true;
    }
    DecodeFn Ours() {
        // Captures this, so the returned function works only while the fixture lives; each test
        // uses it within its own body.
        return [this](const QString& p, Decoded& d) { return DecodeOurs(p, d); };
    }

    QTemporaryDir dir;
    platform::ConfigStore store;
    TImgCtx ctx;
};

// Stops at the first channel outside the tolerance; the ASSERTs return from this helper only, so
// the calling test goes on.
void ExpectPixels(const Decoded& d, int w, int h, const std::function<readertest::Rgb3(int, int)>& want, int tolerance) {
    ASSERT_EQ(d.w, w);
    ASSERT_EQ(d.h, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Decoded rows have no padding: pixel (x, y), channel c sits at (y * w + x) * 3 +
                // c.
                const int got = d.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)], exp = want(x, y)[size_t(c)];
                ASSERT_LE(std::abs(got - exp), tolerance) << "pixel " << x << "," << y << " channel " << c;
            }
}

// Read from the cases: a zero or negative size, or sides equal to the picture's, means the whole
// picture; a negative origin, or a rectangle running past an edge (70 + 40 = 110 is past the width
// of 100), keeps its size but starts at (0, 0).
TEST(SaveCrop, Table) {
    const auto img = Picture();
    const struct {
        int32_t x, y, w, h;
        SaveRect want;
    } cases[] = {
        {10, 5, 40, 20, {10, 5, 40, 20}},
        {60, 30, 40, 20, {60, 30, 40, 20}},  // ends exactly at the edges
        {0, 0, 0, 0, {0, 0, kW, kH}},        // no crop
        {10, 5, kW, kH, {0, 0, kW, kH}},     // full sides are no crop, whatever the origin
        {10, 5, -4, 200, {0, 0, kW, kH}},
        {70, 40, 40, 20, {0, 0, 40, 20}},    // would run past the right and bottom edges: from 0
        {-5, -1, 40, 20, {0, 0, 40, 20}},
        {99, 49, 1, 1, {99, 49, 1, 1}},
        {1, 1, kW - 1, kH - 1, {1, 1, kW - 1, kH - 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveCrop(*img, c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y << " " << c.w << "x" << c.h;
}

// Every format: the crop (10, 5, 40, 20) read back by a reader that is not ours where one exists, and
// the same bytes whether the file is new or replaces a larger one.
TEST_F(SaveImg, EveryFormatRoundTripsACrop) {
    // Tolerance 0 for lossless formats; 6 for JPEG and for DNG, which the compression test shows
    // is JPEG-compressed; the library's own reader stands in where no outside one is linked.
    const struct {
        const char* ext;
        DecodeFn decode;
        int tolerance;
    } cases[] = {
        {"bmp", DecodeQt, 0},        {"jpg", DecodeJpegFile, 6}, {"jpeg", DecodeJpegFile, 6},
        {"tif", DecodeTiff, 0},      {"tiff", DecodeTiff, 0},    {"dng", DecodeTiff, 6},
        {"png", DecodePngFile, 0},   {"jp2", DecodeJpeg2000, 0}, {"j2k", DecodeJpeg2000, 0},
        {"jpc", DecodeJpeg2000, 0},  {"ppm", Ours(), 0},         {"ras", Ours(), 0},
        {"tga", Ours(), 0},          {"psd", Ours(), 0},
    };
    const auto img = Picture();
    const auto big = Picture(300, 200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        // fresh is written once; over is first filled with a 300 by 200 picture, then overwritten
        // with the same crop.
        const QString fresh = Path(QString("fresh.") + c.ext), over = Path(QString("over.") + c.ext);
        std::string why;
        ASSERT_TRUE(ctx.SaveImg(img.get(), fresh, nullptr, 10, 5, 40, 20, false, 0, why)) << why;
        Decoded d;
        ASSERT_TRUE(c.decode(fresh, d));
        // Output pixel (x, y) comes from source (x + 10, y + 5), the crop's origin.
        ExpectPixels(d, 40, 20, [](int x, int y) { return Smooth(x + 10, y + 5); }, c.tolerance);

        ASSERT_TRUE(ctx.SaveImg(big.get(), over, nullptr, 0, 0, 0, 0, false, 0, why)) << why;
        ASSERT_TRUE(ctx.SaveImg(img.get(), over, nullptr, 10, 5, 40, 20, false, 0, why)) << why;
        // Equal bytes show the larger file left no tail behind, and that the same save gives the
        // same bytes.
        EXPECT_EQ(ReadAll(over), ReadAll(fresh));
    }
    // JP2 names get the JP2 file format; a ".jpc" name a bare code stream.
    const std::vector<uint8_t> j2k = ReadAll(Path("fresh.j2k")), jpc = ReadAll(Path("fresh.jpc"));
    EXPECT_EQ(j2k, ReadAll(Path("fresh.jp2")));
    // The signature box type of a JP2 file sits at bytes 4 to 7.
    EXPECT_EQ(std::string(j2k.begin() + 4, j2k.begin() + 8), "jP  ");
    // A bare code stream opens with the SOC marker.
    EXPECT_EQ(std::string(jpc.begin(), jpc.begin() + 2), "\xFF\x4F");
}

// ICC in every format that holds it, EXIF too when the options ask for it (TIFF's EXIF is
// rebuilt from its tags: see below). The profile has an odd length, which PSD pads.
TEST_F(SaveImg, IccAndExifGoWhereTheFormatHoldsThem) {
    const auto img = Picture();
    TDibImg meta;
    // The metadata comes from a separate picture that holds only the blocks; the pixels saved are
    // still img's.
    meta.Icc = IccProfile();
    meta.Exif = ExifBlock();
    const struct {
        const char* ext;
        DecodeFn decode;
        bool exif;
    } cases[] = {
        {"jpg", DecodeJpegFile, true}, {"png", DecodePngFile, true}, {"psd", Ours(), true}, {"tif", DecodeTiff, false},
    };
    for (const bool writeExif : {false, true}) {
        // The EXIF switch is a context option, so each pass over the formats saves with it off,
        // then on.
        ctx.ImgOpts.SetU8(TImgOptsRec::kWriteExif, writeExif);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.ext) + (writeExif ? " with EXIF" : " without EXIF"));
            const QString path = Path(QString("meta.") + c.ext);
            std::string why;
            ASSERT_TRUE(ctx.SaveImg(img.get(), path, &meta, 0, 0, 0, 0, false, 0, why)) << why;
            Decoded d;
            ASSERT_TRUE(c.decode(path, d));
            EXPECT_TRUE(d.hasIcc);
            // The profile must come back byte for byte; PSD pads its odd length, and its reader
            // must drop the pad again.
            EXPECT_EQ(d.icc, *meta.Icc);
            // TIFF's EXIF is checked tag by tag in its own test, since it is rebuilt rather than
            // copied.
            if (!c.exif) continue;
            EXPECT_EQ(d.hasExif, writeExif);
            if (writeExif) EXPECT_EQ(d.exif, *meta.Exif);
        }
    }
    // Without a metadata source nothing is carried.
    Decoded d;
    // The shorter overload, with no metadata source.
    ASSERT_TRUE(ctx.SaveImg(img.get(), Path("bare.jpg"), nullptr, 0, 0, 0, 0));
    ASSERT_TRUE(DecodeJpegFile(Path("bare.jpg"), d));
    EXPECT_FALSE(d.hasIcc);
    EXPECT_FALSE(d.hasExif);
}

// A large profile goes into as many JPEG chunks as it needs, in order.
TEST_F(SaveImg, JpegSplitsALargeProfileIntoChunks) {
    const auto img = Picture(8, 8);
    TDibImg meta;
    // One APP2 marker carries at most 65519 profile bytes (65535 less 2 length bytes and the
    // 14-byte chunk header); two full chunks plus 7 bytes need three.
    std::vector<uint8_t> icc(2 * 65519 + 7);
    // A pattern that does not simply repeat every 256 bytes, so chunks in the wrong order would
    // not rebuild the same profile.
    for (size_t i = 0; i < icc.size(); ++i) icc[i] = uint8_t(i * 7 + i / 251);
    meta.Icc = icc;
    ASSERT_TRUE(ctx.SaveImg(img.get(), Path("chunks.jpg"), &meta, 0, 0, 0, 0));
    const std::vector<uint8_t> file = ReadAll(Path("chunks.jpg"));
    Decoded d;
    JpegFacts f;
    ASSERT_TRUE(DecodeJpeg(file, d, f));
    EXPECT_EQ(d.icc, icc);
    int chunks = 0;
    // Scans the raw file for APP2 markers: two marker bytes, two length bytes, the 12-byte
    // identifier ending in a NUL, then the sequence number at +16 and the count at +17.
    for (size_t i = 0; i + 16 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xE2 && std::memcmp(&file[i + 4], "ICC_PROFILE", 12) == 0) {
            ++chunks;
            EXPECT_EQ(file[i + 16], chunks);  // sequence number
            EXPECT_EQ(file[i + 17], 3);       // chunk count
        }
    EXPECT_EQ(chunks, 3);
}

// A little-endian entry of a file's directory, found by tag.
struct FileEntry {
    // The raw four-byte value field is kept; found tells a missing tag from a zeroed entry.
    uint16_t type = 0;
    uint32_t count = 0, value = 0;
    bool found = false;
};
// Walks one directory of a little-endian TIFF: a 2-byte entry count at dir, then 12-byte entries
// of tag, type, count and value; f.at throws on an offset past the file, which gtest reports as a
// failure.
FileEntry FindEntry(const std::vector<uint8_t>& f, uint32_t dir, uint16_t tag) {
    const auto u16 = [&](size_t at) { return uint16_t(f.at(at) | f.at(at + 1) << 8); };
    const auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    for (uint16_t i = 0, n = u16(dir); i < n; ++i) {
        const size_t at = dir + 2 + size_t(i) * 12;
        // value is the field as stored: the data itself when it fits in four bytes, otherwise its
        // offset.
        if (u16(at) == tag) return {u16(at + 2), u32(at + 4), u32(at + 8), true};
    }
    return {};
}

TEST_F(SaveImg, TiffCarriesTheExifTagsAndDirectory) {
    const auto img = Picture();
    TDibImg meta;
    meta.Exif = ExifBlock();
    ctx.ImgOpts.SetU8(TImgOptsRec::kWriteExif, 1);
    const QString path = Path("exif.tif");
    std::string why;
    ASSERT_TRUE(ctx.SaveImg(img.get(), path, &meta, 0, 0, 0, 0, false, 0, why)) << why;

    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    ASSERT_NE(tif, nullptr);
    char* text = nullptr;
    // IFD0's description and make come back as ordinary TIFF tags.
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text));
    EXPECT_STREQ(text, "A harbour at dusk");
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_MAKE, &text));
    EXPECT_STREQ(text, "Orb");
    uint64_t exifAt = 0;
    // libtiff hands back the EXIF directory's offset as a 64-bit value.
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifAt));
    // Switches the handle to the EXIF directory, so the reads below are EXIF tags.
    ASSERT_TRUE(TIFFReadEXIFDirectory(tif, toff_t(exifAt)));
    float exposure = 0;
    ASSERT_TRUE(TIFFGetField(tif, EXIFTAG_EXPOSURETIME, &exposure));
    // The source block's RATIONAL of 1 over 250.
    EXPECT_FLOAT_EQ(exposure, 1.0f / 250);
    ASSERT_TRUE(TIFFGetField(tif, EXIFTAG_DATETIMEORIGINAL, &text));
    EXPECT_STREQ(text, "2026:12:14 10:00:00");
    uint16_t focal = 0;
    ASSERT_TRUE(TIFFGetField(tif, EXIFTAG_FOCALLENGTHIN35MMFILM, &focal));
    EXPECT_EQ(focal, 50);
    TIFFClose(tif);

    // The entry of an unknown type became one LONG; the interoperability directory came along.
    const std::vector<uint8_t> file = ReadAll(path);
    // Type 99 in the source must come back as type 4, count 1, with its value unchanged.
    const FileEntry unknown = FindEntry(file, uint32_t(exifAt), kUnknownTag);
    ASSERT_TRUE(unknown.found);
    EXPECT_EQ(unknown.type, 4);
    EXPECT_EQ(unknown.count, 1u);
    EXPECT_EQ(unknown.value, 0x01020304u);
    const FileEntry interop = FindEntry(file, uint32_t(exifAt), 40965);
    ASSERT_TRUE(interop.found);
    // interop.value is the interoperability directory's offset in the saved file.
    const FileEntry index = FindEntry(file, interop.value, 1);
    ASSERT_TRUE(index.found);
    // The value was rebuilt from little-endian bytes, so on a little-endian host its memory holds
    // the stored characters in file order.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&index.value), 3), "R98");

    // Our own reader takes the same block back out.
    Decoded d;
    ASSERT_TRUE(DecodeOurs(path, d));
    EXPECT_TRUE(d.hasExif);
}

TEST_F(SaveImg, TiffCompressionCodes) {
    const auto img = Picture();
    const struct {
        uint32_t code;
        int tolerance;
    } cases[] = {{COMPRESSION_NONE, 0},      {COMPRESSION_LZW, 0},    {COMPRESSION_JPEG, 6},
                 {COMPRESSION_PACKBITS, 0}, {COMPRESSION_PIXARLOG, 1}, {COMPRESSION_DEFLATE, 0}};
    // Each code is set on the context and saved over the same file; PixarLog may be off by 1 and
    // JPEG by 6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ctx.ImgOpts.SetU32(TImgOptsRec::kTiffCompression, c.code);
        const QString path = Path("codes.tif");
        std::string why;
        ASSERT_TRUE(ctx.SaveImg(img.get(), path, nullptr, 0, 0, 0, 0, false, 0, why)) << why;
        Decoded d;
        ASSERT_TRUE(DecodeTiff(path, d));
        ExpectPixels(d, kW, kH, Smooth, c.tolerance);
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
        uint16_t code = 0, perStrip = 0;
        float xRes = 0, yRes = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &code);
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes);
        TIFFClose(tif);
        EXPECT_EQ(code, c.code);
        // Eight rows per strip whatever the compression, so 50 rows make seven strips.
        EXPECT_EQ(perStrip, 8);
        // The picture's 150 and 200 dpi come back as the TIFF resolutions.
        EXPECT_EQ(xRes, 150.0f);
        EXPECT_EQ(yRes, 200.0f);
    }
    // DNG is always JPEG-compressed.
    ctx.ImgOpts.SetU32(TImgOptsRec::kTiffCompression, COMPRESSION_NONE);
    ASSERT_TRUE(ctx.SaveImg(img.get(), Path("raw.dng"), nullptr, 0, 0, 0, 0));
    TIFF* tif = TIFFOpen(QFile::encodeName(Path("raw.dng")).constData(), "r");
    uint16_t code = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &code);
    TIFFClose(tif);
    EXPECT_EQ(code, COMPRESSION_JPEG);
}

TEST_F(SaveImg, JpegTakesTheQualityAndResolution) {
    const auto img = Picture();
    // The first luminance quantiser of libjpeg's scaled standard table.
    for (const auto& [quality, quant0] : {std::pair{50, 16}, {75, 8}, {100, 1}, {500, 1}, {-3, 255}}) {
        ctx.ImgOpts.SetI32(TImgOptsRec::kJpegQuality, quality);
        ASSERT_TRUE(ctx.SaveImg(img.get(), Path("q.jpg"), nullptr, 0, 0, 0, 0));
        Decoded d;
        JpegFacts f;
        ASSERT_TRUE(DecodeJpeg(ReadAll(Path("q.jpg")), d, f));
        EXPECT_EQ(f.quant0, quant0) << quality;
        // Unit 1 is dots per inch, so 150 and 200 pass through unconverted.
        EXPECT_EQ(f.densityUnit, 1);
        EXPECT_EQ(f.xDensity, 150);
        EXPECT_EQ(f.yDensity, 200);
    }
}

// Lossy JPEG-2000 asks for quality percent of the uncompressed size: a noisy picture, which does not
// compress by itself, comes out close to that size.
TEST_F(SaveImg, Jpeg2000RateFollowsTheQuality) {
    TDibImg noise;
    // 200 by 200 at three bytes a pixel is the 120000 raw bytes below.
    ASSERT_TRUE(noise.CreateDib(200, 200, 0, 0));
    // Every pixel byte is set from its index, leaving the coder little to squeeze.
    for (size_t i = 0; i < noise.ImageBytes(); ++i) noise.Pixels()[i] = uint8_t((i * 2654435761u) >> 13);
    const TDibImg* img = &noise;
    const double raw = 200.0 * 200 * 3;
    // Lossless off, so the quality alone sets the rate.
    ctx.ImgOpts.SetU8(TImgOptsRec::kJ2kLossless, 0);
    for (const int quality : {5, 20}) {
        ctx.ImgOpts.SetI32(TImgOptsRec::kJpegQuality, quality);
        ASSERT_TRUE(ctx.SaveImg(img, Path("rate.jpc"), nullptr, 0, 0, 0, 0));
        const double size = double(ReadAll(Path("rate.jpc")).size());
        // Quality 5 must land between 4800 and 6000 bytes; quality 20 between 19200 and 24000.
        EXPECT_LE(size, raw * quality / 100) << quality;
        EXPECT_GE(size, raw * quality / 100 * 0.8) << quality;
    }
    // Above 99 it is lossless even with the flag off.
    const auto smooth = Picture();
    ctx.ImgOpts.SetI32(TImgOptsRec::kJpegQuality, 100);
    ASSERT_TRUE(ctx.SaveImg(smooth.get(), Path("full.jpc"), nullptr, 0, 0, 0, 0));
    Decoded d;
    ASSERT_TRUE(DecodeJpeg2000(Path("full.jpc"), d));
    // Tolerance 0: the smooth picture must come back exactly.
    ExpectPixels(d, kW, kH, Smooth, 0);
}

TEST_F(SaveImg, PngTransparencyAndDensity) {
    const auto img = Picture();
    // true with a colour asks for a transparent colour, which must appear as the tRNS entry.
    ASSERT_TRUE(ctx.SaveImg(img.get(), Path("t.png"), nullptr, 0, 0, 0, 0, true, Rgb(10, 20, 30)));
    Decoded d;
    PngFacts f;
    ASSERT_TRUE(DecodePng(ReadAll(Path("t.png")), d, f));
    ASSERT_TRUE(f.hasTrns);
    EXPECT_EQ(f.trns.red, 10);
    EXPECT_EQ(f.trns.green, 20);
    EXPECT_EQ(f.trns.blue, 30);
    EXPECT_EQ(f.unit, PNG_RESOLUTION_METER);
    // Pixels per metre are dpi / 0.0254, rounded: 150 / 0.0254 = 5905.5 gives 5906, 200 gives
    // 7874.
    EXPECT_EQ(f.ppmX, 5906u);  // 150 dpi
    EXPECT_EQ(f.ppmY, 7874u);  // 200 dpi

    // The iCCP chunk is named "ICC"; a one-byte EXIF block is not written.
    TDibImg meta;
    meta.Icc = IccProfile();
    meta.Exif = std::vector<uint8_t>{'I'};
    ctx.ImgOpts.SetU8(TImgOptsRec::kWriteExif, 1);
    ASSERT_TRUE(ctx.SaveImg(img.get(), Path("m.png"), &meta, 0, 0, 0, 0));
    Decoded m;
    PngFacts mf;
    ASSERT_TRUE(DecodePng(ReadAll(Path("m.png")), m, mf));
    // This save passes no transparency, so no tRNS chunk.
    EXPECT_FALSE(mf.hasTrns);
    EXPECT_EQ(mf.iccName, "ICC");
    EXPECT_FALSE(m.hasExif);
}

TEST_F(SaveImg, ResolutionReadsBack) {
    const auto img = Picture();
    // BMP must store the same per-metre values as PNG.
    ASSERT_TRUE(ctx.SaveImg(img.get(), Path("r.bmp"), nullptr, 0, 0, 0, 0));
    const QImage bmp(Path("r.bmp"));
    EXPECT_EQ(bmp.dotsPerMeterX(), 5906);
    EXPECT_EQ(bmp.dotsPerMeterY(), 7874);
    ASSERT_TRUE(ctx.SaveImg(img.get(), Path("r.psd"), nullptr, 0, 0, 0, 0));
    std::unique_ptr<TDibImg> psd;
    // PSD keeps the dpi, read back by the library's own loader.
    ASSERT_TRUE(ctx.LoadImg(psd, Path("r.psd"), 0, 0));
    EXPECT_EQ(psd->XRes, 150);
    EXPECT_EQ(psd->YRes, 200);
}

// Every save replaces the file only with a complete new one.
TEST_F(SaveImg, FailuresLeaveTheOldFile) {
    const auto img = Picture();
    const QString path = Path("keep.tif");
    ASSERT_TRUE(ctx.SaveImg(img.get(), path, nullptr, 0, 0, 0, 0));
    const std::vector<uint8_t> before = ReadAll(path);
    std::string why;

    // An unavailable compression code makes the save fail, and the old file must stay byte for
    // byte.
    ctx.ImgOpts.SetU32(TImgOptsRec::kTiffCompression, 12345);
    EXPECT_FALSE(ctx.SaveImg(img.get(), path, nullptr, 10, 5, 40, 20, false, 0, why));
    EXPECT_EQ(why, "TIFF compression 12345 is not available");
    EXPECT_EQ(ReadAll(path), before);

    TDibImg empty;
    // A zero-sized picture cannot be created, which leaves an empty one to save.
    ASSERT_FALSE(empty.CreateDib(0, 0, 0, 0));
    EXPECT_FALSE(ctx.SaveImg(&empty, path, nullptr, 0, 0, 0, 0, false, 0, why));
    EXPECT_EQ(why, "no picture to save");
    // A null picture fails too; its reason is not checked.
    EXPECT_FALSE(ctx.SaveImg(nullptr, path, nullptr, 0, 0, 0, 0, false, 0, why));
    EXPECT_EQ(ReadAll(path), before);

    // An extension with no save format fails without creating a file.
    EXPECT_FALSE(ctx.SaveImg(img.get(), Path("picture.gif"), nullptr, 0, 0, 0, 0, false, 0, why));
    EXPECT_EQ(why, "no image format for this file name");
    EXPECT_FALSE(QFile::exists(Path("picture.gif")));

    // A missing folder fails with some reason; its wording is not checked.
    EXPECT_FALSE(ctx.SaveImg(img.get(), Path("no/such/folder/a.png"), nullptr, 0, 0, 0, 0, false, 0, why));
    EXPECT_FALSE(why.empty());
}

TEST_F(SaveImg, SingleFormatSavesCheckTheirRectangle) {
    const auto img = Picture();
    std::string why;
    // 60 + 41 = 101 passes the width of 100, so the rectangle is refused and nothing is written.
    EXPECT_FALSE(ctx.SaveBmp(img.get(), Path("a.bmp"), {60, 0, 41, 10}, why));
    EXPECT_EQ(why, "rectangle outside the picture");
    EXPECT_FALSE(QFile::exists(Path("a.bmp")));
    // SaveJasper refuses a .png name but takes .ras.
    EXPECT_FALSE(ctx.SaveJasper(img.get(), Path("a.png"), {0, 0, 10, 10}, why));
    ASSERT_TRUE(ctx.SaveJasper(img.get(), Path("a.ras"), {0, 0, 10, 10}, why)) << why;
    // Saved without a rectangle, the whole picture is written, checked at full size below.
    ASSERT_TRUE(ctx.SaveTga(img.get(), Path("whole.tga")));
    Decoded d;
    ASSERT_TRUE(DecodeOurs(Path("whole.tga"), d));
    ExpectPixels(d, kW, kH, Smooth, 0);
}

}  // namespace
