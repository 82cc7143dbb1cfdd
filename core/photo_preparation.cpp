/*
 * PhotoPreparation runs a batch of decode jobs on a worker pool and hands the results back on its
 * own thread. Start wraps the jobs in a Batch shared with each worker, gives every job its own
 * stop flag and queues one worker per job. Each worker writes only its own result entry, marks it
 * finished, and the worker that brings the count of unfinished jobs to zero posts Finish. Finish
 * delivers only a batch that is still current: Cancel or a later Start drops it, and the timer's
 * LimitReached delivers early and stops the unfinished jobs. The free functions pick the slots,
 * build photo and pattern jobs, and estimate bitmap memory.
 */
#include "core/photo_preparation.h"

#include <QSize>
#include <atomic>
#include <string>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "core/album_page_photo.h"
#include "core/decode_pool.h"
#include "core/pattern_decodes.h"
#include "imglib/TDibImg.h"
#include "imglib/child_load.h"
#include "imglib/jpeg_reader.h"
#include "imglib/load_img.h"

// Shared by the object and every worker lambda, so it outlives a Cancel while workers still write
// into it.
struct PhotoPreparation::Batch {
    explicit Batch(std::vector<Job> j, Done d)
        : jobs(std::move(j)), done(std::move(d)), left(int(jobs.size())),
          stops(std::make_unique<std::atomic<bool>[]>(jobs.size())),
          finished(std::make_unique<std::atomic<bool>[]>(jobs.size())) {
        // Sized once and never resized, so each worker's reference to its entry stays valid.
        results.resize(jobs.size());
    }
    // Every decode told to stop: what was queued is not begun, what runs gives up.
    void StopAll() {
        // Finish and LimitReached test dropped, so nothing from this batch is delivered after
        // this.
        dropped = true;
        for (size_t i = 0; i < jobs.size(); ++i) stops[i] = true;
    }
    std::vector<Job> jobs;
    Done done;
    std::vector<Result> results;  // entry i written only by the worker of job i, until finished[i]
    // Counts the jobs not yet finished; the worker that brings it to zero posts Finish.
    std::atomic<int> left;
    std::atomic<bool> dropped{false};
    // Each job's own stop, so that the limit stops the late ones alone.
    std::unique_ptr<std::atomic<bool>[]> stops;
    // Stored with release by a worker after its result is written; LimitReached loads it with
    // acquire before moving that result.
    std::unique_ptr<std::atomic<bool>[]> finished;
};

// A positive threads gives this object a pool of its own; zero or less uses the shared decode
// pool.
PhotoPreparation::PhotoPreparation(int threads) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &PhotoPreparation::LimitReached);
    if (threads > 0) {
        m_ownPool = std::make_unique<OrbImgUt::WorkerPool>(threads);
        m_pool = m_ownPool.get();
    } else {
        m_pool = &SharedDecodePool();
    }
}

// Cancel comes first so the decodes still running see their stops, then the wait keeps any worker
// from touching this object after it is gone.
PhotoPreparation::~PhotoPreparation() {
    Cancel();
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_running == 0; });
}

// Stopping the timer here keeps LimitReached from firing for a batch that was dropped.
void PhotoPreparation::Cancel() {
    m_limit.stop();
    if (!m_batch) return;
    m_batch->StopAll();
    m_batch.reset();
    // A decode waiting for its child process sees the stop now, not at its next look.
    OrbImgUt::WakeStoppedLoads();
}

// Cancel first: only the newest batch is ever current.
void PhotoPreparation::Start(std::vector<Job> jobs, Done done) {
    Cancel();
    auto batch = std::make_shared<Batch>(std::move(jobs), std::move(done));
    // A dropped batch's decodes that have begun give up at their next read.
    for (size_t i = 0; i < batch->jobs.size(); ++i) batch->jobs[i].load.job.stop = &batch->stops[i];
    m_batch = batch;
    if (m_limitMs > 0) m_limit.start(m_limitMs);
    if (batch->jobs.empty()) {
        // An empty batch still gets its done, queued so that it runs after Start returns, as it
        // would with decodes.
        QMetaObject::invokeMethod(this, [this, batch] { Finish(batch); }, Qt::QueuedConnection);
        return;
    }
    for (size_t i = 0; i < batch->jobs.size(); ++i) {
        {
            std::lock_guard lock(m_mutex);
            // Counted before the job is queued, so the destructor cannot see zero while a worker
            // is still to come.
            ++m_running;
        }
        m_pool->Start([this, batch, i] {
            const Job& job = batch->jobs[i];
            Result& result = batch->results[i];
            // The slot is set even when the job is stopped, so every result says which slot it
            // belongs to.
            result.slot = job.slot;
            // A job stopped before it begins leaves ok false and img null.
            if (!OrbImgUt::JobStopped())
                result.ok = job.kind == Kind::Pattern ? TAppCore::DecodePattern(job.load, job.tile, result.img)
                                                      : TAlbum::DecodePhoto(job.load, job.rotation, result.img);
            batch->finished[i].store(true, std::memory_order_release);
            // The destructor waits for this worker, so the object outlives the call.
            if (--batch->left == 0)
                QMetaObject::invokeMethod(this, [this, batch] { Finish(batch); }, Qt::QueuedConnection);
            // The count drops under the mutex, after the last use of batch fields, so the
            // destructor's wait is not missed.
            std::lock_guard lock(m_mutex);
            if (--m_running == 0) m_idle.notify_all();
        }, &batch->stops[i], m_priority);
    }
}

void PhotoPreparation::Finish(const std::shared_ptr<Batch>& batch) {
    // A stale batch fails the identity test, and so does one LimitReached already delivered, since
    // that moved m_batch out.
    if (batch != m_batch || batch->dropped) return;
    m_limit.stop();
    // Reset before done, so a Start called from inside done does not drop this batch.
    m_batch.reset();
    batch->done(batch->results);
}

void PhotoPreparation::LimitReached() {
    // Moving the batch out makes Busy false and makes its later Finish return early.
    const std::shared_ptr<Batch> batch = std::move(m_batch);
    if (!batch || batch->dropped) return;
    // The late decodes' entries stay theirs, as their workers may still write them.
    std::vector<Result> results(batch->jobs.size());
    bool stopped = false;
    for (size_t i = 0; i < batch->jobs.size(); ++i) {
        results[i].slot = batch->jobs[i].slot;
        // Example with three jobs where only job 1 is still running: entries 0 and 2 are moved
        // over, entry 1 is failed and late, and stops[1] is set.
        if (batch->finished[i].load(std::memory_order_acquire)) {
            results[i] = std::move(batch->results[i]);
        } else {
            batch->stops[i] = true;
            results[i].late = true;
            // Only the first late file is reported.
            if (!stopped) TAlbum::SayNotDecodedInTime(batch->jobs[i].load.job.path, m_limitMs);
            stopped = true;
        }
    }
    if (stopped) OrbImgUt::WakeStoppedLoads();
    batch->done(results);
}

std::vector<int> SlotsToPrepare(const TAlbumPage& page, bool singleView, int slot, int W, int H) {
    std::vector<int> wanted;
    for (int s = 0; s < kPageSlots; ++s) {
        const TSlotRec& rec = page.Slots[size_t(s)];
        const bool shown = singleView ? s == slot : rec.HasPhoto() || rec.HasAny();
        // Slots with no photo name, or whose photo already failed, are skipped.
        if (!shown || page.Attr[size_t(s)][kAttrPhoto].isEmpty() || page.Failed[size_t(s)]) continue;
        const OrbImgUt::TDibImg* img = page.Imgs[size_t(s)].get();
        // A loaded image is kept only when KeepLoadedPhoto accepts it for W x H.
        if (!img || !KeepLoadedPhoto(*img, W, H)) wanted.push_back(s);
    }
    return wanted;
}

std::vector<PhotoPreparation::Job> PhotoJobs(TAlbum& album, const TAlbumPage& page, const std::vector<int>& wanted,
                                             int W, int H, bool mayAsk) {
    std::vector<PhotoPreparation::Job> jobs;
    for (int s : wanted) {
        const QString path = album.FindPhotoFile(page.Attr[size_t(s)][kAttrPhoto], mayAsk);
        // A photo whose file is not found gets no job, so the jobs can be fewer than wanted.
        if (path.isEmpty()) continue;
        const char rotation = page.Slots[size_t(s)].Rotation();
        jobs.push_back({s, album.PreparePhoto(path, W, H, rotation), rotation});
    }
    return jobs;
}

bool PreparePatterns(PhotoPreparation& prep, TAlbum& album, std::initializer_list<int> which,
                     std::function<void()> then) {
    std::vector<int> wanted;
    QStringList files;
    for (int w : which)
        if (album.PatternWanted(w)) {
            wanted.push_back(w);
            files.push_back(album.PatternFile(w));
        }
    if (wanted.empty()) return false;
    // Patterns of one file decode once, at the largest side any of them keeps (0, the whole
    // picture, is the largest); the others take theirs from that decode, which is kept for them
    // until the batch is over.
    const auto largest = [](int a, int b) { return a == 0 || b == 0 ? 0 : a > b ? a : b; };
    std::vector<PhotoPreparation::Job> jobs;
    // Each file named by more than one wanted pattern, listed once.
    QStringList shared;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const QString& file = files[qsizetype(i)];
        int side = album.PatternSide(wanted[i]);
        for (size_t other = 0; other < wanted.size(); ++other)
            if (other != i && files[qsizetype(other)] == file) {
                side = largest(side, album.PatternSide(wanted[other]));
                if (!shared.contains(file)) shared.push_back(file);
            }
        jobs.push_back({wanted[i], album.Core->PreparePattern(file, side), ' ', PhotoPreparation::Kind::Pattern,
                        album.PatternTiled(wanted[i])});
    }
    // keep rides inside done, so the pictures of shared files stay kept until the batch holding
    // done is destroyed.
    std::shared_ptr<void> keep = shared.isEmpty() ? nullptr : pattern_decodes::KeepPictures(shared);
    prep.Start(std::move(jobs), [&album, then = std::move(then), keep](std::vector<PhotoPreparation::Result>& results) {
        // Every result is handed back, failed ones with a null image.
        for (PhotoPreparation::Result& r : results) album.TakePattern(r.slot, std::move(r.img));
        then();
    });
    return true;
}

PhotoPreparation::Job PatternFileJob(const TAppCore& core, const QString& path, bool reduce, int side) {
    const bool tile = TAppCore::TilesPattern(path, reduce);
    // A tiled pattern always decodes at kTileSide, whatever side was passed.
    return {0, core.PreparePattern(path, tile ? TAppCore::kTileSide : side), ' ', PhotoPreparation::Kind::Pattern,
            tile};
}

QSize ExpectedSize(const OrbImgUt::PreparedLoad& load, char rotation, int W, int H) {
    int64_t fw = 0, fh = 0, w = W, h = H;
    std::string why;
    // JPEG decodes scale by num/8, rounded up: a 4000 x 3000 file at num 2 gives (8000 + 7) / 8 =
    // 1000 by 750.
    if (load.ReadSize(fw, fh, why) && load.type == OrbImgUt::ImgType::Jpeg) {
        const int64_t num = OrbImgUt::JpegScaleNum(int32_t(fw), int32_t(fh), load.job.maxW, load.job.maxH);
        w = (fw * num + 7) / 8;
        h = (fh * num + 7) / 8;
    } else if (fw > 0 && fh > 0) {
        const OrbImgUt::ReducedSize r = OrbImgUt::ReduceToFit(fw, fh, load.job.maxW, load.job.maxH);
        w = r.w;
        h = r.h;
    }
    // A quarter turn swaps width and height.
    const bool quarter = rotation == 'r' || rotation == 'l';
    return quarter ? QSize(int(h), int(w)) : QSize(int(w), int(h));
}

size_t EstimatedBytes(const std::vector<PhotoPreparation::Job>& jobs, int W, int H) {
    size_t bytes = 0;
    for (const PhotoPreparation::Job& job : jobs) {
        const QSize size = ExpectedSize(job.load, job.rotation, W, H);
        // Three bytes per pixel, with no row padding and no alpha counted: 1000 x 750 gives
        // 2,250,000.
        bytes += size_t(size.width()) * size_t(size.height()) * 3;
    }
    return bytes;
}

size_t PhotoBytes(const TAlbumPage& page) {
    size_t bytes = 0;
    for (const std::unique_ptr<OrbImgUt::TDibImg>& img : page.Imgs)
        if (img && img->HasPixels()) bytes += size_t(img->Stride()) * size_t(img->Height()) + img->Alpha.size();
    return bytes;
}
