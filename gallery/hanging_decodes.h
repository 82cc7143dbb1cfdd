#pragma once
// The photographs a gallery is about to hang, decoded on the shared decode pool ahead of the
// hanging, in the order they will hang, and there made into their textures' pixels when the
// engine gives a maker. The hanging takes them from the front once ready, so the GUI thread only
// places pictures and uploads pixels, and never waits for a decode (unless it asks to).
#include <QByteArray>
#include <deque>
#include <memory>

#include "gallery/texture_fit.h"
#include "imglib/TImgCtx.h"

class QThreadPool;

// The threads the look-ahead decodes run on: their own, which give way to the GUI thread and the
// driver's drawing threads, so that a loaded machine slows the hanging rather than the show's
// answer to input.
QThreadPool& HangingDecodePool();

// A photograph of the queue, as the hanging takes it.
struct DecodedPhoto {
    int page = 0, slot = -1;
    QByteArray path;  // as the album names it
    // The texture's pixels when a maker made them (the decoded photograph then gone), else the
    // decoded photograph; both null when the file is missing or cannot be read.
    std::shared_ptr<const TexPixels> pixels;
    std::unique_ptr<OrbImgUt::TDibImg> img;
    bool twin = false;  // queued without a decode: an earlier picture shows the same photograph
};

class HangingDecodes {
public:
    using Photo = DecodedPhoto;

    HangingDecodes();
    // Drops what is queued; decodes under way give up at their next read.
    ~HangingDecodes();
    HangingDecodes(const HangingDecodes&) = delete;
    HangingDecodes& operator=(const HangingDecodes&) = delete;

    // Queues the decode of the photograph of page and slot, then, with a maker, the making of
    // its pixels on the same worker; a null load (its file not found) queues it as failed.
    void Add(int page, int slot, const QByteArray& path, const OrbImgUt::PreparedLoad* load, char rotation,
             TexPixelsMaker maker = {});
    // Queues the slot as the twin of an earlier photograph, hung or queued: nothing to decode.
    void AddTwin(int page, int slot, const QByteArray& path, char rotation);
    // A queued photograph of the path turned the same way, decoded or on its way.
    bool Queues(const QByteArray& path, char rotation) const;
    void Clear();
    bool Empty() const { return m_queue.empty(); }
    size_t Size() const { return m_queue.size(); }
    // The front's decode (and making) has finished. With wait, it finishes first: done here when
    // no worker has begun it yet, else waited for.
    bool FrontReady(bool wait);
    int FrontPage() const;
    int FrontSlot() const;
    // The front, removed; call only once FrontReady.
    Photo TakeFront();

private:
    struct Entry;
    // A new entry for the slot at the back of the queue.
    std::shared_ptr<Entry> Push(int page, int slot, const QByteArray& path, char rotation);
    std::deque<std::shared_ptr<Entry>> m_queue;
};
