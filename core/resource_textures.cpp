/*
 * Decodes the program's texture resources into shared pictures and caches them in a Store that the
 * object and its worker jobs share. Each key gets one entry, added as Underway by Prepare or Get
 * before its decode. The entry turns Done under the store's mutex, and no entry is ever removed,
 * so a failed decode stays Done with an empty picture. Prepare queues Run on a pool and records a
 * waiter whose done is posted to the GUI thread once none of its keys is under way. Get decodes on
 * the caller's thread, or waits on the settled condition. The destructor closes the store so that
 * queued Run calls decode nothing.
 */
#include "core/resource_textures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>

#include "core/album_opts.h"
#include "core/decode_pool.h"
#include "imglib/dib_draw.h"
#include "imglib/worker_pool.h"

using OrbImgUt::TDibImg;

namespace {

// Search-path prefix that DecodeResource opens files through.
const QString kTextureSearch = QStringLiteral("textures");
// Before the page's photos, which wait for them.
constexpr int kTexturePriority = 10;

// Example: ("DOOR", 3) gives "DOOR03", and ("DOOR", 12) gives "DOOR12".
QString ResourceName(const char* stem, int number) {
    return QString::fromLatin1(stem) + (number < 10 ? QStringLiteral("0") : QString()) + QString::number(number);
}

// A decoded picture as the library's image: 24-bit rows bottom-up, with an alpha plane when the
// picture has transparency. False (image unusable) when the picture is empty or memory runs out.
bool QImageToDib(const QImage& picture, TDibImg& dib) {
    if (picture.isNull()) return false;
    // Dots per meter times 0.0254 meters per inch gives dpi: 3780 becomes 96.012, rounded to 96.
    const int dpiX = picture.dotsPerMeterX() > 0 ? int(std::lround(picture.dotsPerMeterX() * 0.0254)) : 0;
    const int dpiY = picture.dotsPerMeterY() > 0 ? int(std::lround(picture.dotsPerMeterY() * 0.0254)) : 0;
    // A vertical resolution is passed only when the horizontal one is known.
    if (!dib.CreateDib(picture.width(), picture.height(), dpiX, dpiX > 0 ? dpiY : 0)) return false;
    const bool alpha = picture.hasAlphaChannel();
    if (alpha && !dib.AllocAlpha()) return false;
    // Converted to 32-bit so that each row can be read as QRgb values.
    const QImage argb = picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = dib.Width();
    for (int y = 0; y < dib.Height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint8_t* out = dib.TopRow(y);
        // The alpha plane runs bottom-up: with a height of 100, top row y 0 lands in alpha row 99.
        uint8_t* a = alpha ? dib.Alpha.data() + size_t(dib.Height() - 1 - y) * size_t(w) : nullptr;
        for (int x = 0; x < w; ++x) {
            // Written as blue, green, red, three bytes per pixel.
            out[3 * x] = uint8_t(qBlue(in[x]));
            out[3 * x + 1] = uint8_t(qGreen(in[x]));
            out[3 * x + 2] = uint8_t(qRed(in[x]));
            if (a) a[x] = uint8_t(qAlpha(in[x]));
        }
    }
    return true;
}

// A frame image's square corner piece (its left h x h) and the side strip after it; nothing for a
// picture that is not wider than tall.
bool SplitFrame(const TDibImg& whole, ResourceTextures::Picture& pic) {
    // Example: a 300 x 100 image gives a 100 x 100 corner from x 0 and a 200 x 100 side from x
    // 100.
    const int w = whole.Width(), h = whole.Height();
    if (w <= h) return false;
    auto corner = std::make_shared<TDibImg>();
    auto side = std::make_shared<TDibImg>();
    if (!corner->CreateDib(h, h, 0, 0) || !side->CreateDib(w - h, h, 0, 0)) return false;
    OrbImgUt::DeviceContext(*corner).BitBlt(0, 0, h, h, whole, 0, 0);
    OrbImgUt::DeviceContext(*side).BitBlt(0, 0, w - h, h, whole, h, 0);
    // The pieces are set only once both exist, so a failure leaves pic empty rather than half
    // filled.
    pic.corner = std::move(corner);
    pic.side = std::move(side);
    return true;
}

ResourceTextures::Picture Decode(const ResourceTextures::Decoder& decode, const ResourceTextures::Key& key) try {
    ResourceTextures::Picture pic;
    std::unique_ptr<TDibImg> img;
    // A decode that fails or gives no pixels yields an empty picture, which Usable rejects.
    if (!decode(key.name, key.png, img) || !img || !img->HasPixels()) return pic;
    if (key.framePieces)
        SplitFrame(*img, pic);
    else
        pic.whole = std::move(img);
    return pic;
} catch (const std::bad_alloc&) {
    // On a worker the exception would end the program: as if unreadable.
    return {};
}

}  // namespace

struct ResourceTextures::Store {
    enum class State { Underway, Done };
    struct Entry {
        Key key;
        State state = State::Underway;
        Picture picture;
    };
    struct Waiter {
        std::vector<Key> keys;
        QPointer<QObject> context;
        std::function<void()> done;
    };

    mutable std::mutex mutex;
    std::condition_variable settled;
    std::vector<Entry> entries;
    std::vector<Waiter> waiters;
    // Copied out under the mutex by each decode, so SetDecoder affects only decodes that start
    // later.
    Decoder decode = ResourceTextures::DecodeResource;
    // Set by the destructor; a queued Run that finds it set returns without decoding.
    bool closed = false;

    Entry* FindEntry(const Key& key) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
        return it == entries.end() ? nullptr : &*it;
    }
    // The const overload reuses the non-const search; it changes nothing.
    const Entry* FindEntry(const Key& key) const { return const_cast<Store*>(this)->FindEntry(key); }
    // A key with no entry counts as not under way.
    bool AnyUnderway(const std::vector<Key>& keys) const {
        return std::any_of(keys.begin(), keys.end(), [&](const Key& k) {
            const Entry* e = FindEntry(k);
            return e && e->state == State::Underway;
        });
    }
};

ResourceTextures::Key ResourceTextures::Door(int n) { return {ResourceName("DOOR", n), false, false}; }
ResourceTextures::Key ResourceTextures::Border(int n) { return {ResourceName("BORD", n), false, false}; }
ResourceTextures::Key ResourceTextures::Frame(int n) { return {ResourceName("FRAM", n), false, true}; }
ResourceTextures::Key ResourceTextures::Overlay() { return {QStringLiteral("ARRBKTOP"), true, false}; }
ResourceTextures::Key ResourceTextures::Named(const QString& name, bool png) { return {name, png, false}; }

bool ResourceTextures::DecodeResource(const QString& name, bool png, std::unique_ptr<TDibImg>& out) {
    out.reset();
    // The resource folder is added only when the prefix has no path yet, so a path registered
    // earlier keeps its place.
    if (QDir::searchPaths(kTextureSearch).isEmpty()) QDir::addSearchPath(kTextureSearch, QStringLiteral(":/textures"));
    // Example: "DOOR03" without png opens "textures:DOOR03.jpg".
    QFile resource(kTextureSearch + QLatin1Char(':') + name + (png ? QStringLiteral(".png") : QStringLiteral(".jpg")));
    if (!resource.open(QIODevice::ReadOnly)) return false;
    const QImage picture = QImage::fromData(resource.readAll(), png ? "PNG" : "JPG");
    auto img = std::make_unique<TDibImg>();
    if (!QImageToDib(picture, *img)) return false;
    img->SelBrush(0);
    out = std::move(img);
    return true;
}

ResourceTextures::ResourceTextures(OrbImgUt::WorkerPool* pool) : m_store(std::make_shared<Store>()), m_pool(pool) {}

ResourceTextures::~ResourceTextures() {
    // Clearing the waiters means no done is posted after this; the Store itself lives on in the
    // queued jobs' shared pointers.
    std::lock_guard lock(m_store->mutex);
    m_store->closed = true;
    m_store->waiters.clear();
}

void ResourceTextures::SetDecoder(Decoder decode) {
    std::lock_guard lock(m_store->mutex);
    m_store->decode = std::move(decode);
}

void ResourceTextures::Run(const std::shared_ptr<Store>& store, const Key& key) {
    Decoder decode;
    {
        std::lock_guard lock(store->mutex);
        if (store->closed) return;
        // The decode runs outside the lock, so Find and other keys are not held up by it.
        decode = store->decode;
    }
    // A job told to stop (the program ending) decodes nothing; the picture counts as missing.
    Picture pic = OrbImgUt::JobStopped() ? Picture{} : Decode(decode, key);
    std::vector<Store::Waiter> answered;
    {
        std::lock_guard lock(store->mutex);
        // If the entry is found, the picture is stored even when empty, which ends its Underway
        // state.
        if (Store::Entry* e = store->FindEntry(key)) {
            e->picture = std::move(pic);
            e->state = Store::State::Done;
        }
        auto& waiters = store->waiters;
        // A waiter is answered once none of its keys is under way; copy and erase use the same
        // test under one lock, so each waiter is answered once.
        const auto settledNow = [&](const Store::Waiter& w) { return !store->AnyUnderway(w.keys); };
        std::copy_if(waiters.begin(), waiters.end(), std::back_inserter(answered), settledNow);
        waiters.erase(std::remove_if(waiters.begin(), waiters.end(), settledNow), waiters.end());
    }
    // Wakes any Get waiting for this key.
    store->settled.notify_all();
    // The caller's object is looked at on its own thread, where it may go meanwhile.
    for (Store::Waiter& w : answered)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context = std::move(w.context), done = std::move(w.done)] {
                // context is a QPointer, null once its object is destroyed, so done is skipped for
                // a vanished caller.
                if (context) done();
            },
            Qt::QueuedConnection);
}

bool ResourceTextures::Prepare(const std::vector<Key>& keys, QObject* context, std::function<void()> done) {
    std::vector<Key> queue;
    {
        std::lock_guard lock(m_store->mutex);
        for (const Key& k : keys) {
            // A key that is already under way or done is not queued again; a key listed twice is
            // queued once, because its first copy already added the entry.
            if (m_store->FindEntry(k)) continue;
            m_store->entries.push_back({k, Store::State::Underway, {}});
            queue.push_back(k);
        }
        // Nothing is under way, for example every key already done, so false is returned and done
        // is not kept.
        if (!m_store->AnyUnderway(keys)) return false;
        if (context && done) {
            auto& waiters = m_store->waiters;
            auto same = std::find_if(waiters.begin(), waiters.end(),
                                     [&](const Store::Waiter& w) { return w.context == context && w.keys == keys; });
            if (same != waiters.end())
                same->done = std::move(done);
            else
                waiters.push_back({keys, context, std::move(done)});
        }
    }
    // The shared pool is looked up here, not in the constructor, so an object that never prepares
    // needs no pool.
    OrbImgUt::WorkerPool& pool = m_pool ? *m_pool : SharedDecodePool();
    // The store goes by shared pointer so that it outlives this object while jobs are queued.
    for (Key& k : queue) pool.Start([store = m_store, k = std::move(k)] { Run(store, k); }, nullptr, kTexturePriority);
    return true;
}

bool ResourceTextures::Busy(const std::vector<Key>& keys) const {
    std::lock_guard lock(m_store->mutex);
    return m_store->AnyUnderway(keys);
}

ResourceTextures::Picture ResourceTextures::Find(const Key& key) const {
    std::lock_guard lock(m_store->mutex);
    const Store::Entry* e = m_store->FindEntry(key);
    // Returns copies of the shared pointers, so the picture stays valid after the lock is
    // released.
    return e && e->state == Store::State::Done ? e->picture : Picture{};
}

ResourceTextures::Picture ResourceTextures::Get(const Key& key) {
    Decoder decode;
    {
        std::unique_lock lock(m_store->mutex);
        if (const Store::Entry* e = m_store->FindEntry(key)) {
            // The entry is found again on every wake because other keys' push_back may move the
            // vector and leave the first pointer dangling.
            m_store->settled.wait(lock, [&] { return m_store->FindEntry(key)->state == Store::State::Done; });
            return m_store->FindEntry(key)->picture;
        }
        // Added as Underway before unlocking, so a concurrent Get or Prepare for this key waits
        // instead of decoding it a second time.
        m_store->entries.push_back({key, Store::State::Underway, {}});
        decode = m_store->decode;
    }
    Picture pic = Decode(decode, key);
    {
        std::lock_guard lock(m_store->mutex);
        // Found again for the same reason as in the wait above.
        Store::Entry* e = m_store->FindEntry(key);
        e->picture = pic;
        e->state = Store::State::Done;
    }
    m_store->settled.notify_all();
    return pic;
}

namespace {

// Number n in 1..count alone; 0 none; anything else varies, so every one of them.
template <class Make>
void AddChoice(std::vector<ResourceTextures::Key>& keys, int choice, int count, Make make) {
    // Example with count 12: choice 3 adds only key 3, 0 adds none, and 200 or any negative number
    // adds all twelve.
    if (choice == 0) return;
    if (choice >= 1 && choice <= count) {
        keys.push_back(make(choice));
        return;
    }
    for (int n = 1; n <= count; ++n) keys.push_back(make(n));
}

}  // namespace

std::vector<ResourceTextures::Key> SlideTextureKeys(uint8_t showFrameChoice) {
    std::vector<ResourceTextures::Key> keys;
    // The photo window's plain frame takes no picture.
    if (showFrameChoice != 202) AddChoice(keys, showFrameChoice, ResourceTextures::kFrames, ResourceTextures::Frame);
    return keys;
}

std::vector<ResourceTextures::Key> GalleryTextureKeys(const TAlbumOpts& opts) {
    // The overlay is always included.
    std::vector<ResourceTextures::Key> keys{ResourceTextures::Overlay()};
    AddChoice(keys, opts.DoorChoice(), ResourceTextures::kDoors, ResourceTextures::Door);
    // Border and frame keys are added only when their option shows them.
    if (opts.ShowBorders()) AddChoice(keys, opts.BorderChoice(), ResourceTextures::kBorders, ResourceTextures::Border);
    if (opts.ShowFrames()) AddChoice(keys, opts.FrameChoice(), ResourceTextures::kFrames, ResourceTextures::Frame);
    return keys;
}
