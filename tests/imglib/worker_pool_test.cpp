// Worker pools end with their owner: a job told to stop, whether still queued or half way through
// its rows, gives up at its next band of rows, and the pool's end waits for it. A job's rows go
// to threads of its own pool, which stand back as the job's own thread does.
#include <QString>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "imglib/worker_pool.h"
#include "tests/support/fresh_process.h"

using OrbImgUt::WorkerPool;

namespace {

constexpr auto kHangGuard = std::chrono::seconds(60);

// Threads wait at it until the test opens it (or it goes).
class Gate {
public:
    ~Gate() { Open(); }
    void Open() {
        if (!m_open.exchange(true)) m_promise.set_value();
    }
    bool Wait() const { return m_future.wait_for(kHangGuard) == std::future_status::ready; }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future = m_promise.get_future().share();
    std::atomic<bool> m_open{false};
};

int OwnNiceness() { return getpriority(PRIO_PROCESS, id_t(gettid())); }

}  // namespace

// The order of the program's end: its pool goes while a job is half way through a resample's
// rows. The job learns it at its next band of rows, leaves the rest, and has returned before
// the pool's end does, so it never reaches anything that goes after the pool.
TEST(WorkerPool, AJobHalfWayThroughItsRowsStopsAndEndsBeforeItsPool) {
    constexpr int64_t kRows = 4096;
    for (const WorkerPool::Priority priority : {WorkerPool::Priority::Normal, WorkerPool::Priority::StandBack}) {
        SCOPED_TRACE(priority == WorkerPool::Priority::Normal ? "normal" : "standing back");
        std::atomic<int64_t> rowsRun{0};
        std::atomic<bool> jobEnded{false};
        std::promise<void> inside;
        Gate gate;
        auto pool = std::make_unique<WorkerPool>(1, priority);
        pool->Start([&] {
            OrbImgUt::RunRowBands([&](int64_t first, int64_t last) {
                if (rowsRun.fetch_add(last - first) != 0) return;
                inside.set_value();
                gate.Wait();
            }, kRows, true);
            jobEnded = true;
        });
        ASSERT_EQ(inside.get_future().wait_for(kHangGuard), std::future_status::ready);
        pool->TellToStop();
        gate.Open();
        pool.reset();
        EXPECT_TRUE(jobEnded) << "the pool was gone before its job ended";
        EXPECT_GT(rowsRun, 0);
        EXPECT_LT(rowsRun, kRows) << "the job ran every row after its pool told it to stop";
    }
}

// A job sees that it is to stop whether its own flag or its pool says so, and a job still queued
// when its pool is told to stop sees it from its start; a thread that runs no job never does.
TEST(WorkerPool, AJobToldToStopSeesItQueuedOrUnderWay) {
    EXPECT_FALSE(OrbImgUt::JobStopped());
    WorkerPool pool(1);
    std::atomic<bool> own{false};
    Gate gate;
    std::promise<void> inside;
    std::atomic<int> underWayBefore{-1}, underWayAfter{-1}, queued{-1}, ownFlag{-1};
    pool.Start([&] {
        underWayBefore = OrbImgUt::JobStopped();
        inside.set_value();
        gate.Wait();
        underWayAfter = OrbImgUt::JobStopped();
    });
    pool.Start([&] { queued = OrbImgUt::JobStopped(); });
    ASSERT_EQ(inside.get_future().wait_for(kHangGuard), std::future_status::ready);
    pool.TellToStop();
    gate.Open();
    pool.WaitForDone();
    EXPECT_EQ(underWayBefore, 0);
    EXPECT_EQ(underWayAfter, 1);
    EXPECT_EQ(queued, 1);

    WorkerPool other(1);
    own = true;
    other.Start([&] { ownFlag = OrbImgUt::JobStopped(); }, &own);
    other.WaitForDone();
    EXPECT_EQ(ownFlag, 1);
}

// A job's resample spreads its rows over idle threads of its own pool, which stand back as far as
// the job's own thread, never over Qt's global pool at the process's priority. The first thread to
// take rows, the job's or a helper, holds them until another has taken some, so the rows do spread.
TEST(WorkerPool, AJobsRowBandsStayOnThreadsThatStandBack) {
    WorkerPool pool(4, WorkerPool::Priority::StandBack);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::set<int> niceness;
    Gate helped;
    std::atomic<std::thread::id> first{};
    pool.Start([&] {
        OrbImgUt::RunRowBands([&](int64_t, int64_t) {
            const std::thread::id me = std::this_thread::get_id();
            {
                std::lock_guard lock(mutex);
                threads.insert(me);
                niceness.insert(OwnNiceness());
            }
            std::thread::id holder{};
            if (first.compare_exchange_strong(holder, me) || holder == me) helped.Wait();
            else helped.Open();
        }, 4096, true);
    });
    pool.WaitForDone();
    EXPECT_GT(threads.size(), 1u) << "no helper took any rows";
    EXPECT_EQ(niceness, std::set<int>{OrbImgUt::StandBackNiceness()});
}

// A pool that stands back runs its jobs ten steps behind the process, as far as 19; a pool made by
// such a job stands back as far, not ten steps further. A pool at the process's priority runs
// its jobs there. The process's niceness can only go up, so each case runs in a process of its own.
TEST(WorkerPool, StandingBackIsTenStepsBehindTheProcess) {
    const QString part = TestPartHere();
    if (part.isEmpty()) {
        for (const int more : {0, 5, 9}) {
            SCOPED_TRACE("niceness raised by " + std::to_string(more));
            RunTestPart(QString::number(more));
        }
        return;
    }
    // The process's niceness is its main thread's, this one's; threads started from here take it.
    const int process = std::min(19, getpriority(PRIO_PROCESS, id_t(getpid())) + part.toInt());
    const int behind = std::min(19, process + 10);
    ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(getpid()), process), 0);
    std::atomic<int> job{-1}, nested{-1}, level{-1};
    {
        WorkerPool back(1, WorkerPool::Priority::StandBack);
        back.Start([&] {
            job = OwnNiceness();
            WorkerPool inner(1, WorkerPool::Priority::StandBack);
            inner.Start([&] { nested = OwnNiceness(); });
        });
        WorkerPool normal(1);
        normal.Start([&] { level = OwnNiceness(); });
    }
    EXPECT_EQ(job, behind) << "the job of a pool that stands back";
    EXPECT_EQ(nested, behind) << "the job of a pool made by such a job";
    EXPECT_EQ(level, process) << "the job of a pool at the process's priority";
}
