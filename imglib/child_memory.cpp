#include "imglib/child_memory.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "imglib/byte_reader.h"
#include "imglib/child_load.h"

namespace OrbImgUt {

namespace {

struct Share {
    std::mutex mutex;
    std::condition_variable room;
    uint64_t held = 0;
    int waiting = 0;
};
Share& TheShare() {
    static Share* const share = new Share;  // never destroyed: a child's reaper may outlive static objects
    return *share;
}

std::atomic<uint64_t> g_testShare{0};

uint64_t HalfTheMachine() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // Without an answer, room for nine camera photos in their usual coding.
    if (pages <= 0 || pageSize <= 0) return uint64_t{2} << 30;
    return uint64_t(pages) * uint64_t(pageSize) / 2;
}

}  // namespace

uint64_t ChildMemoryShare() {
    static const uint64_t half = HalfTheMachine();
    const uint64_t set = g_testShare.load();
    return set > 0 ? set : half;
}

void SetChildMemoryShare(uint64_t bytes) {
    g_testShare = bytes;
    Share& share = TheShare();
    std::lock_guard lock(share.mutex);
    share.room.notify_all();
}

bool ChildMemory::Take(uint64_t bytes, const ByteReader& in) {
    Share& share = TheShare();
    // Made before the share's lock is taken, and gone after it is given back: WakeStoppedLoads holds
    // its own lock while it calls this.
    const StopListener stop([&share] {
        std::lock_guard lock(share.mutex);
        share.room.notify_all();
    });
    std::unique_lock lock(share.mutex);
    ++share.waiting;
    share.room.wait(lock, [&] {
        return in.Stopped() || share.held == 0 || share.held + bytes <= ChildMemoryShare();
    });
    --share.waiting;
    if (in.Stopped()) return false;
    share.held += bytes;
    m_bytes = bytes;
    return true;
}

ChildMemory::~ChildMemory() {
    if (m_bytes == 0) return;
    Share& share = TheShare();
    std::lock_guard lock(share.mutex);
    share.held -= m_bytes;
    share.room.notify_all();
}

uint64_t ChildMemory::Held() {
    Share& share = TheShare();
    std::lock_guard lock(share.mutex);
    return share.held;
}

int ChildMemory::Waiting() {
    Share& share = TheShare();
    std::lock_guard lock(share.mutex);
    return share.waiting;
}

}  // namespace OrbImgUt
