// The byte reader under every parser: what it hands out past the end or once stopped, and how it
// counts what a loader asked for.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "imglib/byte_reader.h"
#include "imglib/worker_pool.h"

using OrbImgUt::ByteReader;

namespace {

// Both sources must behave alike: memory, and a file with the same bytes.
struct Source {
    const char* name;
    bool file;
};

class ByteReaderSources : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        for (int i = 0; i < 10; ++i) bytes.push_back(uint8_t(i + 1));
        if (!GetParam().file) {
            in = ByteReader(bytes);
            return;
        }
        QFile f(dir.path() + "/ten");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        f.close();
        std::string why;
        ASSERT_TRUE(in.OpenFile(f.fileName(), why)) << why;
    }
    QTemporaryDir dir;
    std::vector<uint8_t> bytes;
    ByteReader in;
};

TEST_P(ByteReaderSources, CountsWhatWasAskedForDeliveredOrNot) {
    std::vector<uint64_t> seen;
    in.WatchReads([&](uint64_t asked) { seen.push_back(asked); });
    uint8_t four[4];
    EXPECT_EQ(in.Read(four, 4), 4u);
    EXPECT_EQ(in.U8(), 5);
    EXPECT_EQ(in.U16BE(), 0x0607);
    in.Seek(8);
    uint8_t past[6] = {9, 9, 9, 9, 9, 9};
    // Two bytes are left: the rest comes back as zeros, and all six count as asked.
    EXPECT_EQ(in.Read(past, 6), 2u);
    EXPECT_EQ(std::vector<uint8_t>(past, past + 6), (std::vector<uint8_t>{9, 10, 0, 0, 0, 0}));
    EXPECT_TRUE(in.Short());
    EXPECT_EQ(in.Asked(), 4u + 1 + 2 + 6);
    EXPECT_EQ(seen, (std::vector<uint64_t>{4, 5, 7, 13}));
}

TEST_P(ByteReaderSources, StoppedReadsGiveZerosAndStillCount) {
    std::atomic<bool> stop{false};
    in.StopWhen(&stop);
    EXPECT_TRUE(in.Stoppable());
    EXPECT_EQ(in.U8(), 1);
    stop = true;
    EXPECT_TRUE(in.Stopped());
    uint8_t three[3] = {7, 7, 7};
    EXPECT_EQ(in.Read(three, 3), 0u);
    EXPECT_EQ(std::vector<uint8_t>(three, three + 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(in.U8(), 0);
    EXPECT_EQ(in.Tell(), 1u);
    EXPECT_TRUE(in.Short());
    EXPECT_EQ(in.Asked(), 1u + 3 + 1);
}

// Whatever a loop over the input looks at, a stopped reader is at its end: no loop waits for more.
TEST_P(ByteReaderSources, AStoppedReaderIsAtItsEnd) {
    std::atomic<bool> stop{false};
    in.StopWhen(&stop);
    in.Seek(3);
    EXPECT_FALSE(in.AtEnd());
    EXPECT_EQ(in.Left(), 7u);
    EXPECT_FALSE(in.Short());
    stop = true;
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(in.Left(), 0u);
    EXPECT_TRUE(in.Short());
    EXPECT_EQ(in.Size(), 10u);
    EXPECT_FALSE(in.Seek(0));
    EXPECT_FALSE(in.Skip(1));
    EXPECT_EQ(in.U32BE(), 0u);
    uint8_t block[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(in.ReadUpTo(block, sizeof block), 0u);
    EXPECT_EQ(in.Read(block, sizeof block), 0u);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8), std::vector<uint8_t>(8, 0));
    EXPECT_FALSE(in.PastLimit());
}

// Reads up to a limit of bytes asked: within it the source reads as ever, seeks cost nothing, and a
// read that passes it ends the reader as its end would.
TEST_P(ByteReaderSources, ReadsEndAtTheirLimit) {
    struct Case {
        const char* name;
        uint64_t limit;
        std::function<void(ByteReader&)> reads;
        std::vector<uint8_t> got;  // what the reads delivered, in order
        bool pastLimit;
    };
    std::vector<uint8_t> got;
    const auto read = [&](ByteReader& r, size_t n) {
        std::vector<uint8_t> b(n, 0xEE);
        b.resize(r.Read(b.data(), n));
        got.insert(got.end(), b.begin(), b.end());
    };
    const auto upTo = [&](ByteReader& r, size_t n) {
        std::vector<uint8_t> b(n, 0xEE);
        b.resize(r.ReadUpTo(b.data(), n));
        got.insert(got.end(), b.begin(), b.end());
    };
    const std::vector<Case> cases = {
        {"exactly the limit", 4, [&](ByteReader& r) { read(r, 4); }, {1, 2, 3, 4}, false},
        {"one byte past it", 4, [&](ByteReader& r) { read(r, 4), read(r, 1); }, {1, 2, 3, 4}, true},
        {"a read across it gets what lies within", 6, [&](ByteReader& r) { read(r, 8); }, {1, 2, 3, 4, 5, 6}, true},
        {"block reads stop at it, then end", 6, [&](ByteReader& r) { upTo(r, 4), upTo(r, 4), upTo(r, 4); },
         {1, 2, 3, 4, 5, 6}, true},
        {"a seek is free", 2, [&](ByteReader& r) { r.Seek(8), read(r, 2); }, {9, 10}, false},
        {"past the source, not the limit", 20, [&](ByteReader& r) { read(r, 12); }, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        got.clear();
        ByteReader limited = GetParam().file ? ByteReader() : ByteReader(bytes);
        if (GetParam().file) {
            std::string why;
            ASSERT_TRUE(limited.OpenFile(dir.path() + "/ten", why)) << why;
        }
        limited.LimitReads(c.limit);
        c.reads(limited);
        EXPECT_EQ(got, c.got);
        EXPECT_EQ(limited.PastLimit(), c.pastLimit);
        EXPECT_EQ(limited.AtEnd(), c.pastLimit || limited.Tell() == 10);
        if (c.pastLimit) EXPECT_EQ(limited.Left(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Both, ByteReaderSources, ::testing::Values(Source{"memory", false}, Source{"file", true}),
                         [](const ::testing::TestParamInfo<Source>& i) { return std::string(i.param.name); });

// A long read goes in parts and looks at the stop between them: a stop that comes while a library
// reads a large block whole (a TIFF tag's value of hundreds of megabytes) ends that read within a
// part, the rest given as not there.
class LongReads : public ::testing::TestWithParam<Source> {
protected:
    static constexpr size_t kPart = ByteReader::kReadPart;
    static constexpr size_t kLong = 3 * kPart + 123;

    void SetUp() override {
        bytes.resize(kLong);
        for (size_t i = 0; i < kLong; ++i) bytes[i] = uint8_t(i * 7 + i / 4096);
        if (!GetParam().file) return;
        QFile f(dir.path() + "/long");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    ByteReader Open() const {
        if (!GetParam().file) return ByteReader(bytes);
        ByteReader in;
        std::string why;
        EXPECT_TRUE(in.OpenFile(dir.path() + "/long", why)) << why;
        return in;
    }
    QTemporaryDir dir;
    std::vector<uint8_t> bytes;
};

TEST_P(LongReads, ArriveWholeAndAreWatchedPartByPart) {
    for (const bool upTo : {false, true}) {
        SCOPED_TRACE(upTo ? "ReadUpTo" : "Read");
        ByteReader in = Open();
        std::vector<uint64_t> seen;
        in.WatchReads([&](uint64_t asked) { seen.push_back(asked); });
        std::vector<uint8_t> out(kLong);
        EXPECT_EQ(upTo ? in.ReadUpTo(out.data(), kLong) : in.Read(out.data(), kLong), kLong);
        EXPECT_TRUE(out == bytes);
        EXPECT_FALSE(in.Short());
        EXPECT_EQ(seen, (std::vector<uint64_t>{kPart, 2 * kPart, 3 * kPart, kLong}));
    }
}

TEST_P(LongReads, AStopBetweenTheirPartsEndsThem) {
    for (const bool upTo : {false, true}) {
        SCOPED_TRACE(upTo ? "ReadUpTo" : "Read");
        ByteReader in = Open();
        std::atomic<bool> stop{false};
        in.StopWhen(&stop);
        std::vector<uint64_t> seen;
        in.WatchReads([&](uint64_t asked) {
            seen.push_back(asked);
            if (asked >= 2 * kPart) stop = true;
        });
        std::vector<uint8_t> out(kLong, 0xEE);
        ASSERT_EQ(upTo ? in.ReadUpTo(out.data(), kLong) : in.Read(out.data(), kLong), 2 * kPart);
        EXPECT_EQ(in.Asked(), 2 * kPart);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + long(2 * kPart), bytes.begin()));
        // The parts it did not try are not asked for.
        EXPECT_EQ(seen, (std::vector<uint64_t>{kPart, 2 * kPart, 2 * kPart}));
        if (upTo) {
            EXPECT_EQ(out[2 * kPart], 0xEE);
        } else {
            EXPECT_TRUE(std::all_of(out.begin() + long(2 * kPart), out.end(), [](uint8_t b) { return b == 0; }));
            EXPECT_TRUE(in.Short());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Both, LongReads, ::testing::Values(Source{"memory", false}, Source{"file", true}),
                         [](const ::testing::TestParamInfo<Source>& i) { return std::string(i.param.name); });

TEST(ByteReader, StoppableOnlyWithAFlagOrOnAPoolJob) {
    ByteReader in;
    EXPECT_FALSE(in.Stoppable());
    const std::atomic<bool> stop{false};
    in.StopWhen(&stop);
    EXPECT_TRUE(in.Stoppable());
    EXPECT_FALSE(in.Stopped());

    std::atomic<bool> onJob{false};
    OrbImgUt::WorkerPool pool(1);
    pool.Start([&] { onJob = ByteReader().Stoppable(); });
    pool.WaitForDone();
    EXPECT_TRUE(onJob);
}

}  // namespace
