/*
 * Gives the process one way out that skips its own teardown, and an optional deadline on the
 * normal end. BoundTheEnd starts a detached thread that sleeps until the deadline and then calls
 * LeaveNow with the step held in g_step, which SetEndStep and EndStep keep current.
 */
#include "platform/program_end.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/atomic_save.h"

namespace platform {
namespace {

// Plain atomics only: they are read from a thread that nobody joins, while static destructors run.
std::atomic<void (*)()> g_rites{nullptr};
std::atomic<const char*> g_step{"the program's teardown"};
// The first caller of LeaveNow sets it; any later caller then pauses forever, so the process exits
// only once.
std::atomic<bool> g_leaving{false};
std::atomic<bool> g_bounded{false};

// Raw write to the stderr descriptor, repeated on EINTR; it gives up on any other error or a
// zero-byte write.
void WriteAll(const char* text, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(STDERR_FILENO, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= size_t(w);
    }
}

// What stdio holds, unless a thread that may never let go holds the stream.
void FlushIfFree(FILE* f) {
    // Skips the flush when another thread holds the stream's lock, so the exit never blocks on it.
    if (ftrylockfile(f) != 0) return;
    fflush_unlocked(f);
    funlockfile(f);
}

// An absolute deadline, so each sleep resumed after EINTR still ends at the same moment.
void Watch(timespec at) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    char line[200] = "tavross: ended without waiting for ";
    // The step text is cut to fit the 200-byte line.
    std::strncat(line, g_step.load(), sizeof line - std::strlen(line) - 1);
    LeaveNow(0, line);
}

}  // namespace

void SetLastRites(void (*rites)()) { g_rites = rites; }

void LeaveNow(int code, const char* line) {
    if (g_leaving.exchange(true))
        for (;;) pause();
    HoldSavesForExit();
    FlushIfFree(stdout);
    FlushIfFree(stderr);
    WriteAll(line, std::strlen(line));
    WriteAll("\n", 1);
    if (void (*rites)() = g_rites.load()) rites();
    _exit(code);
}

void BoundTheEnd(std::chrono::milliseconds bound) {
    if (g_bounded.exchange(true)) return;
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    // For example 1500 ms with tv_nsec at 600,000,000 gives ns = 1,100,000,000, so the seconds
    // grow by 1 + 1 and tv_nsec becomes 100,000,000.
    const long long ns = at.tv_nsec + (bound.count() % 1000) * 1000000LL;
    at.tv_sec += time_t(bound.count() / 1000 + ns / 1000000000LL);
    at.tv_nsec = long(ns % 1000000000LL);
    // Registered last, so it runs first once main has returned.
    std::atexit([] { SetEndStep("the exit handlers and static destructors"); });
    try {
        // If no thread can be made, the end only gets a warning and has no bound.
        std::thread(Watch, at).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "tavross: the end waits without a bound (no thread to watch it: %s)\n", e.what());
    }
}

void SetEndStep(const char* what) { g_step = what; }

EndStep::EndStep(const char* what) : m_before(g_step.exchange(what)) {}

EndStep::~EndStep() { g_step = m_before; }

}  // namespace platform
