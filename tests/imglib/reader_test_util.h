#pragma once
// What the format reader tests share: a loader run on bytes built in the test, a byte builder for
// hand-made files, a test picture and a whole-picture comparison, a guard against a load that never
// returns and the list of this process's children.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/img_save.h"
#include "imglib/load_img.h"

namespace readertest {

struct Loaded {
    bool ok = false;
    std::string why;
    std::unique_ptr<OrbImgUt::TDibImg> img = std::make_unique<OrbImgUt::TDibImg>();
};

inline Loaded Load(OrbImgUt::LoaderFn load, const std::vector<uint8_t>& bytes, OrbImgUt::LoadJob job = {}) {
    Loaded out;
    OrbImgUt::ByteReader in(bytes);
    out.ok = load(in, job, *out.img, out.why);
    return out;
}

inline OrbImgUt::LoadJob Box(int32_t w, int32_t h) {
    OrbImgUt::LoadJob job;
    job.maxW = w;
    job.maxH = h;
    return job;
}

// Builds a file byte by byte.
class Bytes {
public:
    Bytes& U8(unsigned v) { return Put(v, 1, false); }
    Bytes& U16LE(unsigned v) { return Put(v, 2, false); }
    Bytes& U32LE(uint32_t v) { return Put(v, 4, false); }
    Bytes& U16BE(unsigned v) { return Put(v, 2, true); }
    Bytes& U32BE(uint32_t v) { return Put(v, 4, true); }
    Bytes& Str(std::string_view s) {
        m_v.insert(m_v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Raw(const std::vector<uint8_t>& b) {
        m_v.insert(m_v.end(), b.begin(), b.end());
        return *this;
    }
    Bytes& Fill(size_t n, uint8_t b = 0) {
        m_v.insert(m_v.end(), n, b);
        return *this;
    }
    size_t Size() const { return m_v.size(); }
    // Overwrites 4 bytes at an offset, for fields known only at the end.
    void SetU32LE(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) m_v[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    const std::vector<uint8_t>& Get() const { return m_v; }
    operator std::vector<uint8_t>() const { return m_v; }

private:
    Bytes& Put(uint32_t v, int n, bool big) {
        for (int i = 0; i < n; ++i) m_v.push_back(uint8_t(v >> (8 * (big ? n - 1 - i : i))));
        return *this;
    }
    std::vector<uint8_t> m_v;
};

using Rgb3 = std::array<uint8_t, 3>;

// The test picture: neighbouring pixels differ in every channel, so a shifted, mirrored or flipped
// row shows.
inline Rgb3 Pattern(int x, int y) {
    return {uint8_t(x * 37 + y * 11 + 5), uint8_t(x * 5 + y * 29 + 40), uint8_t(250 - x * 13 - y * 7)};
}
inline uint8_t GreyPattern(int x, int y) { return uint8_t(x * 23 + y * 41 + 3); }
inline Rgb3 Grey(uint8_t v) { return {v, v, v}; }

// Red, green, blue of pixel (x, y) counted from the top.
inline Rgb3 PixelRgb(const OrbImgUt::TDibImg& img, int x, int y) {
    const uint8_t* p = img.TopRow(y) + x * 3;
    return {p[2], p[1], p[0]};
}
// Alpha of pixel (x, y) counted from the top.
inline uint8_t PixelAlpha(const OrbImgUt::TDibImg& img, int x, int y) {
    return img.Alpha[size_t(img.Height() - 1 - y) * size_t(img.Width()) + size_t(x)];
}

// Expects a w x h picture whose pixel (x, y) is want(x, y), every channel within tolerance; reports
// the first pixel that differs.
inline void ExpectPicture(const OrbImgUt::TDibImg& img, int w, int h, const std::function<Rgb3(int, int)>& want,
                          int tolerance = 0) {
    ASSERT_EQ(img.Width(), w);
    ASSERT_EQ(img.Height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb3 got = PixelRgb(img, x, y), exp = want(x, y);
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(std::abs(got[size_t(c)] - exp[size_t(c)]), tolerance)
                    << "pixel " << x << "," << y << " channel " << c << ": " << int(got[size_t(c)]) << " not "
                    << int(exp[size_t(c)]);
        }
}

// Expects two loaded pictures to be the same, pixels and alpha.
inline void ExpectSame(const OrbImgUt::TDibImg& a, const OrbImgUt::TDibImg& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    EXPECT_EQ(a.HasAlpha(), b.HasAlpha());
    for (int y = 0; y < a.Height(); ++y)
        ASSERT_EQ(0, std::memcmp(a.TopRow(y), b.TopRow(y), size_t(a.Width()) * 3)) << "row " << y;
    EXPECT_EQ(a.Alpha, b.Alpha);
}

// A file a loader must refuse, and the reason it must give (null: any reason, as a library words it).
struct Refusal {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why = nullptr;
};

inline void ExpectRefusals(OrbImgUt::LoaderFn load, const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        const Loaded l = Load(load, c.bytes);
        EXPECT_FALSE(l.ok) << c.name;
        if (c.why) EXPECT_EQ(l.why, c.why) << c.name;
        else EXPECT_FALSE(l.why.empty()) << c.name;
    }
}

// A file in memory that a library writes into through its callbacks.
struct MemoryFile {
    std::vector<uint8_t> data;
    uint64_t pos = 0;

    size_t Read(void* buf, size_t n) {
        const size_t got = pos < data.size() ? std::min<size_t>(n, data.size() - size_t(pos)) : 0;
        if (got) std::memcpy(buf, data.data() + pos, got);
        pos += got;
        return got;
    }
    void Write(const void* buf, size_t n) {
        if (pos + n > data.size()) data.resize(size_t(pos) + n);
        std::memcpy(data.data() + pos, buf, n);
        pos += n;
    }
    void Seek(uint64_t to) {
        pos = to;
        if (pos > data.size()) data.resize(size_t(pos));
    }
};

inline std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t n) {
    v.resize(std::min(n, v.size()));
    return v;
}

// Only catches a hang; a sanitizer build on a busy machine still finishes well inside it.
constexpr auto kHangGuard = std::chrono::minutes(2);

// Runs a load on a thread of its own and waits for it; a load that never returns ends the test
// program, as nothing else could end that thread.
inline void RunGuarded(const std::function<void()>& load) {
    auto done = std::async(std::launch::async, load);
    if (done.wait_for(kHangGuard) == std::future_status::ready) return done.get();
    std::fprintf(stderr, "a load did not return: the test program ends here\n");
    std::_Exit(1);
}

// An uncompressed little-endian RGB TIFF: one strip of the whole picture (tile 0), or square tiles. Its
// first directory also holds a tag that no reader knows for each of unknownTags, with that many bytes of
// value laid out before the pixels; with dng, the DNG version tag as a camera's file has it.
inline std::vector<uint8_t> HandTiff(const OrbImgUt::TDibImg& pic, int tile, const std::vector<uint32_t>& unknownTags = {},
                                     bool dng = false) {
    using OrbImgUt::PutLE;
    const auto Put16 = [](std::vector<uint8_t>& out, uint32_t v) { PutLE(out, v, 2); };
    const auto Put32 = [](std::vector<uint8_t>& out, uint32_t v) { PutLE(out, v, 4); };
    const int w = pic.Width(), h = pic.Height(), side = tile;
    const uint32_t across = tile ? uint32_t((w + side - 1) / side) : 1, down = tile ? uint32_t((h + side - 1) / side) : 1;
    const uint32_t parts = across * down;
    const uint32_t partBytes = tile ? uint32_t(side) * uint32_t(side) * 3 : uint32_t(w) * uint32_t(h) * 3;
    const uint16_t entries = uint16_t((tile ? 11 : 10) + (dng ? 1 : 0) + unknownTags.size());
    const uint32_t ifd = 8, bps = ifd + 2 + entries * 12u + 4, offsets = bps + 6, counts = offsets + 4 * parts;
    uint32_t data = counts + 4 * parts;
    for (const uint32_t bytes : unknownTags) data += bytes;
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    Put32(out, ifd);
    Put16(out, entries);
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Put16(out, tag), Put16(out, type), Put32(out, count), Put32(out, value);
    };
    // In tag order. A single strip's offset and length fit in their entries.
    entry(256, 4, 1, uint32_t(w));
    entry(257, 4, 1, uint32_t(h));
    entry(258, 3, 3, bps);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    if (!tile) entry(273, 4, 1, data);
    entry(277, 3, 1, 3);
    if (!tile) entry(278, 4, 1, uint32_t(h)), entry(279, 4, 1, partBytes);
    entry(284, 3, 1, 1);
    if (tile) entry(322, 3, 1, uint32_t(side)), entry(323, 3, 1, uint32_t(side));
    if (tile) entry(324, 4, parts, offsets), entry(325, 4, parts, counts);
    if (dng) entry(50706, 1, 4, 0x00000401);  // version 1.4.0.0
    uint32_t unknownAt = counts + 4 * parts;
    for (size_t i = 0; i < unknownTags.size(); ++i) {
        entry(uint16_t(65000 + i), 7, unknownTags[i], unknownAt);
        unknownAt += unknownTags[i];
    }
    Put32(out, 0);
    Put16(out, 8), Put16(out, 8), Put16(out, 8);
    for (uint32_t i = 0; i < parts; ++i) Put32(out, data + i * partBytes);
    for (uint32_t i = 0; i < parts; ++i) Put32(out, partBytes);
    out.reserve(size_t(data) + size_t(parts) * partBytes);
    out.resize(data, 0x5A);
    for (uint32_t part = 0; part < parts; ++part) {
        const int x0 = int(part % across) * side, y0 = int(part / across) * side;
        const int pw = tile ? side : w, ph = tile ? side : h;
        for (int y = y0; y < y0 + ph; ++y)
            for (int x = x0; x < x0 + pw; ++x) {
                // Tiles reaching past the picture are padded with black.
                const uint8_t* p = x < w && y < h ? pic.TopRow(y) + size_t(x) * 3 : nullptr;
                out.push_back(p ? p[2] : 0), out.push_back(p ? p[1] : 0), out.push_back(p ? p[0] : 0);
            }
    }
    return out;
}

// The processes this one has started and not yet waited for.
inline std::vector<int> Children() {
    std::vector<int> out;
    for (const QFileInfo& task : QDir("/proc/self/task").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(task.filePath() + "/children");
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& pid : f.readAll().simplified().split(' '))
            if (!pid.isEmpty()) out.push_back(pid.toInt());
    }
    return out;
}

}  // namespace readertest
