#include "imglib/worker_pool.h"

#include <QThread>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "imglib/child_load.h"

namespace OrbImgUt {

namespace {

// A job's own stop flag and its pool's, as the threads working for it see them.
struct JobContext {
    WorkerPool* pool = nullptr;
    const std::atomic<bool>* stop = nullptr;
    const std::atomic<bool>* poolStop = nullptr;

    bool Stopped() const {
        return (stop && stop->load(std::memory_order_relaxed)) ||
               (poolStop && poolStop->load(std::memory_order_relaxed));
    }
};

thread_local const JobContext* t_job = nullptr;

class JobScope {
public:
    explicit JobScope(const JobContext& job) : m_outer(t_job) { t_job = &job; }
    ~JobScope() { t_job = m_outer; }
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;

private:
    const JobContext* m_outer;
};

// Once per thread, and for good: taking the priority back would need privileges.
void StandBack() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    setpriority(PRIO_PROCESS, id_t(gettid()), StandBackNiceness());
}

// Rows a job's band runs between two looks at its stop flags.
constexpr int64_t kRowsPerCheck = 32;
constexpr int kMaxBands = 16;

// The bands of one call, claimed one at a time by the caller and by whichever helpers start. A
// helper that starts after the last band was claimed finds nothing to do and touches nothing of
// the caller's, who may be gone by then.
struct Bands {
    const std::function<void(int64_t, int64_t)>* run = nullptr;
    int64_t rows = 0;
    int count = 1;
    JobContext job;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;

    int64_t Bound(int b) const { return rows * b / count; }

    void Work() {
        const bool stoppable = job.stop || job.poolStop;
        for (int b = next++; b < count; b = next++) {
            const int64_t end = Bound(b + 1);
            if (!stoppable) {
                (*run)(Bound(b), end);
            } else {
                for (int64_t j = Bound(b); j < end && !job.Stopped(); j += kRowsPerCheck)
                    (*run)(j, std::min(end, j + kRowsPerCheck));
            }
            std::lock_guard lock(mutex);
            if (++done == count) finished.notify_all();
        }
    }

    void WaitForAll() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done == count; });
    }
};

}  // namespace

struct BandHelpers {
    static bool Start(WorkerPool& pool, const std::shared_ptr<Bands>& bands) {
        return pool.TryStartHelper([bands] { bands->Work(); });
    }
};

WorkerPool::WorkerPool(int threads, Priority priority) : m_priority(priority) {
    if (threads > 0) m_threads.setMaxThreadCount(threads);
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Start(std::function<void()> job, const std::atomic<bool>* stop, int priority) {
    m_threads.start([this, job = std::move(job), stop] {
        if (StandsBack()) StandBack();
        const JobContext context{this, stop, &m_stopping};
        const JobScope scope(context);
        job();
    }, priority);
}

void WorkerPool::TellToStop() {
    m_stopping = true;
    WakeStoppedLoads();
}

void WorkerPool::Stop() {
    TellToStop();
    m_threads.waitForDone();
}

bool WorkerPool::TryStartHelper(std::function<void()> helper) {
    return m_threads.tryStart([this, helper = std::move(helper)] {
        if (StandsBack()) StandBack();
        helper();
    });
}

bool JobStopped() { return t_job && t_job->Stopped(); }

bool InPoolJob() { return t_job != nullptr; }

int StandBackNiceness() {
    // Linux keeps a niceness per thread; the process's own is its main thread's, whose id is the
    // process's.
    errno = 0;
    int own = getpriority(PRIO_PROCESS, id_t(getpid()));
    if (own == -1 && errno != 0) own = 0;
    return std::min(19, own + 10);
}

void RunRowBands(const std::function<void(int64_t, int64_t)>& run, int64_t rows, bool split) {
    if (rows <= 0) return;
    auto bands = std::make_shared<Bands>();
    bands->run = &run;
    bands->rows = rows;
    WorkerPool* pool = t_job ? t_job->pool : nullptr;
    // A thread that runs no job lends its bands to Qt's pool, unless it is one of that pool's.
    QThreadPool* global = nullptr;
    if (t_job) bands->job = *t_job;
    else if (split) global = QThreadPool::globalInstance();
    if (global && global->contains(QThread::currentThread())) global = nullptr;
    const int threads = pool ? pool->MaxThreads() : global ? global->maxThreadCount() : 1;
    if (split && (pool || global))
        bands->count = int(std::clamp<int64_t>(rows / 16, 1, std::min(threads, kMaxBands)));
    for (int b = 1; b < bands->count; ++b) {
        const bool started = pool ? BandHelpers::Start(*pool, bands) : global->tryStart([bands] { bands->Work(); });
        if (!started) break;
    }
    bands->Work();
    bands->WaitForAll();
}

}  // namespace OrbImgUt
