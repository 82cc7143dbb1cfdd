#include "core/pattern_decodes.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/child_load.h"
#include "imglib/dib_draw.h"
#include "imglib/load_img.h"
#include "imglib/worker_pool.h"

using OrbImgUt::TDibImg;

namespace pattern_decodes {

Box BoxKeeping(int64_t w, int64_t h, int side) {
    if (side <= 0 || w <= side || h <= side) return {};
    const bool wide = w >= h;
    const int64_t longer = wide ? w : h, shorter = wide ? h : w;
    // Rounded up, then widened until the loaders' own rounding keeps both sides.
    for (int64_t other = (int64_t{side} * longer + shorter - 1) / shorter;; ++other) {
        const int32_t along = int32_t(std::min(other, longer));
        const Box box = wide ? Box{along, side} : Box{side, along};
        const OrbImgUt::ReducedSize r = OrbImgUt::ReduceToFit(w, h, box.w, box.h);
        if ((r.w >= side && r.h >= side) || other >= longer) return box;
    }
}

bool Reduce(std::unique_ptr<TDibImg>& img, int side) {
    const Box box = BoxKeeping(img->Width(), img->Height(), side);
    const OrbImgUt::ReducedSize size = OrbImgUt::ReduceToFit(img->Width(), img->Height(), box.w, box.h);
    if (!size.reduced) return true;
    auto small = std::make_unique<TDibImg>();
    if (!small->CreateDib(size.w, size.h, img->XRes, img->YRes)) return false;
    OrbImgUt::DeviceContext dc(*small);
    dc.SetStretchMode(OrbImgUt::StretchMode::Halftone);
    dc.StretchBlt(0, 0, size.w, size.h, *img, 0, 0, img->Width(), img->Height());
    // A stopped job leaves rows undone.
    if (OrbImgUt::JobStopped()) return false;
    small->FileWidth = img->FileWidth;
    small->FileHeight = img->FileHeight;
    img = std::move(small);
    return true;
}

namespace {

// The box of the resolution level a JPEG-2000 picture decodes at to keep `side`: the smallest
// level whose sides both keep it, so that the picture is the level as decoded, not picked
// from it pixel by pixel. Rounded down, as a level with an odd origin may be a pixel smaller.
Box LevelKeeping(int64_t w, int64_t h, int side) {
    int halvings = 0;
    while (halvings < 31 && (w >> (halvings + 1)) >= side && (h >> (halvings + 1)) >= side) ++halvings;
    return halvings == 0 ? Box{} : Box{int32_t(w >> halvings), int32_t(h >> halvings)};
}

// JPEG reduces while loading by scaling its blocks down, JPEG-2000 by decoding fewer resolution
// levels: both decode less, and what they make is averaged. The other loaders read every pixel
// whatever the size and would reduce by picking pixels, which shows a photo's grain where
// averaging smooths it: those decode whole, for Reduce to average down where the picture is kept.
bool DecodeKeeping(const OrbImgUt::PreparedLoad& load, int side, std::unique_ptr<TDibImg>& img) {
    OrbImgUt::PreparedLoad own = load;
    own.job.maxW = own.job.maxH = 0;
    std::string why;
    int64_t w = 0, h = 0;
    const bool jpeg = load.type == OrbImgUt::ImgType::Jpeg;
    const bool levels = load.type == OrbImgUt::ImgType::Jp2 || load.type == OrbImgUt::ImgType::Jpc;
    if (side > 0 && (jpeg || levels) && load.ReadSize(w, h, why)) {
        const Box box = levels ? LevelKeeping(w, h, side) : BoxKeeping(w, h, side);
        own.job.maxW = box.w;
        own.job.maxH = box.h;
    }
    return own.Run(img, why) && img && img->HasPixels();
}

// The side a decoded picture keeps on both sides: 0 when it is the whole picture.
int KeptSide(const TDibImg& img) {
    return img.Width() == img.FileWidth && img.Height() == img.FileHeight ? 0 : std::min(img.Width(), img.Height());
}

bool Keeps(int kept, int wanted) { return kept == 0 || (wanted > 0 && kept >= wanted); }

// One file's decodes at this time.
struct FileDecodes {
    int users = 0;         // decodes reading the file or waiting for it
    int keepers = 0;       // KeepPictures objects that name the file
    bool reading = false;  // one of the users reads it
    bool failed = false;   // the file did not read
    int kept = 0;          // KeptSide of picture
    std::shared_ptr<const TDibImg> picture;
};

struct Board {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<QString, FileDecodes> files;

    // Under the mutex: the file's record goes once nothing uses or keeps it.
    void Leave(const QString& path, FileDecodes& file) {
        if (file.users == 0 && file.keepers == 0) files.erase(path);
    }
};

Board& TheBoard() {
    static Board board;
    return board;
}

class Keeper {
public:
    explicit Keeper(const QStringList& files) : m_files(files) {
        Board& board = TheBoard();
        std::lock_guard lock(board.mutex);
        for (const QString& path : m_files) ++board.files[path].keepers;
    }
    ~Keeper() {
        Board& board = TheBoard();
        std::lock_guard lock(board.mutex);
        for (const QString& path : m_files) {
            FileDecodes& file = board.files[path];
            if (--file.keepers == 0 && file.users == 0) board.files.erase(path);
        }
    }
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

private:
    QStringList m_files;
};

}  // namespace

bool Decode(const OrbImgUt::PreparedLoad& load, int side, Picture& picture) {
    Board& board = TheBoard();
    const QString& path = load.job.path;
    // A stop wakes the wait for another decode of the file below; made before the lock is taken,
    // and gone after it is released, as the stop takes the lock to wake it.
    const OrbImgUt::StopListener stops([&board] {
        std::lock_guard wakeLock(board.mutex);
        board.changed.notify_all();
    });
    std::unique_lock lock(board.mutex);
    FileDecodes& file = board.files[path];
    ++file.users;
    const auto leave = [&](bool ok) {
        --file.users;
        board.Leave(path, file);
        return ok;
    };
    for (;;) {
        if (file.picture && Keeps(file.kept, side)) {
            picture.shared = file.picture;
            return leave(true);
        }
        if (file.failed) return leave(false);
        if (!file.reading) break;
        if (OrbImgUt::Stopped(load.job.stop)) return leave(false);
        // The decode's end or a stop wakes it.
        board.changed.wait(lock);
    }
    file.reading = true;
    lock.unlock();
    std::unique_ptr<TDibImg> img;
    bool ok = false;
    try {
        ok = DecodeKeeping(load, side, img);
        // What others take is kept at the side only; alone, the caller makes of it what it wants.
        lock.lock();
        const bool alone = file.users == 1 && file.keepers == 0;
        lock.unlock();
        if (ok && !alone) ok = Reduce(img, side);
    } catch (const std::bad_alloc&) {
        img.reset();
        ok = false;
    }
    lock.lock();
    file.reading = false;
    board.changed.notify_all();
    // A stopped decode leaves nothing: one that waited for it reads the file itself.
    if (!ok) {
        if (!OrbImgUt::Stopped(load.job.stop)) file.failed = true;
        return leave(false);
    }
    if (file.users == 1 && file.keepers == 0) {
        picture.own = std::move(img);
        return leave(true);
    }
    file.kept = KeptSide(*img);
    file.picture = std::move(img);
    picture.shared = file.picture;
    return leave(true);
}

std::shared_ptr<void> KeepPictures(const QStringList& files) { return std::make_shared<Keeper>(files); }

}  // namespace pattern_decodes
