// Photos decoded on worker threads give the bitmaps a load on the calling thread gives, failures
// included; a photo that failed is not asked for again; only the latest preparation delivers.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "core/decode_pool.h"
#include "core/photo_preparation.h"
#include "imglib/TImgCtx.h"
#include "imglib/img_save.h"
#include "imglib/jpeg_writer.h"
#include "tests/support/event_wait.h"
#include "tests/support/album_fixture.h"
#include "tests/support/pool_gate.h"
#include "tools/lib/loads_here.h"

namespace {

constexpr int kW = 640, kH = 480;

// Noisy content, so that a decode that differs anywhere shows.
QImage Noisy(int w, int h, int seed) {
    QImage img(w, h, QImage::Format_RGB888);
    uint32_t r = uint32_t(seed) * 2654435761u + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            r = r * 1664525u + 1013904223u;
            img.setPixel(x, y, qRgb((x + seed * 40) & 255, (y * 2) & 255, int(r >> 24)));
        }
    return img;
}

QByteArray Bytes(const OrbImgUt::TDibImg& img) {
    return QByteArray(reinterpret_cast<const char*>(img.Pixels()), qsizetype(img.Stride()) * img.Height());
}

struct Photo {
    int slot;
    const char* file;
    char rotation;
    bool loads;  // what a load on the GUI thread does with it
};
const Photo kPhotos[] = {
    {0, "wide.jpg", ' ', true},   {1, "tall.jpg", 'r', true},     {2, "small.png", ' ', true},
    {3, "garbage.jpg", ' ', false}, {4, "missing.jpg", ' ', false}, {5, "big.jpg", 'u', true},
    {6, "empty.png", ' ', false},  {7, "wide.jpg", 'l', true},
};

class PreparedPhotos : public ::testing::Test {
protected:
    void SetUp() override {
        const QString folder = t.dir.path() + "/album/";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(Noisy(400, 300, 1).save(folder + "wide.jpg", "JPG", 90));
        ASSERT_TRUE(Noisy(300, 500, 2).save(folder + "tall.jpg", "JPG", 90));
        ASSERT_TRUE(Noisy(90, 40, 3).save(folder + "small.png", "PNG"));
        ASSERT_TRUE(Noisy(1800, 1200, 4).save(folder + "big.jpg", "JPG", 90));
        Put(folder + "garbage.jpg", QByteArray(3000, 'x'));
        Put(folder + "empty.png", QByteArray());

        albumfile::AlbumDesc desc;
        desc.picDir = folder.toUtf8();
        desc.opts[112] = 'y';  // texture frames varying by photo
        albumfile::PageDesc page;
        for (const Photo& p : kPhotos) {
            albumfile::SlotDesc slot;
            slot.slot = p.slot;
            slot.photo = p.file;
            slot.attrs[0] = p.file;
            slot.rotation = p.rotation;
            page.filledSlots.push_back(slot);
        }
        desc.pages = {page};
        album = OpenOnScreen(t, desc, folder + "test.tvb", kW, kH, 1);
        ASSERT_TRUE(album);
    }
    static void Put(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TAlbumPage& Page() { return *album->CurPage; }

    // The page read again, its photos decoded on the workers and put into it.
    void Prepare(PhotoPreparation& prep) {
        ASSERT_TRUE(album->LoadPage(&Page(), 1));
        const std::vector<int> wanted = SlotsToPrepare(Page(), false, -1, kW, kH);
        TAlbumPage* page = &Page();
        prep.Start(PhotoJobs(*album, Page(), wanted, kW, kH), [page](std::vector<PhotoPreparation::Result>& results) {
            for (PhotoPreparation::Result& r : results) page->Imgs[size_t(r.slot)] = std::move(r.img);
        });
        ASSERT_TRUE(TurnEventsUntil([&] { return !prep.Busy(); }, "the page's photos"));
    }

    TestCore t;
    std::unique_ptr<TAlbum> album;
};

TEST_F(PreparedPhotos, WorkersGiveTheBitmapsOfALoadHere) {
    for (const Photo& p : kPhotos) LoadSlotPhoto(*album, &Page(), p.slot, kW, kH);
    std::vector<QByteArray> serial(9);
    std::vector<QSize> sizes(9);
    for (const Photo& p : kPhotos) {
        const OrbImgUt::TDibImg* img = Page().Imgs[size_t(p.slot)].get();
        ASSERT_EQ(img && img->HasPixels(), p.loads) << p.file;
        if (!img) continue;
        serial[size_t(p.slot)] = Bytes(*img);
        sizes[size_t(p.slot)] = QSize(img->Width(), img->Height());
    }

    PhotoPreparation prep(3);
    Prepare(prep);
    for (const Photo& p : kPhotos) {
        const OrbImgUt::TDibImg* img = Page().Imgs[size_t(p.slot)].get();
        ASSERT_EQ(img && img->HasPixels(), p.loads) << p.file;
        if (!img) continue;
        EXPECT_EQ(QSize(img->Width(), img->Height()), sizes[size_t(p.slot)]) << p.file;
        EXPECT_TRUE(Bytes(*img) == serial[size_t(p.slot)]) << p.file;
    }
    // Loaded at the size asked for: nothing is left to prepare but what failed, until it is known
    // to have failed.
    EXPECT_TRUE(SlotsToPrepare(Page(), false, -1, kW, kH) == (std::vector<int>{3, 4, 6}));
    EXPECT_TRUE(SlotsToPrepare(Page(), true, 5, kW, kH).empty());
    for (int s : {3, 4, 6}) Page().Failed[size_t(s)] = true;
    EXPECT_TRUE(SlotsToPrepare(Page(), false, -1, kW, kH).empty()) << "a failed photo is not decoded again";
    EXPECT_TRUE(SlotsToPrepare(Page(), true, 3, kW, kH).empty());
    ASSERT_TRUE(album->LoadPage(&Page(), 1));
    EXPECT_EQ(SlotsToPrepare(Page(), false, -1, kW, kH).size(), std::size(kPhotos)) << "the page read again tries anew";
}

// A load whose result is no longer wanted gives up at its next read instead of decoding on.
TEST_F(PreparedPhotos, StoppedLoadGivesUp) {
    for (const char* file : {"big.jpg", "small.png"}) {
        const QString path = album->FindPhotoFile(file);
        ASSERT_FALSE(path.isEmpty()) << file;
        for (const bool stop : {false, true}) {
            OrbImgUt::PreparedLoad load = album->PreparePhoto(path, kW, kH, ' ');
            const std::atomic<bool> flag{stop};
            load.job.stop = &flag;
            std::unique_ptr<OrbImgUt::TDibImg> img;
            std::string why;
            EXPECT_EQ(load.Run(img, why), !stop) << file;
        }
    }
}

// The memory estimate runs on the GUI thread: it reads a photo's header on its own, never the
// pixels. Each photo is 2000 x 500, which a decode for the 640 x 480 box reduces; a file whose
// header does not read counts as the whole box.
TEST_F(PreparedPhotos, EstimateReadsHeadersOnlyOrNothing) {
    const QString folder = album->FindPhotoFile("wide.jpg").section('/', 0, -2) + "/";
    OrbImgUt::TDibImg picture;
    ASSERT_TRUE(picture.CreateDib(2000, 500, 0, 0));
    const QImage noisy = Noisy(2000, 500, 5);
    std::memcpy(picture.Pixels(), noisy.constBits(), size_t(picture.Stride()) * 500);
    const size_t box = size_t(kW) * kH * 3;
    const char* const exts[] = {"jpg", "tif", "bmp", "png", "ppm", "tga", "jp2", "j2k", "jpc", "ras", "psd", "dng"};
    auto estimate = [&](const QString& path) {
        return EstimatedBytes({{0, album->PreparePhoto(path, kW, kH, ' '), ' '}}, kW, kH);
    };
    for (const char* ext : exts) {
        const QString path = folder + "sized." + ext;
        OrbImgUt::SaveJob job;
        job.img = &picture;
        job.rect = {0, 0, 2000, 500};
        job.type = *album->ImgCtx->TypeOf(path);
        std::vector<uint8_t> bytes;
        std::string why;
        ASSERT_TRUE(OrbImgUt::WriterFor(job.type)(job, bytes, why)) << ext << ": " << why;
        Put(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));

        const OrbImgUt::PreparedLoad load = album->PreparePhoto(path, kW, kH, ' ');
        std::unique_ptr<OrbImgUt::TDibImg> decoded;
        ASSERT_TRUE(load.Run(decoded, why)) << ext << ": " << why;
        const size_t bitmap = size_t(decoded->Width()) * size_t(decoded->Height()) * 3;
        ASSERT_NE(bitmap, box) << ext;
        EXPECT_EQ(estimate(path), bitmap) << ext;
    }
    EXPECT_EQ(estimate(folder + "garbage.jpg"), box);

    // A JPEG whose header reads but whose pixels cannot be decoded (its quantisation table is
    // missing): a decode fails, the header alone still gives the size.
    std::vector<uint8_t> jpeg = jpegwrite::Write({.width = 2000, .height = 500});
    const uint8_t sof[] = {0xFF, 0xC0};
    const auto at = std::search(jpeg.begin(), jpeg.end(), std::begin(sof), std::end(sof));
    ASSERT_GT(jpeg.end() - at, 12);
    at[12] = 3;  // the first component's table
    const QString broken = folder + "broken.jpg";
    Put(broken, QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())));
    std::unique_ptr<OrbImgUt::TDibImg> decoded;
    std::string why;
    ASSERT_FALSE(album->PreparePhoto(broken, kW, kH, ' ').Run(decoded, why)) << "the fixture decodes";
    EXPECT_EQ(estimate(broken), estimate(folder + "sized.jpg"));
}

TEST_F(PreparedPhotos, OnlyTheLatestPreparationDelivers) {
    PhotoPreparation prep(1);
    std::vector<int> delivered;
    const std::vector<int> wanted{0, 5};
    prep.Start(PhotoJobs(*album, Page(), wanted, kW, kH), [&](auto&) { delivered.push_back(1); });
    prep.Start(PhotoJobs(*album, Page(), wanted, kW, kH), [&](auto&) { delivered.push_back(2); });
    prep.Start(PhotoJobs(*album, Page(), wanted, kW, kH), [&](auto&) { delivered.push_back(3); });
    prep.Cancel();
    prep.Start(PhotoJobs(*album, Page(), {1}, kW, kH), [&](std::vector<PhotoPreparation::Result>& results) {
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].slot, 1);
        EXPECT_TRUE(results[0].ok && results[0].img);
        delivered.push_back(4);
    });
    ASSERT_TRUE(TurnEventsUntil([&] { return !prep.Busy(); }, "the last photos"));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, (std::vector<int>{4}));
}

// A preparation with a time limit delivers at the limit, whatever still waits: the decodes held on
// the pool fail as late, and nothing more is delivered when they are let go. Without a limit it
// waits for them.
TEST_F(PreparedPhotos, TheLimitDeliversWhatCameAndStopsTheRest) {
    for (const bool limited : {true, false}) {
        PhotoPreparation prep;
        if (limited) prep.SetTimeLimit(1);
        int deliveries = 0;
        std::vector<PhotoPreparation::Result> results;
        PoolGate gate(SharedDecodePool());
        ASSERT_TRUE(gate.Closed());
        prep.Start(PhotoJobs(*album, Page(), {1, 5}, kW, kH), [&](auto& r) {
            ++deliveries;
            results = std::move(r);
        });
        if (!limited) {
            // Held, it is still on its way however long the events turn; then it comes whole.
            QCoreApplication::processEvents();
            EXPECT_TRUE(prep.Busy());
            gate.Open();
            ASSERT_TRUE(TurnEventsUntil([&] { return !prep.Busy(); }, "the held photos once let go"));
            ASSERT_EQ(results.size(), 2u);
            for (const PhotoPreparation::Result& r : results) EXPECT_TRUE(r.ok && r.img && !r.late) << r.slot;
            continue;
        }
        ASSERT_TRUE(TurnEventsUntil([&] { return !prep.Busy(); }, "the limit"));
        ASSERT_EQ(deliveries, 1);
        ASSERT_EQ(results.size(), 2u);
        for (const PhotoPreparation::Result& r : results) {
            EXPECT_TRUE(r.late) << r.slot;
            EXPECT_FALSE(r.ok) << r.slot;
            EXPECT_EQ(r.img, nullptr) << r.slot;
        }
        EXPECT_EQ(results[0].slot, 1);
        EXPECT_EQ(results[1].slot, 5);
        gate.Open();
        QCoreApplication::processEvents();
        EXPECT_EQ(deliveries, 1) << "the stopped decodes deliver nothing when let go";
    }
}

}  // namespace
