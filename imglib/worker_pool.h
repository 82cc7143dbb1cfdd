#pragma once
// Pools of worker threads that end with their owner. Stop (or the pool's end) tells every job to
// stop, queued or under way, and waits for them; a job asks JobStopped() between its reads, rows,
// bands or levels, and a job's resampling spreads its rows over idle threads of its own pool only,
// which stand back as the job's own thread does.
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>

namespace OrbImgUt {

class WorkerPool {
public:
    // StandBack: the pool's threads run at StandBackNiceness(), behind the GUI thread.
    enum class Priority { Normal, StandBack };

    // threads: at most that many at once; 0 for one per processor.
    explicit WorkerPool(int threads = 0, Priority priority = Priority::Normal);
    // Stops the pool.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs job on one of the pool's threads, higher priorities first. The job always runs, even
    // once the pool is stopping: it sees JobStopped() then, or while *stop (when given) is set, and
    // should give up at once, so a job that must account for itself still does.
    void Start(std::function<void()> job, const std::atomic<bool>* stop = nullptr, int priority = 0);
    // Tells every job to stop, those queued as well as those under way; jobs started later see
    // JobStopped() from their start, and a load waiting for its child process wakes. Stop also waits
    // until none is left.
    void TellToStop();
    void Stop();
    // Waits until no job is queued or running.
    void WaitForDone() { m_threads.waitForDone(); }
    int MaxThreads() const { return m_threads.maxThreadCount(); }
    bool StandsBack() const { return m_priority == Priority::StandBack; }

private:
    friend struct BandHelpers;
    // Starts a helper of a running job on an idle thread; false when none is idle.
    bool TryStartHelper(std::function<void()> helper);

    Priority m_priority;
    std::atomic<bool> m_stopping{false};
    // Last, so that it goes first: its threads end while the flags they read still exist.
    QThreadPool m_threads;
};

// True when the job running on this thread has been told to stop: by its own flag or by its
// pool. False on a thread that runs no pool's job, such as the GUI thread.
bool JobStopped();
// A load's stop: its own flag (null: none) or its pool's.
inline bool Stopped(const std::atomic<bool>* flag) { return (flag && flag->load(std::memory_order_relaxed)) || JobStopped(); }
// True on a thread that runs a pool's job, which a stop can reach.
bool InPoolJob();

// The niceness a thread that stands back takes: the process's own plus ten, at most 19.
int StandBackNiceness();

// Runs run(first, last) over the rows [0, rows). When split, the rows go in bands to idle
// threads as well: those of the calling job's pool, or Qt's global pool for a thread that runs
// no job; a band that finds no idle thread runs here, so nothing ever waits for a busy pool. A
// stopped job leaves the rows it has not reached undone.
void RunRowBands(const std::function<void(int64_t, int64_t)>& run, int64_t rows, bool split);

}  // namespace OrbImgUt
