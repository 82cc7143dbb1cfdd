#pragma once
// The program's own texture pictures (doors, borders, picture frames, the doors' arrow overlay,
// the about picture), each decoded once and kept as long as the core: a decode takes 0.5 to 3 ms,
// and a page may frame nine photos. The show asks for the ones its options can use as it starts,
// so that they decode on a worker while the first page's photos do; what draws with them takes
// them as they are (Find) and never decodes, and a composition that needs one still on its way
// waits for it as it waits for its photos (Prepare, Busy). Thread-safe.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "imglib/TDibImg.h"

namespace OrbImgUt {
class WorkerPool;
}

class ResourceTextures {
public:
    static constexpr int kDoors = 12, kBorders = 9, kFrames = 13;

    // One picture of the program's resources: its name ("DOOR03"), PNG or JPEG, and whether it is
    // a frame image, which is kept as its two pieces.
    struct Key {
        QString name;
        bool png = false;
        bool framePieces = false;
        bool operator==(const Key&) const = default;
    };
    // 1-based numbers; the names are the stem and the number, with a "0" below 10.
    static Key Door(int n);
    static Key Border(int n);
    static Key Frame(int n);
    static Key Overlay();
    static Key Named(const QString& name, bool png);

    // What a decode gave. A picture that cannot be had (missing, unreadable, a frame image not
    // wider than tall) has none of them.
    struct Picture {
        std::shared_ptr<const OrbImgUt::TDibImg> whole;
        // Frame images: the square corner piece on the left, the side strip after it.
        std::shared_ptr<const OrbImgUt::TDibImg> corner, side;
        bool Usable() const { return whole || (corner && side); }
    };

    // How a picture is read: DecodeResource by default; tests watch through their own.
    using Decoder = std::function<bool(const QString& name, bool png, std::unique_ptr<OrbImgUt::TDibImg>& out)>;
    // The program's resource `name` (PNG when png, else JPEG), found through the "textures" search
    // path (tests put a folder of their own in front) and decoded from memory, on the calling
    // thread. False, out empty, when it is missing or does not decode.
    static bool DecodeResource(const QString& name, bool png, std::unique_ptr<OrbImgUt::TDibImg>& out);

    // pool: where Prepare decodes; null for the program's pages' pool, looked up at the first
    // Prepare (a process that never prepares, the configuration, needs none).
    explicit ResourceTextures(OrbImgUt::WorkerPool* pool = nullptr);
    // Jobs still queued find the store gone and decode nothing.
    ~ResourceTextures();
    ResourceTextures(const ResourceTextures&) = delete;
    ResourceTextures& operator=(const ResourceTextures&) = delete;

    void SetDecoder(Decoder decode);

    // Starts decoding on a worker each key neither decoded nor under way. True while any of keys
    // is on its way: done then runs on the GUI thread once all of them have come, unless context
    // (an object of the GUI thread) is gone by then. A second call with the same keys and context while they are on
    // their way replaces the first one's done, so a caller that asks at every repaint is answered
    // once.
    bool Prepare(const std::vector<Key>& keys, QObject* context, std::function<void()> done);
    bool Prepare(const std::vector<Key>& keys) { return Prepare(keys, nullptr, {}); }
    // True while any of keys is under way.
    bool Busy(const std::vector<Key>& keys) const;
    // The decoded picture; empty while it is not decoded (never decodes, never waits).
    Picture Find(const Key& key) const;
    // The decoded picture, decoded here when nothing has asked for it, waited for when it is
    // under way: for callers that load on their own thread (the configuration, tools, tests).
    Picture Get(const Key& key);

private:
    struct Store;
    static void Run(const std::shared_ptr<Store>& store, const Key& key);

    std::shared_ptr<Store> m_store;
    OrbImgUt::WorkerPool* m_pool;
};

// The textures a show may draw with. Slides: the frame images of the album's show frame choice
// (one, or all thirteen when it varies). Gallery: the doors', the borders' and the picture
// frames' by the album's gallery choices (a varying one takes them all; the frames for the photo
// window as well), with the overlay.
std::vector<ResourceTextures::Key> SlideTextureKeys(uint8_t showFrameChoice);
struct TAlbumOpts;
std::vector<ResourceTextures::Key> GalleryTextureKeys(const TAlbumOpts& opts);
