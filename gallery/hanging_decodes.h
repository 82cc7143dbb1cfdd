#pragma once
// The photographs a gallery is about to hang, decoded on the shared decode pool ahead of the
// hanging, in the order they will hang. The hanging takes them from the front once decoded, so
// the GUI thread only places pictures and never waits for a decode (unless it asks to).
#include <QByteArray>
#include <deque>
#include <memory>

#include "imglib/TImgCtx.h"

class QThreadPool;

class HangingDecodes {
public:
    struct Photo {
        int page = 0, slot = -1;
        QByteArray path;  // as the album names it
        std::unique_ptr<OrbImgUt::TDibImg> img;  // null when the file is missing or cannot be read
        bool twin = false;  // queued without a decode: an earlier picture shows the same photograph
    };

    explicit HangingDecodes(QThreadPool& pool);
    // Drops what is queued; decodes under way give up at their next read.
    ~HangingDecodes();
    HangingDecodes(const HangingDecodes&) = delete;
    HangingDecodes& operator=(const HangingDecodes&) = delete;

    // Queues the decode of the photograph of page and slot; a null load (its file not found)
    // queues it as failed.
    void Add(int page, int slot, const QByteArray& path, const OrbImgUt::PreparedLoad* load, char rotation);
    // Queues the slot as the twin of an earlier photograph, hung or queued: nothing to decode.
    void AddTwin(int page, int slot, const QByteArray& path, char rotation);
    // A queued photograph of the path turned the same way, decoded or on its way.
    bool Queues(const QByteArray& path, char rotation) const;
    void Clear();
    bool Empty() const { return m_queue.empty(); }
    size_t Size() const { return m_queue.size(); }
    // The front's decode has finished. With wait, it finishes first: decoded here when no worker
    // has begun it yet, else waited for.
    bool FrontReady(bool wait);
    int FrontPage() const;
    int FrontSlot() const;
    // The front, removed; call only once FrontReady.
    Photo TakeFront();

private:
    struct Entry;
    // A new entry for the slot at the back of the queue.
    std::shared_ptr<Entry> Push(int page, int slot, const QByteArray& path, char rotation);
    QThreadPool& m_pool;
    std::deque<std::shared_ptr<Entry>> m_queue;
};
