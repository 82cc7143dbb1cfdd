// The byte reader under every parser: what it hands out past the end or once stopped, and how it
// counts what a loader asked for.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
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

INSTANTIATE_TEST_SUITE_P(Both, ByteReaderSources, ::testing::Values(Source{"memory", false}, Source{"file", true}),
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
