// What bounds a load, in every format, on photos of a camera's size (6000 x 4000): a size-only job
// reads the header and little more.
//
// The photos are made once with the library's own writers (or by hand where a layout needs it) and
// kept in the test cache between runs; each is made by one process at a time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/img_save.h"
#include "imglib/load_img.h"

using namespace OrbImgUt;

namespace {

constexpr int kW = 6000, kH = 4000;
// A size-only read may ask for this much of a photo of tens of megabytes.
constexpr uint64_t kInfoBytes = 128 * 1024;
// Only catches a hang; a sanitizer build on a busy machine still finishes well inside it.
constexpr auto kHangGuard = std::chrono::minutes(2);

// ---- The photos.

// Smooth light falls with fine grain, so that the compressed formats have real work to do.
const TDibImg& Photo() {
    static const std::unique_ptr<TDibImg> photo = [] {
        auto img = std::make_unique<TDibImg>();
        if (!img->CreateDib(kW, kH, 0, 0)) return img;
        uint32_t seed = 12345;
        for (int y = 0; y < kH; ++y) {
            uint8_t* p = img->TopRow(y);
            for (int x = 0; x < kW; ++x, p += 3) {
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 28) - 8;
                p[0] = uint8_t(std::clamp(255 - x / 25 + grain, 0, 255));
                p[1] = uint8_t(std::clamp(y / 20 + (x ^ y) % 23 + grain, 0, 255));
                p[2] = uint8_t(std::clamp(x / 30 + (y / 50) % 40 + grain, 0, 255));
            }
        }
        return img;
    }();
    return *photo;
}

std::vector<uint8_t> Saved(ImgType type) {
    SaveJob job;
    job.img = &Photo();
    job.rect = {0, 0, kW, kH};
    job.type = type;
    std::vector<uint8_t> out;
    std::string why;
    EXPECT_TRUE(WriterFor(type)(job, out, why)) << why;
    return out;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) { PutLE(out, v, 2); }
void Put32(std::vector<uint8_t>& out, uint32_t v) { PutLE(out, v, 4); }

// An uncompressed little-endian RGB TIFF: one strip of the whole picture (tile 0), or square tiles.
std::vector<uint8_t> HandTiff(int tile) {
    const int side = tile ? tile : 0;
    const uint32_t across = tile ? uint32_t((kW + side - 1) / side) : 1, down = tile ? uint32_t((kH + side - 1) / side) : 1;
    const uint32_t parts = across * down;
    const uint32_t partBytes = tile ? uint32_t(side) * uint32_t(side) * 3 : uint32_t(kW) * kH * 3;
    const uint16_t entries = tile ? 11 : 10;
    const uint32_t ifd = 8, bps = ifd + 2 + entries * 12u + 4, offsets = bps + 6, counts = offsets + 4 * parts;
    const uint32_t data = counts + 4 * parts;
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    Put32(out, ifd);
    Put16(out, entries);
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Put16(out, tag), Put16(out, type), Put32(out, count), Put32(out, value);
    };
    // In tag order. A single strip's offset and length fit in their entries.
    entry(256, 4, 1, kW);
    entry(257, 4, 1, kH);
    entry(258, 3, 3, bps);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    if (!tile) entry(273, 4, 1, data);
    entry(277, 3, 1, 3);
    if (!tile) entry(278, 4, 1, kH), entry(279, 4, 1, partBytes);
    entry(284, 3, 1, 1);
    if (tile) entry(322, 3, 1, uint32_t(side)), entry(323, 3, 1, uint32_t(side));
    if (tile) entry(324, 4, parts, offsets), entry(325, 4, parts, counts);
    Put32(out, 0);
    Put16(out, 8), Put16(out, 8), Put16(out, 8);
    for (uint32_t i = 0; i < parts; ++i) Put32(out, data + i * partBytes);
    for (uint32_t i = 0; i < parts; ++i) Put32(out, partBytes);
    out.reserve(size_t(data) + size_t(parts) * partBytes);
    for (uint32_t part = 0; part < parts; ++part) {
        const int x0 = int(part % across) * side, y0 = int(part / across) * side;
        const int w = tile ? side : kW, h = tile ? side : kH;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                // Tiles reaching past the picture are padded with black.
                const uint8_t* p = x < kW && y < kH ? Photo().TopRow(y) + size_t(x) * 3 : nullptr;
                out.push_back(p ? p[2] : 0), out.push_back(p ? p[1] : 0), out.push_back(p ? p[0] : 0);
            }
    }
    return out;
}

// Raw grey (P5) or bitmap (P4) PNM.
std::vector<uint8_t> HandPnm(bool bitmap) {
    const std::string header = std::string(bitmap ? "P4\n" : "P5\n") + std::to_string(kW) + " " + std::to_string(kH) +
                               (bitmap ? "\n" : "\n255\n");
    std::vector<uint8_t> out(header.begin(), header.end());
    for (int y = 0; y < kH; ++y) {
        const uint8_t* p = Photo().TopRow(y);
        if (!bitmap) {
            for (int x = 0; x < kW; ++x) out.push_back(p[size_t(x) * 3 + 1]);
            continue;
        }
        for (int x = 0; x < kW; x += 8) {
            uint8_t bits = 0;
            for (int b = 0; b < 8 && x + b < kW; ++b)
                if (p[size_t(x + b) * 3 + 1] < 128) bits |= uint8_t(0x80 >> b);
            out.push_back(bits);
        }
    }
    return out;
}

std::vector<uint8_t> Jp2File();

// The code stream inside the JP2 file: the data of its "jp2c" box.
std::vector<uint8_t> BareCodeStream() {
    const std::vector<uint8_t> jp2 = Jp2File();
    size_t at = 0;
    while (at + 8 <= jp2.size()) {
        const uint32_t length = uint32_t(jp2[at]) << 24 | uint32_t(jp2[at + 1]) << 16 | uint32_t(jp2[at + 2]) << 8 | jp2[at + 3];
        if (std::equal(jp2.begin() + long(at) + 4, jp2.begin() + long(at) + 8, "jp2c"))
            return std::vector<uint8_t>(jp2.begin() + long(at) + 8, length ? jp2.begin() + long(at + length) : jp2.end());
        if (length < 8) break;
        at += length;
    }
    ADD_FAILURE() << "no code stream in the JP2 file";
    return {};
}

struct Format {
    const char* name;
    ImgType type;
    const char* file;  // the cached photo, which rows may share
    std::function<std::vector<uint8_t>()> make;
};

const Format kFormats[] = {
    {"jpeg", ImgType::Jpeg, "jpeg", [] { return Saved(ImgType::Jpeg); }},
    {"png", ImgType::Png, "png", [] { return Saved(ImgType::Png); }},
    {"bmp", ImgType::Bmp, "bmp", [] { return Saved(ImgType::Bmp); }},
    {"tiff_strips", ImgType::Tiff, "tiff_strips", [] { return Saved(ImgType::Tiff); }},
    {"tiff_one_strip", ImgType::Tiff, "tiff_one_strip", [] { return HandTiff(0); }},
    {"tiff_tiles", ImgType::Tiff, "tiff_tiles", [] { return HandTiff(512); }},
    {"dng", ImgType::Dng, "dng", [] { return Saved(ImgType::Dng); }},
    {"psd", ImgType::Psd, "psd", [] { return Saved(ImgType::Psd); }},
    {"jp2", ImgType::Jp2, "jp2", [] { return Saved(ImgType::Jp2); }},
    {"j2k", ImgType::Jp2, "j2k", BareCodeStream},
    {"jpc", ImgType::Jpc, "j2k", BareCodeStream},
    {"ppm", ImgType::Ppm, "ppm", [] { return Saved(ImgType::Ppm); }},
    {"pgm", ImgType::Ppm, "pgm", [] { return HandPnm(false); }},
    {"pbm", ImgType::Ppm, "pbm", [] { return HandPnm(true); }},
    {"sun", ImgType::Ras, "sun", [] { return Saved(ImgType::Ras); }},
    {"tga", ImgType::Tga, "tga", [] { return Saved(ImgType::Tga); }},
};

const Format& FormatNamed(const std::string& name) {
    return *std::find_if(std::begin(kFormats), std::end(kFormats), [&](const Format& f) { return f.name == name; });
}

// The cached photo of a format, made first when it is not there yet.
QString PhotoFile(const Format& f) {
    const QString dir = QStringLiteral(TAVROSS_TEST_CACHE "/photos-6000x4000-1");
    QDir().mkpath(dir);
    const QString path = dir + "/" + f.file;
    // One process makes it while the others wait, then find it there.
    const int lock = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0) flock(lock, LOCK_EX);
    if (!QFileInfo::exists(path)) {
        const std::vector<uint8_t> bytes = f.make();
        QFile out(path + ".part");
        if (!bytes.empty() && out.open(QIODevice::WriteOnly) &&
            out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size())) {
            out.close();
            QFile::rename(out.fileName(), path);
        }
    }
    if (lock >= 0) ::close(lock);
    return path;
}

std::vector<uint8_t> Jp2File() {
    QFile f(PhotoFile(FormatNamed("jp2")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    return std::vector<uint8_t>(all.begin(), all.end());
}

// Runs a load on a thread of its own and waits for it; a load that never returns ends the test
// program, as nothing else could end that thread.
void RunGuarded(const std::function<void()>& load) {
    auto done = std::async(std::launch::async, load);
    if (done.wait_for(kHangGuard) == std::future_status::ready) return done.get();
    std::fprintf(stderr, "a load did not return: the test program ends here\n");
    std::_Exit(1);
}

struct Outcome {
    bool ok = false;
    std::string why;
    uint64_t asked = 0;
    std::unique_ptr<TDibImg> img = std::make_unique<TDibImg>();
};

Outcome LoadFile(const Format& f, LoadJob job, const std::function<void(ByteReader&)>& prepare = {}) {
    Outcome out;
    RunGuarded([&] {
        ByteReader in;
        if (!in.OpenFile(PhotoFile(f), out.why)) return;
        job.type = f.type;
        if (prepare) prepare(in);
        out.ok = LoadFrom(in, job, *out.img, out.why);
        out.asked = in.Asked();
    });
    return out;
}

class EveryFormat : public ::testing::TestWithParam<Format> {};

std::string FormatName(const ::testing::TestParamInfo<Format>& i) { return i.param.name; }

// ---- Size-only reads.

TEST_P(EveryFormat, SizeOnlyReadsTheHeaderAndNoPixels) {
    const Format& f = GetParam();
    const uint64_t fileBytes = uint64_t(QFileInfo(PhotoFile(f)).size());
    ASSERT_GT(fileBytes, 20 * kInfoBytes) << "the photo is too small to show a bound";
    LoadJob job;
    job.infoOnly = true;
    const Outcome o = LoadFile(f, job);
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_EQ(o.img->FileWidth, kW);
    EXPECT_EQ(o.img->FileHeight, kH);
    EXPECT_EQ(o.img->Width(), 1);
    EXPECT_EQ(o.img->Height(), 1);
    EXPECT_LE(o.asked, kInfoBytes) << "of " << fileBytes << " bytes";
    RecordProperty("asked", std::to_string(o.asked));
}

INSTANTIATE_TEST_SUITE_P(Photos, EveryFormat, ::testing::ValuesIn(kFormats), FormatName);

}  // namespace
