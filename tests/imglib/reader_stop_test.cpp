// Every format's reader, stopped at each of its reads in turn (in its header, in a long comment or
// metadata block, in its pixels): the load ends, failed as stopped, and asks for little after the
// stop. A reader that went on reading after its stop ends the test program from the read watch,
// with the count, instead of spinning. And a size-only read asks for a bounded share of a file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/byte_reader.h"
#include "imglib/child_load.h"
#include "imglib/image_limits.h"
#include "imglib/img_save.h"
#include "imglib/load_img.h"
#include "tests/imglib/reader_test_util.h"
#include "tools/lib/grainy_photo.h"

using namespace OrbImgUt;
using readertest::Bytes;
using readertest::Children;
using readertest::kHangGuard;
using readertest::RunGuarded;

namespace {

// A stopped reader reads nothing more, so a loader gives up within a few reads of the header
// fields it was reading; far past that it is reading on for ever.
constexpr uint64_t kReadsAfterStop = 64;

constexpr int kW = 120, kH = 80;

const TDibImg& Picture() {
    static const std::unique_ptr<TDibImg> pic = grainy::Photo(kW, kH);
    return *pic;
}

std::vector<uint8_t> Written(ImgType type, const TDibImg* meta = nullptr) {
    SaveJob job;
    job.img = &Picture();
    job.rect = {0, 0, kW, kH};
    job.type = type;
    job.meta = meta;
    std::vector<uint8_t> out;
    std::string why;
    EXPECT_TRUE(WriterFor(type)(job, out, why)) << why;
    return out;
}

// ---- Files that give a stop somewhere to land: long headers, comments and metadata blocks.

// A raw PPM whose header holds a comment of many blocks and one that ends with a carriage return.
std::vector<uint8_t> PpmWithComment() {
    Bytes b;
    b.Str("P6\n# ").Fill(200000, 'c').Str("\n#\r").Str(std::to_string(kW) + " " + std::to_string(kH) + "\n255\n");
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = Picture().TopRow(y) + x * 3;
            b.U8(p[2]).U8(p[1]).U8(p[0]);
        }
    return b;
}

// A plain PNM (P1 bitmap, P3 colour) with a comment before every row of numbers.
std::vector<uint8_t> PlainPnm(bool bitmap) {
    Bytes b;
    b.Str(bitmap ? "P1\n" : "P3\n").Str(std::to_string(kW) + " " + std::to_string(kH) + (bitmap ? "\n" : "\n255\n"));
    for (int y = 0; y < kH; ++y) {
        b.Str("# row " + std::to_string(y) + "\n");
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = Picture().TopRow(y) + x * 3;
            if (bitmap) b.Str(p[1] < 128 ? "1" : "0");
            else b.Str(std::to_string(p[2]) + " " + std::to_string(p[1]) + " " + std::to_string(p[0]) + " ");
        }
        b.Str("\n");
    }
    return b;
}

// An 8-bit BMP with a full colour table.
std::vector<uint8_t> Bmp8() {
    const uint32_t rowBytes = (kW + 3) / 4 * 4, tableAt = 14 + 40, pixelsAt = tableAt + 256 * 4;
    Bytes b;
    b.Str("BM").U32LE(pixelsAt + rowBytes * kH).U32LE(0).U32LE(pixelsAt);
    b.U32LE(40).U32LE(kW).U32LE(kH).U16LE(1).U16LE(8).U32LE(0).U32LE(0).U32LE(2835).U32LE(2835).U32LE(0).U32LE(0);
    for (int i = 0; i < 256; ++i) b.U8(i).U8(255 - i).U8(i / 2).U8(0);
    for (int y = 0; y < kH; ++y) b.Raw(std::vector<uint8_t>(rowBytes, uint8_t(y * 3)));
    return b;
}

// A JPEG with long APP1 (EXIF) and APP2 (ICC, two chunks) segments before its frame.
std::vector<uint8_t> JpegWithSegments() {
    const std::vector<uint8_t> plain = Written(ImgType::Jpeg);
    Bytes b;
    b.Raw({plain.begin(), plain.begin() + 2});
    const auto segment = [&](unsigned marker, const std::string& sig, size_t fill) {
        b.U8(0xFF).U8(marker).U16BE(unsigned(2 + sig.size() + fill)).Str(sig).Fill(fill, 0x5A);
    };
    segment(0xE1, std::string("Exif\0\0", 6), 60000);
    segment(0xE2, std::string("ICC_PROFILE\0\x01\x02", 14), 60000);
    segment(0xE2, std::string("ICC_PROFILE\0\x02\x02", 14), 60000);
    b.Raw({plain.begin() + 2, plain.end()});
    return b;
}

// A PNG with a long text chunk between its header and its pixels.
std::vector<uint8_t> PngWithText() {
    const std::vector<uint8_t> plain = Written(ImgType::Png);
    constexpr size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
    std::vector<uint8_t> chunk = {'t', 'E', 'X', 't'};
    const std::string text = std::string("Comment") + '\0' + std::string(100000, 'x');
    chunk.insert(chunk.end(), text.begin(), text.end());
    Bytes b;
    b.Raw({plain.begin(), plain.begin() + kAfterHeader});
    b.U32BE(uint32_t(text.size())).Raw(chunk).U32BE(uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
    b.Raw({plain.begin() + kAfterHeader, plain.end()});
    return b;
}

// A PSD whose image resources hold a long ICC profile.
std::vector<uint8_t> PsdWithProfile() {
    TDibImg meta;
    const std::vector<uint8_t> profile(80000, 0x3C);
    SetDibBlock(meta.Icc, profile.data(), profile.size());
    return Written(ImgType::Psd, &meta);
}

// A run-length encoded 8-bit Sun raster with a colour map: runs of the row's value, and single bytes.
std::vector<uint8_t> SunEncoded() {
    Bytes b;
    b.U32BE(0x59A66A95).U32BE(kW).U32BE(kH).U32BE(8).U32BE(0).U32BE(2).U32BE(1).U32BE(768);
    for (int plane = 0; plane < 3; ++plane)
        for (int i = 0; i < 256; ++i) b.U8(uint8_t(i * (plane + 1)));
    for (int y = 0; y < kH; ++y) {
        b.U8(0x80).U8(kW / 2 - 1).U8(uint8_t(y));
        for (int x = kW / 2; x < kW; ++x) b.U8(uint8_t(x));
    }
    return b;
}

// A run-length encoded, colour-mapped TGA with an identification field.
std::vector<uint8_t> TgaMappedRle() {
    Bytes b;
    b.U8(10).U8(1).U8(9).U16LE(0).U16LE(256).U8(24).U16LE(0).U16LE(0).U16LE(kW).U16LE(kH).U8(8).U8(0x20);
    b.Str("identifier");
    for (int i = 0; i < 256; ++i) b.U8(uint8_t(i)).U8(uint8_t(255 - i)).U8(uint8_t(i / 3));
    for (int y = 0; y < kH; ++y) {
        b.U8(0x80 | (kW / 2 - 1)).U8(uint8_t(y));  // a run over half the row
        b.U8(kW / 2 - 1);                          // then the other half pixel by pixel
        for (int x = 0; x < kW / 2; ++x) b.U8(uint8_t(x * 2));
    }
    return b;
}

// Past two of the byte reader's parts, and within what a TIFF directory may read.
constexpr uint32_t kBigTag = uint32_t(2 * ByteReader::kReadPart + ByteReader::kReadPart / 2);

using Maker = std::vector<uint8_t> (*)();

struct Fixture {
    const char* name;
    ImgType type;
    Maker make;
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

// Every type of the loader table, and the layouts its reader walks differently.
const Fixture kFixtures[] = {
    {"ppm_comment", ImgType::Ppm, PpmWithComment},
    {"ppm_plain", ImgType::Ppm, [] { return PlainPnm(false); }},
    {"pbm_plain", ImgType::Ppm, [] { return PlainPnm(true); }},
    {"ras_pnm", ImgType::Ras, PpmWithComment},
    {"bmp24", ImgType::Bmp, [] { return Written(ImgType::Bmp); }},
    {"bmp8", ImgType::Bmp, Bmp8},
    {"jpeg_segments", ImgType::Jpeg, JpegWithSegments},
    {"png_text", ImgType::Png, PngWithText},
    {"tiff_strips", ImgType::Tiff, [] { return Written(ImgType::Tiff); }},
    {"tiff_one_strip", ImgType::Tiff, [] { return readertest::HandTiff(Picture(), 0); }},
    {"tiff_tiles", ImgType::Tiff, [] { return readertest::HandTiff(Picture(), 32); }},
    {"dng", ImgType::Dng, [] { return Written(ImgType::Dng); }},
    // A first directory with a tag's value that libtiff reads in blocks of megabytes.
    {"tiff_big_tag", ImgType::Tiff, [] { return readertest::HandTiff(Picture(), 0, {kBigTag}); }},
    {"dng_big_tag", ImgType::Dng, [] { return readertest::HandTiff(Picture(), 0, {kBigTag}, true); }},
    {"psd_profile", ImgType::Psd, PsdWithProfile},
    {"sun", ImgType::Ras, [] { return Written(ImgType::Ras); }},
    {"sun_encoded", ImgType::Ras, SunEncoded},
    {"tga", ImgType::Tga, [] { return Written(ImgType::Tga); }},
    {"tga_mapped_rle", ImgType::Tga, TgaMappedRle},
    {"jp2", ImgType::Jp2, [] { return Written(ImgType::Jp2); }},
    {"jpc", ImgType::Jpc, [] { return Written(ImgType::Jpc); }},
};

enum class Source { Memory, File };

struct Outcome {
    bool ok = false;
    std::string why;
    bool pixels = false;
    int32_t fileWidth = 0;
    uint64_t reads = 0;
    uint64_t readsAfterStop = 0;
    bool stopped = false;
};

constexpr uint64_t kNever = UINT64_MAX;

// One load with its stop set by the read watch once `stopAt` reads have been made (0: before the
// first read; kNever: no stop), with every metadata path switched on.
Outcome LoadWithStop(const char* name, const std::vector<uint8_t>& bytes, const QString& file, ImgType type, bool infoOnly,
                 uint64_t stopAt) {
    Outcome r;
    RunGuarded([&] {
        std::atomic<bool> stop{stopAt == 0};
        ByteReader in(bytes);
        if (!file.isEmpty() && !in.OpenFile(file, r.why)) return;
        in.WatchReads([&](uint64_t) {
            ++r.reads;
            if (stop) {
                if (++r.readsAfterStop <= kReadsAfterStop) return;
                std::fprintf(stderr, "%s: the reader stopped at read %llu still reads %llu reads later\n", name,
                             (unsigned long long)stopAt, (unsigned long long)r.readsAfterStop);
                std::abort();
            }
            if (r.reads == stopAt) stop = true;
        });
        LoadJob job;
        job.type = type;
        job.stop = &stop;
        job.infoOnly = infoOnly;
        job.keepImgRes = job.keepXmp = job.keepExif = job.keepComment = true;
        TDibImg img;
        r.ok = LoadFrom(in, job, img, r.why);
        r.pixels = img.HasPixels();
        r.fileWidth = img.FileWidth;
        r.stopped = stop;
    });
    return r;
}

class StoppedReader : public ::testing::TestWithParam<Fixture> {};

TEST_P(StoppedReader, EndsAsStoppedAtEachOfItsReads) {
    const Fixture& f = GetParam();
    const std::vector<uint8_t> bytes = f.make();
    QTemporaryDir dir;
    const QString path = dir.path() + "/picture";
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    out.close();

    for (const Source source : {Source::Memory, Source::File})
        for (const bool infoOnly : {false, true}) {
            const QString file = source == Source::File ? path : QString();
            SCOPED_TRACE(std::string(source == Source::File ? "from a file" : "from memory") +
                         (infoOnly ? ", size only" : ", whole picture"));
            const Outcome whole = LoadWithStop(f.name, bytes, file, f.type, infoOnly, kNever);
            ASSERT_TRUE(whole.ok) << "the fixture does not load: " << whole.why;
            EXPECT_EQ(whole.fileWidth, kW);
            // Every read of the header, then reads spread over the rest: readers that take a byte at a
            // time make thousands.
            const uint64_t step = std::max<uint64_t>(1, whole.reads / 150);
            for (uint64_t at = 0; at <= whole.reads; at += at < 64 ? 1 : step) {
                const Outcome r = LoadWithStop(f.name, bytes, file, f.type, infoOnly, at);
                SCOPED_TRACE("stopped at read " + std::to_string(at) + " of " + std::to_string(whole.reads));
                // A stop at the last read still comes before the load has returned.
                ASSERT_TRUE(r.stopped);
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.why, kLoadStopped);
                EXPECT_FALSE(r.pixels);
                EXPECT_LE(r.reads, at + kReadsAfterStop);
            }
        }
    // A JPEG-2000 load that may be stopped decodes in a child, which a stop kills.
    ASSERT_TRUE(WaitForKilledLoads(kHangGuard));
    EXPECT_EQ(Children(), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, StoppedReader, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& i) { return std::string(i.param.name); });

// ---- Size-only reads.

QString WriteFile(const QTemporaryDir& dir, const char* name, const std::vector<uint8_t>& bytes) {
    const QString path = dir.path() + "/" + name;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        ADD_FAILURE() << "cannot write " << name;
    return path;
}

struct SizeRead {
    bool ok = false;
    int64_t w = 0, h = 0;
    std::string why;
};

// The size as the show reads it for the page ahead.
SizeRead ReadSize(const QString& path, ImgType type) {
    PreparedLoad load;
    load.type = type;
    load.job.path = path;
    load.job.type = type;
    SizeRead s;
    RunGuarded([&] { s.ok = load.ReadSize(s.w, s.h, s.why); });
    return s;
}

constexpr char kHeaderTooLong[] = "image header too long to read its size";

// A PNM header is as long as its comments: within the bound the size comes, past it a reason.
TEST(SizeOnlyRead, APnmCommentPastTheBoundIsRefused) {
    struct Case {
        const char* name;
        uint64_t comment;
        bool sized;
    };
    const Case cases[] = {
        {"just within", kMaxHeaderBytes - 64 * 1024, true},
        {"one byte past", kMaxHeaderBytes, false},
        {"far past", kMaxHeaderBytes + 4 * 1024 * 1024, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b;
        b.Str("P6\n#").Fill(size_t(c.comment), 'c').Str("\n7 5\n255\n").Fill(7 * 5 * 3, 9);
        const SizeRead s = ReadSize(WriteFile(dir, "long.ppm", b), ImgType::Ppm);
        EXPECT_EQ(s.ok, c.sized) << s.why;
        if (c.sized) {
            EXPECT_EQ(s.w, 7);
            EXPECT_EQ(s.h, 5);
        } else {
            EXPECT_EQ(s.why, kHeaderTooLong);
        }
    }
}

// A JPEG with many megabytes of APP segments before its frame, as some cameras write.
std::vector<uint8_t> JpegWithAppBytes(uint64_t appBytes) {
    const std::vector<uint8_t> plain = Written(ImgType::Jpeg);
    Bytes b;
    b.Raw({plain.begin(), plain.begin() + 2});
    constexpr unsigned kSegment = 65533;
    for (uint64_t put = 0; put < appBytes; put += kSegment)
        b.U8(0xFF).U8(0xE1).U16BE(kSegment + 2).Str(std::string("Exif\0\0", 6)).Fill(kSegment - 6, 0x11);
    b.Raw({plain.begin() + 2, plain.end()});
    return b;
}

TEST(SizeOnlyRead, AJpegWithLargeSegmentsGivesItsSize) {
    QTemporaryDir dir;
    // Within the bound even when every segment is read for its metadata; past it only when they are.
    for (const uint64_t appBytes : {kMaxHeaderBytes * 3 / 4, kMaxHeaderBytes * 5 / 4}) {
        SCOPED_TRACE(std::to_string(appBytes) + " bytes of segments");
        const std::vector<uint8_t> bytes = JpegWithAppBytes(appBytes);
        const SizeRead s = ReadSize(WriteFile(dir, "segments.jpg", bytes), ImgType::Jpeg);
        ASSERT_TRUE(s.ok) << s.why;
        EXPECT_EQ(s.w, kW);
        EXPECT_EQ(s.h, kH);

        ByteReader in(bytes);
        LoadJob job;
        job.type = ImgType::Jpeg;
        job.infoOnly = true;
        job.keepExif = true;
        TDibImg img;
        std::string why;
        const bool ok = LoadFrom(in, job, img, why);
        if (appBytes < kMaxHeaderBytes) {
            EXPECT_TRUE(ok) << why;
            EXPECT_EQ(img.FileWidth, kW);
            EXPECT_TRUE(img.Exif);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(why, kHeaderTooLong);
        }
    }
}

// A TIFF whose directory comes after its pixels is reached by a seek, which the bound does not count.
TEST(SizeOnlyRead, ATiffDirectoryPastTheBoundIsReachedBySeeking) {
    constexpr uint32_t w = 3000, h = 2500, pixelBytes = w * h * 3;
    static_assert(pixelBytes > kMaxHeaderBytes);
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    const uint32_t ifd = 8 + pixelBytes;
    PutLE(out, ifd, 4);
    out.resize(ifd, 0x40);
    const uint32_t bps = ifd + 2 + 9 * 12 + 4;
    PutLE(out, 9, 2);
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        PutLE(out, tag, 2), PutLE(out, type, 2), PutLE(out, count, 4), PutLE(out, value, 4);
    };
    entry(256, 4, 1, w);
    entry(257, 4, 1, h);
    entry(258, 3, 3, bps);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, 8);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, h);
    entry(279, 4, 1, pixelBytes);
    PutLE(out, 0, 4);
    PutLE(out, 8, 2), PutLE(out, 8, 2), PutLE(out, 8, 2);
    QTemporaryDir dir;
    const SizeRead s = ReadSize(WriteFile(dir, "late.tif", out), ImgType::Tiff);
    ASSERT_TRUE(s.ok) << s.why;
    EXPECT_EQ(s.w, w);
    EXPECT_EQ(s.h, h);
}

}  // namespace
