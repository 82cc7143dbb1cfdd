// The look-ahead queue's jobs on their pool: told to stop when the queue goes, never waited for
// by the GUI thread, and memory running out on one leaves a photograph unmade rather than ending
// the program.
#include <atomic>
#include <chrono>
#include <future>
#include <new>

#include "core/decode_pool.h"
#include "gallery/TGalTex.h"
#include "gallery/hanging_decodes.h"
#include "imglib/TDibImg.h"
#include "imglib/worker_pool.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/support/event_wait.h"

namespace {

constexpr auto kHangGuard = std::chrono::seconds(60);
constexpr int kSide = 64;

// Threads wait at it until the test opens it (or it goes).
class Gate {
public:
    ~Gate() { Open(); }
    void Open() {
        if (!m_open.exchange(true)) m_promise.set_value();
    }
    void Wait() const { m_future.wait_for(kHangGuard); }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future = m_promise.get_future().share();
    std::atomic<bool> m_open{false};
};

class HangingQueue : public GalleryFixture {
protected:
    void SetUp() override {
        GalleryFixture::SetUp();
        PhotoAlbum(1);
    }
    OrbImgUt::PreparedLoad Load() const { return album->PreparePhoto(albumDir + "p0.png", kSide, kSide, ' '); }
};

std::shared_ptr<const TexPixels> Pixels(const OrbImgUt::TDibImg& photo) {
    return MakeGlPhotoPixels(photo, kSide, 6, true);
}

}  // namespace

// The gallery's queue goes while a job of its is making a texture's pixels. The queue's end does
// not wait for the job, which stands back; the job is told to stop and makes nothing more.
TEST_F(HangingQueue, AJobHalfWayThroughItsPixelsStopsWithoutHoldingTheQueuesEnd) {
    std::promise<void> inside;
    auto gate = std::make_shared<Gate>();
    auto madeAfterTheEnd = std::make_shared<std::atomic<bool>>(false);
    auto jobEnded = std::make_shared<std::promise<void>>();
    auto decodes = std::make_unique<HangingDecodes>();
    const OrbImgUt::PreparedLoad load = Load();
    // The maker holds what it uses, as the engines' makers do.
    decodes->Add(1, 0, "p0.png", &load, ' ', [&inside, gate, madeAfterTheEnd, jobEnded](const OrbImgUt::TDibImg& photo) {
        inside.set_value();
        gate->Wait();
        auto pixels = Pixels(photo);
        *madeAfterTheEnd = pixels != nullptr;
        jobEnded->set_value();
        return pixels;
    });
    ASSERT_EQ(inside.get_future().wait_for(kHangGuard), std::future_status::ready);
    std::future<void> ended = jobEnded->get_future();
    // Run aside only so that a wait would show as a failure rather than a hang.
    auto gone = std::async(std::launch::async, [&decodes] { decodes.reset(); });
    const bool returned = gone.wait_for(kHangGuard) == std::future_status::ready;
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the job ended before the gate opened";
    gate->Open();
    ASSERT_TRUE(returned) << "the queue's end waited for its job on the look-ahead's thread";
    ASSERT_EQ(ended.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_FALSE(*madeAfterTheEnd) << "pixels made after the queue was dropped";
    LookAheadPool().WaitForDone();
}

// A front that a look-ahead thread is making is not ready, and asking neither waits for it nor
// makes it again on the asking thread: the hanging takes it once the worker has made it.
TEST_F(HangingQueue, AFrontUnderWayOnAWorkerIsNeitherWaitedForNorMadeHere) {
    std::promise<void> inside;
    Gate gate;
    std::atomic<int> makings{0};
    std::atomic<bool> madeOffThePool{false};
    HangingDecodes decodes;
    const OrbImgUt::PreparedLoad load = Load();
    decodes.Add(1, 0, "p0.png", &load, ' ', [&](const OrbImgUt::TDibImg& photo) {
        if (!OrbImgUt::InPoolJob()) madeOffThePool = true;
        if (makings++ == 0) {
            inside.set_value();
            gate.Wait();
        }
        return Pixels(photo);
    });
    ASSERT_EQ(inside.get_future().wait_for(kHangGuard), std::future_status::ready);
    // Run aside only so that a wait would show as a failure rather than a hang.
    auto ready = std::async(std::launch::async, [&] { return decodes.FrontReady(); });
    const bool answered = ready.wait_for(kHangGuard) == std::future_status::ready;
    gate.Open();
    ASSERT_TRUE(answered) << "the front was waited for";
    EXPECT_FALSE(ready.get()) << "a front still being made was taken as ready";
    LookAheadPool().WaitForDone();
    ASSERT_TRUE(decodes.FrontReady());
    const DecodedPhoto photo = decodes.TakeFront();
    ASSERT_TRUE(photo.pixels);
    EXPECT_EQ(photo.pixels->fit.side, kSide);
    EXPECT_EQ(makings, 1) << "the front was made again";
    EXPECT_FALSE(madeOffThePool);
}

// Memory running out while a worker makes a photograph's pixels gives no pixels, and the
// program goes on: in the engines' pixel makers, and in any maker the queue is given.
TEST_F(HangingQueue, MemoryRunningOutOnAWorkerLeavesThePixelsUnmade) {
    const auto levels = [](const TexFit&, int) { return 3; };
    const TexPixelsMaker makers[] = {
        [&](const OrbImgUt::TDibImg& photo) {
            return MakePhotoPixels(photo, kSide, 6, levels, [](const OrbImgUt::TDibImg&, TexPixels::Level& l) {
                if (l.width < kSide) throw std::bad_alloc();
            });
        },
        [](const OrbImgUt::TDibImg&) -> std::shared_ptr<const TexPixels> { throw std::bad_alloc(); },
    };
    for (size_t i = 0; i < std::size(makers); ++i) {
        SCOPED_TRACE(i);
        HangingDecodes decodes;
        const OrbImgUt::PreparedLoad load = Load();
        decodes.Add(1, 0, "p0.png", &load, ' ', makers[i]);
        LookAheadPool().WaitForDone();
        ASSERT_TRUE(decodes.FrontReady());
        EXPECT_FALSE(decodes.TakeFront().pixels);
    }
}

// A photograph whose decode has not come within the limit is given up: the hanging takes it as
// unreadable, its decode is told to stop, and a repeat of it is not decoded again.
TEST_F(HangingQueue, AFrontThatDoesNotComeWithinTheLimitIsTakenAsUnreadable) {
    SetDecodeLimitMs(1);
    auto gate = std::make_shared<Gate>();
    auto stopSeen = std::make_shared<std::atomic<bool>>(false);
    std::promise<void> inside;
    HangingDecodes decodes;
    decodes.SetDecoder([gate, stopSeen, &inside](const OrbImgUt::PreparedLoad& load, char,
                                                 std::unique_ptr<OrbImgUt::TDibImg>&) {
        inside.set_value();
        gate->Wait();
        *stopSeen = load.job.stop && load.job.stop->load();
        return false;
    });
    const OrbImgUt::PreparedLoad load = Load();
    decodes.Add(1, 0, "p0.png", &load, ' ');
    ASSERT_EQ(inside.get_future().wait_for(kHangGuard), std::future_status::ready);
    const bool given = TurnEventsUntil([&] { return decodes.FrontReady(); }, "the limit");
    SetDecodeLimitMs(0);
    ASSERT_TRUE(given);
    const DecodedPhoto photo = decodes.TakeFront();
    EXPECT_TRUE(photo.unreadable);
    EXPECT_FALSE(photo.img || photo.pixels);
    EXPECT_TRUE(decodes.Queues("p0.png", ' ')) << "a repeat of it is not decoded again";
    gate->Open();
    LookAheadPool().WaitForDone();
    EXPECT_TRUE(*stopSeen) << "the late decode was not told to stop";
}
