/*
 * Tests the JPEG loader against files built in memory by a test writer. It checks how the loader
 * picks the decoder's eighth scale for a bounding box, and the decoded size, file size and
 * resolution it reports. It compares the pixels with a plain libjpeg-turbo decode, checks the
 * reasons given for refused files, and checks how ICC chunks and other metadata are kept under the
 * job's flags. Every test goes through Load, which wraps the bytes in a ByteReader and forces the
 * job's type to JPEG, so the cases only vary the bytes and the job.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/jpeg_reader.h"
#include "imglib/jpeg_writer.h"

using namespace OrbImgUt;
using jpegwrite::Marker;

namespace {

// Result of one load; img is allocated up front, so a test may dereference it even when the load
// fails.
struct Loaded {
    bool ok = false;
    std::string why;
    std::unique_ptr<TDibImg> img = std::make_unique<TDibImg>();
};

// Takes the job by value and overwrites its type with JPEG, so callers pass only the box or flags
// under test.
Loaded Load(const std::vector<uint8_t>& bytes, LoadJob job = {}) {
    Loaded out;
    ByteReader in(bytes);
    job.type = ImgType::Jpeg;
    out.ok = LoadJpeg(in, job, *out.img, out.why);
    return out;
}

// A job bounding the decoded size; as the cases with a 0 box show, zero sides leave the picture at
// full size.
LoadJob Box(int32_t w, int32_t h) {
    LoadJob job;
    job.maxW = w;
    job.maxH = h;
    return job;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Each row expects the numerator over 8 that the loader picks: the smallest of 1, 2, 4 or 8 whose
// scaled image still covers the image shrunk to fit the box. For 1200x1600 in 800x600 the fit is
// 600/1600 = 0.375, so 2/8 is too small and 4/8 wins. 1599x1199 fits at just over 0.5 and stays at
// 8/8, while 1600x1200 fits at exactly 0.5 and takes 4/8. Any zero side gives 8.
TEST(JpegScale, ChoiceTable) {
    const struct {
        int32_t w, h, mw, mh, num;
    } cases[] = {
        {4000, 3000, 800, 600, 2}, {6000, 4000, 800, 600, 2}, {9000, 6000, 800, 600, 1},
        {1000, 500, 800, 600, 8},  {1200, 1600, 800, 600, 4}, {1599, 1199, 800, 600, 8},
        {1600, 1200, 800, 600, 4}, {3200, 2400, 800, 600, 2}, {6400, 4800, 800, 600, 1},
        {4000, 3000, 0, 600, 8},   {4000, 3000, 800, 0, 8},   {0, 3000, 800, 600, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JpegScaleNum(c.w, c.h, c.mw, c.mh), c.num) << c.w << "x" << c.h << " in " << c.mw << "x" << c.mh;
}

// Width and Height are the decoded size, while FileWidth and FileHeight keep the size stored in
// the file; 400x300 in an 80x60 box decodes at 2/8 to 100x75.
TEST(JpegLoad, DecodesAtTheScaleAndKeepsTheFileSize) {
    const struct {
        int w, h, mw, mh, ow, oh;
        bool progressive;
    } cases[] = {
        {400, 300, 80, 60, 100, 75, false},  // 2/8
        {600, 400, 80, 60, 150, 100, false}, // 2/8
        {900, 600, 80, 60, 113, 75, false},  // 1/8, rounded up by the decoder
        {100, 50, 80, 60, 100, 50, false},   // full size
        {120, 160, 80, 60, 60, 80, false},   // taller than the box: 4/8
        {400, 300, 0, 0, 400, 300, false},
        {400, 300, 80, 60, 100, 75, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.mw << "x" << c.mh);
        const Loaded l = Load(jpegwrite::Write({.width = c.w, .height = c.h, .progressive = c.progressive}),
                              Box(c.mw, c.mh));
        ASSERT_TRUE(l.ok) << l.why;
        EXPECT_EQ(l.img->Width(), c.ow);
        EXPECT_EQ(l.img->Height(), c.oh);
        EXPECT_EQ(l.img->FileWidth, c.w);
        EXPECT_EQ(l.img->FileHeight, c.h);
    }
}

TEST(JpegLoad, ResolutionTable) {
    const struct {
        int unit, xd, yd, xres, yres;
    } cases[] = {
        {2, 118, 118, 300, 300},  // 118 x 2.54 = 299.72
        {2, 28, 59, 71, 150},
        {1, 72, 72, 72, 72},
        {1, 300, 150, 300, 150},
        {0, 1, 1, 1, 1},          // an aspect ratio only, taken as it stands
        {0, 0, 0, 72, 72},
    };
    for (const auto& c : cases) {
        const Loaded l = Load(jpegwrite::Write({.densityUnit = c.unit, .xDensity = c.xd, .yDensity = c.yd}));
        ASSERT_TRUE(l.ok) << l.why;
        EXPECT_EQ(l.img->XRes, c.xres) << c.unit << " " << c.xd;
        EXPECT_EQ(l.img->YRes, c.yres) << c.unit << " " << c.yd;
    }
}

// Compares one pixel stored blue, green, red against the expected channels, each within tol.
bool Near(const uint8_t* px, int b, int g, int r, int tol = 6) {
    return std::abs(px[0] - b) <= tol && std::abs(px[1] - g) <= tol && std::abs(px[2] - r) <= tol;
}

// libjpeg-turbo's own RGB decode of the same bytes at the same scale, top row first.
std::vector<uint8_t> BareDecode(const std::vector<uint8_t>& bytes, int scaleNum, int& w, int& h) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // The scale is a numerator over 8, the same form JpegScaleNum returns, so both decodes give
    // the same output size.
    cinfo.scale_num = unsigned(scaleNum);
    cinfo.scale_denom = 8;
    // Asking for RGB makes a greyscale file come out as three equal channels, so the comparison
    // below holds for every colour kind.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    w = int(cinfo.output_width);
    h = int(cinfo.output_height);
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Rows are packed at w * 3 bytes with no padding, one scanline per call.
        JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * size_t(w) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rgb;
}

TEST(JpegLoad, MatchesABareDecodePixelForPixel) {
    // An odd width, so every row carries padding the decoder must not disturb.
    jpegwrite::JpegParams desc{.width = 149, .height = 91, .quality = 80};
    // The lambda reads desc by reference, so it sees the colour that the loop sets before each
    // Write; for grey only the first sample is filled.
    desc.pixel = [&desc](int x, int y, uint8_t* s) {
        s[0] = uint8_t(x * 3 + y);
        if (desc.colour == jpegwrite::Colour::Gray) return;
        s[1] = uint8_t(x * y);
        s[2] = uint8_t(255 - y * 2);
    };
    const std::pair<jpegwrite::Colour, bool> kinds[] = {
        {jpegwrite::Colour::Rgb, false}, {jpegwrite::Colour::Rgb, true}, {jpegwrite::Colour::Gray, false}};
    for (const auto& [colour, progressive] : kinds) {
        desc.colour = colour;
        desc.progressive = progressive;
        const std::vector<uint8_t> bytes = jpegwrite::Write(desc);
        // A zero box decodes at full size. 40x20 fits 149x91 at 20/91 ≈ 0.22, so it decodes at 2/8
        // to 38x23. 18x11 fits at about 0.12 and decodes at 1/8 to 19x12, each side rounded up.
        for (const auto& box : {std::pair{0, 0}, std::pair{40, 20}, std::pair{18, 11}}) {
            SCOPED_TRACE(testing::Message() << "colour " << int(colour) << " progressive " << progressive
                                            << " box " << box.first);
            const Loaded l = Load(bytes, Box(box.first, box.second));
            ASSERT_TRUE(l.ok) << l.why;
            int w = 0, h = 0;
            const std::vector<uint8_t> rgb = BareDecode(bytes, JpegScaleNum(149, 91, box.first, box.second), w, h);
            ASSERT_EQ(l.img->Width(), w);
            ASSERT_EQ(l.img->Height(), h);
            for (int y = 0; y < h; ++y) {
                const uint8_t* got = l.img->TopRow(y);
                const uint8_t* want = rgb.data() + size_t(y) * size_t(w) * 3;
                // The first and third bytes are swapped in the comparison, since the loaded image
                // keeps blue first and the bare decode keeps red first.
                for (int x = 0; x < w; ++x)
                    ASSERT_TRUE(got[x * 3] == want[x * 3 + 2] && got[x * 3 + 1] == want[x * 3 + 1] &&
                                got[x * 3 + 2] == want[x * 3])
                        << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(JpegLoad, RefusesWithReasons) {
    // Its first 40 bytes alone make the header_cut case.
    std::vector<uint8_t> valid = jpegwrite::Write({.width = 64, .height = 64});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;  // null: any reason
    } cases[] = {
        {"cmyk", jpegwrite::Write({.colour = jpegwrite::Colour::Cmyk}), "CMYK JPEG is not supported"},
        {"empty", {}, nullptr},
        {"text", Bytes("this is not a picture at all"), nullptr},
        {"png_signature", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, nullptr},
        {"header_cut", std::vector<uint8_t>(valid.begin(), valid.begin() + 40), nullptr},
        {"side_over_cap", jpegwrite::Write({.width = 30001, .height = 8}), "image too large"},
        {"too_many_scans", jpegwrite::Write({.colour = jpegwrite::Colour::Gray, .scanPerCoefficient = true}),
         "JPEG has too many scans"},
    };
    for (const auto& c : cases) {
        const Loaded l = Load(c.bytes);
        EXPECT_FALSE(l.ok) << c.name;
        // Every refusal must carry a reason, even where the case accepts any; only cases that name
        // a reason compare it exactly.
        EXPECT_FALSE(l.why.empty()) << c.name;
        if (c.why) EXPECT_EQ(l.why, c.why) << c.name;
    }
}

TEST(JpegLoad, TruncatedScanStillLoads) {
    // Red on top; busy texture below, so most of the file is scan data.
    jpegwrite::JpegParams desc{.width = 64, .height = 64, .quality = 95};
    desc.pixel = [](int x, int y, uint8_t* s) {
        const bool top = y < 16;
        s[0] = top ? 255 : uint8_t(x * 37 + y * 91);
        s[1] = top ? 0 : uint8_t(x * x + y * 13);
        s[2] = top ? 0 : uint8_t(x * y * 5);
    };
    std::vector<uint8_t> bytes = jpegwrite::Write(desc);
    // Keeping 60% of the bytes cuts the scan data, yet the load must still succeed with all 64
    // rows.
    bytes.resize(bytes.size() * 6 / 10);
    const Loaded l = Load(bytes);
    ASSERT_TRUE(l.ok) << l.why;
    ASSERT_EQ(l.img->Height(), 64);
    EXPECT_TRUE(Near(l.img->TopRow(0), 0, 0, 255));
    EXPECT_TRUE(Near(l.img->TopRow(63) + 63 * 3, 128, 128, 128, 2));  // what never arrived is grey
}

// Fills n bytes with a fixed pattern, so a profile assembled from chunks can be compared byte for
// byte with the whole.
std::vector<uint8_t> Profile(size_t n) {
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(i * 7 + i / 251);
    return p;
}

// Copies n bytes starting at from; from + n must not pass the vector's end.
std::vector<uint8_t> Part(const std::vector<uint8_t>& p, size_t from, size_t n) {
    return {p.begin() + long(from), p.begin() + long(from + n)};
}

TEST(JpegLoad, IccChunksAreAssembledInSequenceOrder) {
    // The 300-byte profile is split into chunks of 120, 100 and 80 bytes, numbered 1 to 3 of 3.
    // stale1 is a different chunk 1, which a later c1 must replace.
    const std::vector<uint8_t> p = Profile(300);
    const Marker c1 = jpegwrite::IccChunk(1, 3, Part(p, 0, 120));
    const Marker c2 = jpegwrite::IccChunk(2, 3, Part(p, 120, 100));
    const Marker c3 = jpegwrite::IccChunk(3, 3, Part(p, 220, 80));
    const Marker stale1 = jpegwrite::IccChunk(1, 3, Profile(200));
    Marker lower = c2;
    // Lowercases the first 11 bytes of chunk 2's data, which the signature_case_ignored case
    // expects the reader to accept.
    for (int i = 0; i < 11; ++i) lower.data[size_t(i)] = uint8_t(std::tolower(lower.data[size_t(i)]));
    const struct {
        const char* name;
        std::vector<Marker> markers;
        bool hasProfile;
    } cases[] = {
        {"in_order", {c1, c2, c3}, true},
        {"2_1_3", {c2, c1, c3}, true},
        {"3_2_1", {c3, c2, c1}, true},
        {"repeat_replaces_earlier", {c2, stale1, c3, c1}, true},
        {"signature_case_ignored", {c1, lower, c3}, true},
        {"sequence_missing", {c1, c3}, false},
        {"counts_disagree", {c1, jpegwrite::IccChunk(2, 2, Part(p, 120, 100)), c3}, false},
        {"sequence_zero", {c1, c2, c3, jpegwrite::IccChunk(0, 3, {1, 2})}, false},
        {"sequence_past_count", {c1, c2, c3, jpegwrite::IccChunk(4, 3, {1, 2})}, false},
        {"not_app2", {{0xE1, c1.data}, c2, c3}, false},
    };
    for (const auto& c : cases) {
        const Loaded l = Load(jpegwrite::Write({.markers = c.markers}));
        // Every case must still load; a broken chunk set only leaves Icc empty rather than failing
        // the file.
        ASSERT_TRUE(l.ok) << c.name << ": " << l.why;
        ASSERT_EQ(l.img->Icc.has_value(), c.hasProfile) << c.name;
        if (c.hasProfile) EXPECT_EQ(*l.img->Icc, p) << c.name;
    }
    // A single chunk numbered 1 of 1 carries the whole profile.
    const Loaded single = Load(jpegwrite::Write({.markers = {jpegwrite::IccChunk(1, 1, p)}}));
    ASSERT_TRUE(single.img->Icc);
    EXPECT_EQ(*single.img->Icc, p);
}

TEST(JpegLoad, MetadataFollowsTheKeepFlags) {
    const std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::string xmpSig("http://ns.adobe.com/xap/1.0/\0", 29);
    const std::vector<uint8_t> icc = Profile(40);
    std::vector<uint8_t> exif = Bytes(std::string("Exif\0\0", 6));
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    std::vector<Marker> markers = {
        {0xFE, Bytes("a comment")},
        {0xE1, exif},
        {0xE1, Bytes(xmpSig + "<x:xmpmeta/>")},
        {0xED, Bytes(std::string("Photoshop 3.0\0", 14) + "8BIM")},
        jpegwrite::IccChunk(1, 1, icc),
    };
    const std::vector<uint8_t> file = jpegwrite::Write({.markers = markers});
    struct Want {
        bool icc, exif, xmp, comment, res;
    };
    // By default only the ICC profile is kept. skipMeta drops everything even with every keep flag
    // set, and each keep flag adds its one kind to the ICC profile.
    const struct {
        const char* name;
        LoadJob job;
        Want want;
    } cases[] = {
        {"default", {}, {true, false, false, false, false}},
        {"skip", {.skipMeta = true, .keepImgRes = true, .keepXmp = true, .keepExif = true, .keepComment = true},
         {false, false, false, false, false}},
        {"exif", {.keepExif = true}, {true, true, false, false, false}},
        {"xmp", {.keepXmp = true}, {true, false, true, false, false}},
        {"comment", {.keepComment = true}, {true, false, false, true, false}},
        {"resources", {.keepImgRes = true}, {true, false, false, false, true}},
    };
    for (const auto& c : cases) {
        const Loaded l = Load(file, c.job);
        ASSERT_TRUE(l.ok) << c.name << ": " << l.why;
        const TDibImg& img = *l.img;
        EXPECT_EQ(img.Icc.has_value(), c.want.icc) << c.name;
        EXPECT_EQ(img.Exif.has_value(), c.want.exif) << c.name;
        EXPECT_EQ(img.Xmp.has_value(), c.want.xmp) << c.name;
        EXPECT_EQ(img.Comment.has_value(), c.want.comment) << c.name;
        EXPECT_EQ(img.ImgRes.has_value(), c.want.res) << c.name;
        // The kept data lacks its marker's header: Exif loses its six leading bytes, XMP its
        // 29-byte signature and the resources their 14-byte header.
        if (img.Icc) EXPECT_EQ(*img.Icc, icc);
        if (img.Exif) EXPECT_EQ(*img.Exif, tiff);
        if (img.Xmp) EXPECT_EQ(*img.Xmp, Bytes("<x:xmpmeta/>"));
        if (img.Comment) EXPECT_EQ(*img.Comment, Bytes("a comment"));
        if (img.ImgRes) EXPECT_EQ(*img.ImgRes, Bytes("8BIM"));
    }
}

// The picture comes back 1x1 rather than 50x40, yet the ICC chunk is still collected.
TEST(JpegLoad, InfoOnlyReadsHeaderAndMetadata) {
    LoadJob job;
    job.infoOnly = true;
    const Loaded l = Load(jpegwrite::Write({.width = 50, .height = 40, .markers = {jpegwrite::IccChunk(1, 1, {9})}}), job);
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_EQ(l.img->Width(), 1);
    EXPECT_EQ(l.img->Height(), 1);
    ASSERT_TRUE(l.img->Icc);
    EXPECT_EQ(*l.img->Icc, std::vector<uint8_t>{9});
}

}  // namespace
