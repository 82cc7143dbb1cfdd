#include "core/decode_pool.h"

#include <QThread>
#include <QThreadPool>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include "core/TAlbumPage.h"
#include "imglib/child_load.h"
#include "platform/program_end.h"

namespace {

std::atomic<WorkerThreads*> g_owner{nullptr};
std::atomic<int> g_limitMs{0};

int LimitFromEnvironment() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TAVROSS_TEST_DECODE_LIMIT_MS", &ok);
    return ok && ms > 0 ? ms : kDecodeLimitMs;
}

WorkerThreads& Owner() {
    WorkerThreads* owner = g_owner.load();
    if (!owner) qFatal("tavross: a decode was asked for with no WorkerThreads to run it");
    return *owner;
}

}  // namespace

// At least a page's nine photos at once: on eight processors a ninth decode waiting for a free
// thread would double the page's time, where the scheduler shares nine among eight.
WorkerThreads::WorkerThreads()
    : m_pages(std::max(kPageSlots, QThread::idealThreadCount())),
      m_lookAhead(0, OrbImgUt::WorkerPool::Priority::StandBack) {
    WorkerThreads* none = nullptr;
    if (!g_owner.compare_exchange_strong(none, this)) qFatal("tavross: a second WorkerThreads");
}

WorkerThreads::~WorkerThreads() { End(); }

void WorkerThreads::End() {
    if (std::exchange(m_ended, true)) return;
    // Both at once: neither pool's jobs wait for the other's to notice.
    m_lookAhead.TellToStop();
    m_pages.TellToStop();
    {
        const platform::EndStep step("the decoding pools");
        m_lookAhead.Stop();
        m_pages.Stop();
    }
    if (QThreadPool* global = QThreadPool::globalInstance()) {
        const platform::EndStep step("the folder scans of Qt's global thread pool");
        global->clear();
        global->waitForDone();
    }
    // The decoding children those jobs killed end within milliseconds, unless the system is stuck.
    {
        const platform::EndStep step("the decoding children");
        OrbImgUt::WaitForKilledLoads(std::chrono::seconds(2));
    }
    g_owner = nullptr;
}

int DecodeLimitMs() {
    static const int fromEnvironment = LimitFromEnvironment();
    const int set = g_limitMs.load();
    return set > 0 ? set : fromEnvironment;
}

void SetDecodeLimitMs(int ms) { g_limitMs = std::max(ms, 0); }

OrbImgUt::WorkerPool& SharedDecodePool() { return Owner().Pages(); }

OrbImgUt::WorkerPool& LookAheadPool() { return Owner().LookAhead(); }
