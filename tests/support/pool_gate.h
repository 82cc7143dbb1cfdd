#pragma once
// Holding a pool's threads, as a machine too busy to decode in time would: the jobs started while
// the gate is closed wait in the pool's queue until the test opens it.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "imglib/worker_pool.h"

class PoolGate {
public:
    // Closed once every thread of the pool holds at the gate: no job started after it slips past.
    explicit PoolGate(OrbImgUt::WorkerPool& pool) : m_pool(pool) {
        const int threads = pool.MaxThreads();
        for (int i = 0; i < threads; ++i)
            pool.Start([this] {
                std::unique_lock lock(m_mutex);
                ++m_held;
                m_change.notify_all();
                m_change.wait(lock, [this] { return m_open; });
                --m_held;
                m_change.notify_all();
            }, nullptr, kFirst);
        std::unique_lock lock(m_mutex);
        // Only a hang guard: the threads are idle or end their jobs soon.
        m_closed = m_change.wait_for(lock, std::chrono::minutes(2), [&] { return m_held == threads; });
    }
    ~PoolGate() { Open(); }
    PoolGate(const PoolGate&) = delete;
    PoolGate& operator=(const PoolGate&) = delete;

    // False when the pool's threads were never all held.
    bool Closed() const { return m_closed; }
    // Lets the threads go, and returns once the pool has run everything that waited behind the gate.
    void Open() {
        {
            std::unique_lock lock(m_mutex);
            if (m_open) return;
            m_open = true;
            m_change.notify_all();
            m_change.wait(lock, [this] { return m_held == 0; });
        }
        m_pool.WaitForDone();
    }

private:
    static constexpr int kFirst = 1000;  // before any job the program starts
    OrbImgUt::WorkerPool& m_pool;
    std::mutex m_mutex;
    std::condition_variable m_change;
    int m_held = 0;
    bool m_open = false;
    bool m_closed = false;
};
