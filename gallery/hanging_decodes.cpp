#include "gallery/hanging_decodes.h"

#include <QThreadPool>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/TAlbum.h"
#include "imglib/TDibImg.h"

struct HangingDecodes::Entry {
    enum State { kQueued, kRunning, kDone };
    int page = 0, slot = -1;
    QByteArray path;
    OrbImgUt::PreparedLoad load;
    char rotation = ' ';
    bool found = false;
    bool twin = false;
    TexPixelsMaker maker;
    // Written by whoever runs the decode, read once done.
    std::unique_ptr<OrbImgUt::TDibImg> img;
    std::shared_ptr<const TexPixels> pixels;
    std::atomic<int> state{kQueued};
    std::atomic<bool> dropped{false};
    std::mutex mutex;
    std::condition_variable done;

    // Runs the decode unless someone else has begun it; true when this call ran it.
    bool Run() {
        int expected = kQueued;
        if (!state.compare_exchange_strong(expected, kRunning)) return false;
        if (found && !dropped) {
            std::unique_ptr<OrbImgUt::TDibImg> out;
            if (TAlbum::DecodePhoto(load, rotation, out)) img = std::move(out);
        }
        if (img && maker && !dropped) {
            pixels = maker(*img);
            // Failing, the maker leaves the photograph for the GUI thread to try again.
            if (pixels) img.reset();
        }
        {
            std::lock_guard lock(mutex);
            state = kDone;
        }
        done.notify_all();
        return true;
    }
};

namespace {

// Niceness of the look-ahead's threads: they still take every processor nothing else wants.
constexpr int kStandBack = 10;

// Once per thread, and for good: giving the priority back would take privileges.
void StandBack() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    setpriority(PRIO_PROCESS, id_t(gettid()), kStandBack);
}

}  // namespace

QThreadPool& HangingDecodePool() {
    // As many threads as processors, a pool's default.
    static QThreadPool pool;
    return pool;
}

HangingDecodes::HangingDecodes() = default;

HangingDecodes::~HangingDecodes() { Clear(); }

void HangingDecodes::Add(int page, int slot, const QByteArray& path, const OrbImgUt::PreparedLoad* load,
                         char rotation, TexPixelsMaker maker) {
    const std::shared_ptr<Entry> e = Push(page, slot, path, rotation);
    e->found = load != nullptr;
    e->maker = std::move(maker);
    if (load) e->load = *load;
    e->load.job.stop = &e->dropped;
    if (!e->found) {
        e->state = Entry::kDone;
        return;
    }
    // The worker holds the entry, so a decode dropped half way has somewhere to finish.
    HangingDecodePool().start([e] {
        StandBack();
        e->Run();
    });
}

void HangingDecodes::AddTwin(int page, int slot, const QByteArray& path, char rotation) {
    const std::shared_ptr<Entry> e = Push(page, slot, path, rotation);
    e->twin = true;
    e->state = Entry::kDone;
}

std::shared_ptr<HangingDecodes::Entry> HangingDecodes::Push(int page, int slot, const QByteArray& path, char rotation) {
    auto e = std::make_shared<Entry>();
    e->page = page;
    e->slot = slot;
    e->path = path;
    e->rotation = rotation;
    m_queue.push_back(e);
    return e;
}

bool HangingDecodes::Queues(const QByteArray& path, char rotation) const {
    return std::any_of(m_queue.begin(), m_queue.end(), [&](const std::shared_ptr<Entry>& e) {
        return e->found && e->path == path && e->rotation == rotation;
    });
}

void HangingDecodes::Clear() {
    for (auto& e : m_queue) e->dropped = true;
    m_queue.clear();
}

bool HangingDecodes::FrontReady(bool wait) {
    if (m_queue.empty()) return false;
    Entry& e = *m_queue.front();
    if (e.state == Entry::kDone) return true;
    if (!wait) return false;
    if (e.Run()) return true;
    std::unique_lock lock(e.mutex);
    e.done.wait(lock, [&e] { return e.state == Entry::kDone; });
    return true;
}

int HangingDecodes::FrontPage() const { return m_queue.empty() ? 0 : m_queue.front()->page; }

int HangingDecodes::FrontSlot() const { return m_queue.empty() ? -1 : m_queue.front()->slot; }

HangingDecodes::Photo HangingDecodes::TakeFront() {
    Photo p;
    if (m_queue.empty()) return p;
    const std::shared_ptr<Entry> e = m_queue.front();
    m_queue.pop_front();
    p.page = e->page;
    p.slot = e->slot;
    p.path = e->path;
    p.twin = e->twin;
    if (e->state == Entry::kDone) {
        p.img = std::move(e->img);
        p.pixels = std::move(e->pixels);
    }
    return p;
}
