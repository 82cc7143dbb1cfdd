#pragma once
// The photos of one composition decoded on worker threads, all at once, so that the event loop
// never waits for a decode. The GUI thread finds the files and takes the image options
// (TAlbum::PreparePhoto); the workers only decode into fresh bitmaps. The results come back on
// the GUI thread, and only those of the latest Start: a later Start, or Cancel, drops whatever
// an earlier one still decodes.
#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "imglib/TImgCtx.h"
#include "imglib/worker_pool.h"

class QSize;
class QString;
class TAlbum;
class TAlbumPage;
class TAppCore;

class PhotoPreparation : public QObject {
public:
    // A page's photo, turned by its rotation letter; or one of the album's patterns (slot then
    // says which: TAlbum::kBkgTile, a gallery surface or a surface's whole picture for the photo
    // window, TAlbum::kSurfBackdrop + the surface), made into the background's tile when tile.
    enum class Kind { Photo, Pattern };
    struct Job {
        int slot = -1;
        OrbImgUt::PreparedLoad load;
        char rotation = ' ';
        Kind kind = Kind::Photo;
        bool tile = false;
    };
    struct Result {
        int slot = -1;
        bool ok = false;
        std::unique_ptr<OrbImgUt::TDibImg> img;  // null when the decode failed
        bool late = false;  // not come within the time limit: stopped, and failed
    };
    using Done = std::function<void(std::vector<Result>& results)>;

    // threads: decodes run at once on a pool of this object's own; 0 for the pool that all
    // preparations share, one thread per processor and never fewer than a page's photos.
    explicit PhotoPreparation(int threads = 0);
    // Drops what is on its way and waits for the decodes that have begun, which stop early.
    ~PhotoPreparation() override;

    // Decodes the jobs; done runs on this object's thread once all have finished, unless a later
    // Start or Cancel came first. Jobs not yet begun when that happens are not decoded at all, and
    // those begun give up at their next read.
    void Start(std::vector<Job> jobs, Done done);
    // From the next Start on: once ms have passed since a Start, done runs with what has come,
    // the decodes still on their way stopped (a decoding child killed) and their results failed
    // and late, the first late file said (TAlbum::SayNotDecodedInTime). 0, as at first: no limit.
    void SetTimeLimit(int ms) { m_limitMs = ms; }
    void Cancel();
    bool Busy() const { return m_batch != nullptr; }
    // Decodes of a higher priority begin first where preparations share the pool; 0 at first.
    void SetPriority(int priority) { m_priority = priority; }

private:
    struct Batch;
    void Finish(const std::shared_ptr<Batch>& batch);
    void LimitReached();

    std::unique_ptr<OrbImgUt::WorkerPool> m_ownPool;
    OrbImgUt::WorkerPool* m_pool = nullptr;
    std::shared_ptr<Batch> m_batch;
    int m_priority = 0;
    int m_limitMs = 0;
    QTimer m_limit;  // on this object's thread, never a wait
    // This object's decodes on the pool: the destructor waits for them alone.
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
};

// The slots whose photos a composition of the page at W x H draws and that are not loaded at that
// size yet: those with a photo in the page view, the one shown in the single-photo view. A slot
// whose photo failed is not asked for again.
std::vector<int> SlotsToPrepare(const TAlbumPage& page, bool singleView, int slot, int W, int H);
// Their loads, the files found here; a photo whose file is not found is left out. mayAsk false: no
// asking for the CD (a page read ahead of its time).
std::vector<PhotoPreparation::Job> PhotoJobs(TAlbum& album, const TAlbumPage& page, const std::vector<int>& wanted,
                                             int W, int H, bool mayAsk = true);
// Starts prep on the album's patterns among `which` (TAlbum::kBkgTile, gallery surfaces 0..2, their
// backdrops) that it wants loaded; once decoded they are handed back to it, a failed one remembered
// as such, and then `then` runs. Patterns of the same file share one decode of it. False, with
// nothing started, when none is wanted.
bool PreparePatterns(PhotoPreparation& prep, TAlbum& album, std::initializer_list<int> which,
                     std::function<void()> then);
// The load of a pattern file outside any album (a dialog's preview): with reduce, made into the
// background's tile (TAppCore::TilesPattern); without, or for a file not made into a tile,
// keeping at least `side` of both sides (0: the whole picture).
PhotoPreparation::Job PatternFileJob(const TAppCore& core, const QString& path, bool reduce, int side = 0);
// The bytes of the photos the page holds.
size_t PhotoBytes(const TAlbumPage& page);
// The size a photo's decode for the W x H box gives, turned by its rotation letter, from the file's
// header read on its own, no pixel decoded; the W x H box when the header gives no size (a video).
QSize ExpectedSize(const OrbImgUt::PreparedLoad& load, char rotation, int W, int H);
// The bytes the jobs' bitmaps will take, by ExpectedSize.
size_t EstimatedBytes(const std::vector<PhotoPreparation::Job>& jobs, int W, int H);
