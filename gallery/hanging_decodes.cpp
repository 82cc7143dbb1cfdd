#include "gallery/hanging_decodes.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <new>

#include "core/TAlbum.h"
#include "core/decode_pool.h"
#include "imglib/TDibImg.h"
#include "imglib/child_load.h"

struct HangingDecodes::Entry {
    enum State { kQueued, kDone };
    int page = 0, slot = -1;
    QByteArray path;
    OrbImgUt::PreparedLoad load;
    char rotation = ' ';
    bool found = false;
    bool twin = false;
    PhotoDecoder decode;
    TexPixelsMaker maker;
    // Written by the worker that runs the decode, read once done.
    std::unique_ptr<OrbImgUt::TDibImg> img;
    std::shared_ptr<const TexPixels> pixels;
    std::atomic<int> state{kQueued};
    std::atomic<bool> dropped{false};
    // Since when the hanging waits for it at the front; invalid until then.
    QElapsedTimer awaited;
    bool late = false;  // not come within the limit: given up, as unreadable

    // Runs on the pool's worker, the only one to run it.
    void Run() {
        if (found && !Stopped()) {
            std::unique_ptr<OrbImgUt::TDibImg> out;
            if (decode(load, rotation, out)) img = std::move(out);
        }
        if (img && maker && !Stopped()) {
            try {
                pixels = maker(*img);
            } catch (const std::bad_alloc&) {
                // Out of memory on a worker: the photograph as if unreadable, not the end of the program.
                pixels.reset();
                img.reset();
            }
            // Failing, the maker leaves the photograph for the GUI thread to try again.
            if (pixels) img.reset();
        }
        state = kDone;
    }

    bool Stopped() const { return dropped || OrbImgUt::JobStopped(); }
};

HangingDecodes::HangingDecodes() : m_decode(TAlbum::DecodePhoto) {}

HangingDecodes::~HangingDecodes() { Clear(); }

void HangingDecodes::SetDecoder(PhotoDecoder decode) {
    m_decode = decode ? std::move(decode) : PhotoDecoder(TAlbum::DecodePhoto);
}

void HangingDecodes::Add(int page, int slot, const QByteArray& path, const OrbImgUt::PreparedLoad* load,
                         char rotation, TexPixelsMaker maker) {
    const std::shared_ptr<Entry> e = Push(page, slot, path, rotation);
    e->found = load != nullptr;
    e->decode = m_decode;
    e->maker = std::move(maker);
    if (load) e->load = *load;
    e->load.job.stop = &e->dropped;
    if (!e->found) {
        e->state = Entry::kDone;
        return;
    }
    // The worker holds the entry, so a decode dropped half way has somewhere to finish.
    LookAheadPool().Start([e] { e->Run(); }, &e->dropped);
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
    if (Unreadable(path, rotation)) return true;
    return std::any_of(m_queue.begin(), m_queue.end(), [&](const std::shared_ptr<Entry>& e) {
        return e->found && e->path == path && e->rotation == rotation;
    });
}

bool HangingDecodes::Unreadable(const QByteArray& path, char rotation) const {
    return std::find(m_unreadable.begin(), m_unreadable.end(), std::pair{path, rotation}) != m_unreadable.end();
}

void HangingDecodes::Clear() {
    for (auto& e : m_queue) e->dropped = true;
    if (!m_queue.empty()) OrbImgUt::WakeStoppedLoads();
    m_queue.clear();
    m_unreadable.clear();
}

bool HangingDecodes::FrontIs(int page, int slot, const QByteArray& path, char rotation) const {
    if (m_queue.empty()) return false;
    const Entry& e = *m_queue.front();
    return e.page == page && e.slot == slot && e.path == path && e.rotation == rotation;
}

bool HangingDecodes::FrontReady() {
    if (m_queue.empty()) return false;
    Entry& front = *m_queue.front();
    if (front.state == Entry::kDone || front.late) return true;
    // Asked at every tick of the hanging on the GUI thread: a clock looked at, never a wait.
    if (!front.awaited.isValid()) front.awaited.start();
    const int limitMs = DecodeLimitMs();
    if (!front.awaited.hasExpired(limitMs)) return false;
    TAlbum::SayNotDecodedInTime(front.load.job.path, limitMs);
    front.late = true;
    front.dropped = true;
    OrbImgUt::WakeStoppedLoads();
    return true;
}

HangingDecodes::Photo HangingDecodes::TakeFront() {
    Photo p;
    if (m_queue.empty()) return p;
    const std::shared_ptr<Entry> e = m_queue.front();
    m_queue.pop_front();
    p.page = e->page;
    p.slot = e->slot;
    p.path = e->path;
    p.twin = e->twin;
    // A late decode's worker may still be writing: what it makes stays with the entry.
    if (e->state == Entry::kDone && !e->late) {
        p.img = std::move(e->img);
        p.pixels = std::move(e->pixels);
    }
    if (p.twin) {
        p.unreadable = Unreadable(p.path, e->rotation);
    } else if (!p.img && !p.pixels) {
        p.unreadable = true;
        m_unreadable.emplace_back(p.path, e->rotation);
    }
    return p;
}
