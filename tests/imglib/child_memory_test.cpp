// The decoding children's share of the machine's memory: a load waits for room before its child
// starts, a stop ends that wait, one child alone always runs, and a page of photos whose children
// would not fit together still decodes whole, one child after another.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/child_load.h"
#include "imglib/child_memory.h"
#include "imglib/load_img.h"
#include "imglib/worker_pool.h"
#include "tests/imglib/reader_test_util.h"
#include "tools/lib/grainy_photo.h"

using namespace OrbImgUt;
using readertest::kHangGuard;
using readertest::RunGuarded;

namespace {

// The share a test sets, given back at its end.
struct ShareForTest {
    explicit ShareForTest(uint64_t bytes) { SetChildMemoryShare(bytes); }
    ~ShareForTest() { SetChildMemoryShare(0); }
};

// Returns once `n` loads wait for room; a load that never comes to wait fails the test at the guard.
void UntilWaiting(int n) {
    const auto guard = std::chrono::steady_clock::now() + kHangGuard;
    while (ChildMemory::Waiting() != n) {
        ASSERT_LT(std::chrono::steady_clock::now(), guard) << "no load came to wait for room";
        std::this_thread::yield();
    }
}

TEST(ChildMemory, ALoadWaitsForRoomUntilItIsGivenBackOrItsLoadIsStopped) {
    const ShareForTest share(1000);
    const std::vector<uint8_t> none;
    ByteReader unstopped(none);
    auto first = std::make_unique<ChildMemory>();
    ASSERT_TRUE(first->Take(600, unstopped));

    // Stopped while it waits: it takes nothing.
    std::atomic<bool> stop{false};
    ByteReader stoppable(none);
    stoppable.StopWhen(&stop);
    auto stopped = std::async(std::launch::async, [&] { return ChildMemory().Take(600, stoppable); });
    UntilWaiting(1);
    EXPECT_EQ(ChildMemory::Held(), 600u);
    stop = true;
    WakeStoppedLoads();
    ASSERT_EQ(stopped.wait_for(kHangGuard), std::future_status::ready) << "a stop did not end the wait";
    EXPECT_FALSE(stopped.get());
    EXPECT_EQ(ChildMemory::Held(), 600u);

    // Room given back: the waiting load takes it.
    ChildMemory second;
    auto given = std::async(std::launch::async, [&] { return second.Take(600, unstopped); });
    UntilWaiting(1);
    first.reset();
    ASSERT_EQ(given.wait_for(kHangGuard), std::future_status::ready) << "room given back woke no load";
    EXPECT_TRUE(given.get());
    EXPECT_EQ(ChildMemory::Held(), 600u);
}

TEST(ChildMemory, OneChildAloneTakesMoreThanTheWholeShare) {
    const ShareForTest share(1000);
    const std::vector<uint8_t> none;
    ByteReader in(none);
    bool took = false;
    RunGuarded([&] {
        ChildMemory big;
        took = big.Take(5000, in);
    });
    EXPECT_TRUE(took);
    EXPECT_EQ(ChildMemory::Held(), 0u);
}

// A page of nine photos whose children together would not fit: each decodes, never two at once.
TEST(ChildMemory, APageThatDoesNotFitDecodesOneChildAtATime) {
    const std::vector<uint8_t> file = grainy::Saved(*grainy::Photo(96, 64), ImgType::Jp2);
    const ShareForTest share(1);
    constexpr int kPhotos = 9;
    std::mutex seenMutex;
    std::vector<uint64_t> heldAtStart;
    std::atomic<int> decoded{0};
    {
        WorkerPool pool(kPhotos);
        for (int i = 0; i < kPhotos; ++i)
            pool.Start([&] {
                LoadJob job;
                job.type = ImgType::Jp2;
                ByteReader in(file);
                in.WatchChild([&](int) {
                    std::lock_guard lock(seenMutex);
                    heldAtStart.push_back(ChildMemory::Held());
                });
                TDibImg img;
                std::string why;
                if (LoadFrom(in, job, img, why)) ++decoded;
                else ADD_FAILURE() << why;
            });
        RunGuarded([&] { pool.WaitForDone(); });
    }
    EXPECT_EQ(decoded.load(), kPhotos);
    ASSERT_EQ(heldAtStart.size(), size_t(kPhotos));
    // The same photo at the same size: every child's part is the same, and none started beside another.
    for (const uint64_t held : heldAtStart) EXPECT_EQ(held, heldAtStart.front());
    EXPECT_GT(heldAtStart.front(), 0u);
    EXPECT_EQ(ChildMemory::Held(), 0u);
}

}  // namespace
