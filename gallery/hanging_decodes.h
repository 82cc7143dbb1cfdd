#pragma once
// The photographs a gallery is about to hang, decoded on the look-ahead pool (LookAheadPool) ahead
// of the hanging, in the order they will hang, and there made into their textures' pixels when
// the engine gives a maker. The hanging takes them from the front once ready, so the GUI thread
// only places pictures and uploads pixels: it decodes nothing (the frame images it uploads are
// the core's kept ones, which the show has decoded on a worker before it builds a gallery), and
// never waits for a look-ahead thread, which stands back. A photograph it must have next is
// queued anew at the front.
#include <QByteArray>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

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
    // The file is missing or does not decode; for a twin, the photograph it repeats did not.
    bool unreadable = false;
};

// Decodes a photograph as TAlbum::DecodePhoto does, on whichever thread runs the decode; tests
// pass one that notes where that is.
using PhotoDecoder =
    std::function<bool(const OrbImgUt::PreparedLoad&, char rotation, std::unique_ptr<OrbImgUt::TDibImg>&)>;

class HangingDecodes {
public:
    using Photo = DecodedPhoto;

    HangingDecodes();
    // Drops what is queued and tells the decodes under way to stop (at their next read, row band
    // or level). It does not wait for them, as they stand back: each holds what it uses, its
    // maker's values included, and the program's end waits for the pool.
    ~HangingDecodes();
    HangingDecodes(const HangingDecodes&) = delete;
    HangingDecodes& operator=(const HangingDecodes&) = delete;

    // The decoder of the photographs queued from now on; empty: TAlbum::DecodePhoto, as at first.
    void SetDecoder(PhotoDecoder decode);
    // Queues the decode of the photograph of page and slot on the pool, then, with a maker, the
    // making of its pixels on the same worker; a null load (its file not found) queues it as failed.
    void Add(int page, int slot, const QByteArray& path, const OrbImgUt::PreparedLoad* load, char rotation,
             TexPixelsMaker maker = {});
    // Queues the slot as the twin of an earlier photograph, hung, queued or found unreadable:
    // nothing to decode.
    void AddTwin(int page, int slot, const QByteArray& path, char rotation);
    // A queued photograph of the path turned the same way, decoded or on its way, or one taken
    // since the last Clear that did not read: a repeat of it needs no decode of its own.
    bool Queues(const QByteArray& path, char rotation) const;
    void Clear();
    bool Empty() const { return m_queue.empty(); }
    size_t Size() const { return m_queue.size(); }
    // The front is the photograph of page and slot, of that path turned that way.
    bool FrontIs(int page, int slot, const QByteArray& path, char rotation) const;
    // The front's decode (and making) has finished, or has not within DecodeLimitMs of the
    // first call that found it unfinished: it is then stopped, taken as unreadable and said
    // (TAlbum::SayNotDecodedInTime). It never waits and never decodes here: a caller that must
    // have the front waits for the pool.
    bool FrontReady();
    // The front, removed; call only once FrontReady.
    Photo TakeFront();

private:
    struct Entry;
    // A new entry for the slot at the back of the queue.
    std::shared_ptr<Entry> Push(int page, int slot, const QByteArray& path, char rotation);
    bool Unreadable(const QByteArray& path, char rotation) const;
    std::deque<std::shared_ptr<Entry>> m_queue;
    // Photographs taken that did not read, with their rotation.
    std::vector<std::pair<QByteArray, char>> m_unreadable;
    PhotoDecoder m_decode;
};
