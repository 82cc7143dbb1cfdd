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
