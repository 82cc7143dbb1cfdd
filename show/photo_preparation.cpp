#include "show/photo_preparation.h"

#include <QThread>
#include <atomic>
#include <string>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/album_page_photo.h"
#include "imglib/TDibImg.h"

struct PhotoPreparation::Batch {
    explicit Batch(std::vector<Job> j, Done d) : jobs(std::move(j)), done(std::move(d)), left(int(jobs.size())) {
        results.resize(jobs.size());
    }
    std::vector<Job> jobs;
    Done done;
    std::vector<Result> results;  // entry i written only by the worker of job i
    std::atomic<int> left;
    std::atomic<bool> dropped{false};
};

PhotoPreparation::PhotoPreparation(int threads) {
    // At least a page's nine photos at once: on eight processors a ninth decode waiting for a free
    // thread would double the page's time, where the scheduler shares nine among eight.
    m_pool.setMaxThreadCount(threads > 0 ? threads : std::max(kPageSlots, QThread::idealThreadCount()));
}

PhotoPreparation::~PhotoPreparation() {
    Cancel();
    m_pool.waitForDone();
}

void PhotoPreparation::Cancel() {
    if (m_batch) m_batch->dropped = true;
    m_batch.reset();
}

void PhotoPreparation::Start(std::vector<Job> jobs, Done done) {
    Cancel();
    auto batch = std::make_shared<Batch>(std::move(jobs), std::move(done));
    // A dropped batch's decodes that have begun give up at their next read.
    for (Job& job : batch->jobs) job.load.job.stop = &batch->dropped;
    m_batch = batch;
    if (batch->jobs.empty()) {
        QMetaObject::invokeMethod(this, [this, batch] { Finish(batch); }, Qt::QueuedConnection);
        return;
    }
    for (size_t i = 0; i < batch->jobs.size(); ++i) {
        m_pool.start([this, batch, i] {
            const Job& job = batch->jobs[i];
            Result& result = batch->results[i];
            result.slot = job.slot;
            if (!batch->dropped) result.ok = TAlbum::DecodePhoto(job.load, job.rotation, result.img);
            // The destructor waits for this worker, so the object outlives the call.
            if (--batch->left == 0)
                QMetaObject::invokeMethod(this, [this, batch] { Finish(batch); }, Qt::QueuedConnection);
        });
    }
}

void PhotoPreparation::Finish(const std::shared_ptr<Batch>& batch) {
    if (batch != m_batch || batch->dropped) return;
    m_batch.reset();
    batch->done(batch->results);
}

std::vector<int> SlotsToPrepare(const TAlbumPage& page, bool singleView, int slot, int W, int H) {
    std::vector<int> wanted;
    for (int s = 0; s < kPageSlots; ++s) {
        const TSlotRec& rec = page.Slots[size_t(s)];
        const bool shown = singleView ? s == slot : rec.HasPhoto() || rec.HasAny();
        if (!shown || page.Attr[size_t(s)][kAttrPhoto].isEmpty()) continue;
        const OrbImgUt::TDibImg* img = page.Imgs[size_t(s)].get();
        if (!img || !KeepLoadedPhoto(*img, W, H)) wanted.push_back(s);
    }
    return wanted;
}

std::vector<PhotoPreparation::Job> PhotoJobs(TAlbum& album, const TAlbumPage& page, const std::vector<int>& wanted,
                                             int W, int H, bool mayAsk) {
    std::vector<PhotoPreparation::Job> jobs;
    for (int s : wanted) {
        const QString path = album.FindPhotoFile(page.Attr[size_t(s)][kAttrPhoto], mayAsk);
        if (path.isEmpty()) continue;
        const char rotation = page.Slots[size_t(s)].Rotation();
        jobs.push_back({s, album.PreparePhoto(path, W, H, rotation), rotation});
    }
    return jobs;
}

size_t PhotoBytes(const TAlbumPage& page) {
    size_t bytes = 0;
    for (const std::unique_ptr<OrbImgUt::TDibImg>& img : page.Imgs)
        if (img && img->HasPixels()) bytes += size_t(img->Stride()) * size_t(img->Height()) + img->Alpha.size();
    return bytes;
}
