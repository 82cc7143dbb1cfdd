#pragma once
// The photographs a gallery is about to hang, decoded on the look-ahead pool (LookAheadPool) ahead
// of the hanging, in the order they will hang, and there made into their textures' pixels when
// the engine gives a maker. The hanging takes them from the front once ready, so the GUI thread
// only places pictures and uploads pixels. It never waits for a look-ahead thread, which stands
// back: a photograph it must have now it decodes itself.
#include <QByteArray>
#include <deque>
#include <memory>

#include "gallery/texture_fit.h"
#include "imglib/TImgCtx.h"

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

    // ThisThread: nothing goes to the pool; FrontReady(true) decodes here.
    enum class Where { Pool, ThisThread };

    explicit HangingDecodes(Where where = Where::Pool);
    // Drops what is queued and tells the decodes under way to stop (at their next read, row band
    // or level). It does not wait for them, as they stand back: each holds what it uses, its
    // maker's values included, and the program's end waits for the pool.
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
    // The front's decode (and making) has finished. With wait, it finishes first, here: when a
    // worker has begun it, that worker is told to stop and the front is done again on this thread
    // rather than waited for, as the worker stands back.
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
    Where m_where;
};
