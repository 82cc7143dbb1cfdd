// A photo that does not decode says why: each reason goes to standard error once per run, with the
// first file that met it, and a load that was stopped is no failure and says nothing. One that has
// not come within the decode limit, on a page or in the gallery, says so the same way. The decodes
// run in a process of this test program's own, started from a folder without the image decoder
// program beside it, as an installation that lacks it.
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/TAlbum.h"
#include "core/decode_pool.h"
#include "core/photo_preparation.h"
#include "gallery/hanging_decodes.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "tests/support/event_wait.h"
#include "tests/support/fresh_process.h"
#include "tests/support/pool_gate.h"
#include "tests/support/test_core.h"
#include "tools/lib/grainy_photo.h"

namespace {

enum class Bytes { Jp2, CutPng, WholePng, CutBmp };

struct Decode {
    const char* file;
    Bytes bytes;
    bool stopped;
    bool loads;
};

// In the order they decode. The stopped ones come first: had they said anything, it would be the
// lines naming them, and the reasons the later files meet would not be new.
const Decode kDecodes[] = {
    {"stopped.jp2", Bytes::Jp2, true, false},
    {"stopped-cut.bmp", Bytes::CutBmp, true, false},
    {"whole.png", Bytes::WholePng, false, true},
    {"first.jp2", Bytes::Jp2, false, false},  // no decoder program to run
    {"second.jp2", Bytes::Jp2, false, false},
    {"cut.png", Bytes::CutPng, false, false},
    {"cut-again.png", Bytes::CutPng, false, false},
};

// Photos that would decode, held until the limits have passed: the gallery's next photograph at
// one limit, then a page of two at another, then one more at the first limit again.
const char* const kGalleryLate = "gallery-late.png";
const char* const kPageLate[] = {"late.png", "late-again.png"};
const char* const kLateOnceMore = "late-once-more.png";
constexpr int kGalleryLimitMs = 100;
constexpr int kPageLimitMs = 200;

std::vector<uint8_t> FileBytes(Bytes kind) {
    const std::unique_ptr<OrbImgUt::TDibImg> picture = grainy::Photo(40, 30);
    switch (kind) {
    case Bytes::Jp2:
        return grainy::Saved(*picture, OrbImgUt::ImgType::Jp2);
    case Bytes::WholePng:
        return grainy::Saved(*picture, OrbImgUt::ImgType::Png);
    case Bytes::CutPng: {
        std::vector<uint8_t> png = grainy::Saved(*picture, OrbImgUt::ImgType::Png);
        png.resize(png.size() / 2);
        return png;
    }
    case Bytes::CutBmp: {
        std::vector<uint8_t> bmp = grainy::Saved(*picture, OrbImgUt::ImgType::Bmp);
        bmp.resize(40);
        return bmp;
    }
    }
    return {};
}

// The gallery's next photograph held on its pool until the hanging has given it up.
void GalleryMeetsTheLimit(TAlbum& album, const QString& folder) {
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    HangingDecodes queue;
    queue.SetDecoder([open](const OrbImgUt::PreparedLoad&, char, std::unique_ptr<OrbImgUt::TDibImg>&) {
        open.wait();
        return false;
    });
    const OrbImgUt::PreparedLoad load = album.PreparePhoto(folder + '/' + kGalleryLate, 0, 0, ' ');
    SetDecodeLimitMs(kGalleryLimitMs);
    queue.Add(1, 0, kGalleryLate, &load, ' ');
    EXPECT_TRUE(TurnEventsUntil([&] { return queue.FrontReady(); }, "the gallery's limit"));
    SetDecodeLimitMs(0);
    EXPECT_TRUE(queue.TakeFront().unreadable);
    gate.set_value();
    LookAheadPool().WaitForDone();
}

// Pages whose photos wait behind the pool's every thread until their limit has passed.
void PagesMeetTheLimit(TAlbum& album, const QString& folder) {
    PhotoPreparation page, again;
    const auto run = [&](PhotoPreparation& prep, int limitMs, std::vector<const char*> files) {
        std::vector<PhotoPreparation::Job> jobs;
        for (const char* file : files)
            jobs.push_back({int(jobs.size()), album.PreparePhoto(folder + '/' + file, 0, 0, ' '), ' '});
        prep.SetTimeLimit(limitMs);
        std::vector<bool> late;
        prep.Start(std::move(jobs), [&](std::vector<PhotoPreparation::Result>& results) {
            for (const PhotoPreparation::Result& r : results) late.push_back(r.late && !r.img);
        });
        EXPECT_TRUE(TurnEventsUntil([&] { return !late.empty(); }, "the page's limit"));
        EXPECT_EQ(late, std::vector<bool>(files.size(), true));
    };
    // After the preparations, so that it lets their decodes go before they wait for them.
    PoolGate gate(SharedDecodePool());
    ASSERT_TRUE(gate.Closed());
    run(page, kPageLimitMs, {kPageLate[0], kPageLate[1]});
    run(again, kGalleryLimitMs, {kLateOnceMore});
}

// The part run in the process of its own: every decode of the table, as the show's and the
// gallery's workers run them, each with a stop of its own (which a JPEG-2000 photo decodes in a
// child for).
void DecodeAll(const QString& folder) {
    TestCore t;
    TAlbum album(&t.Make());
    const std::atomic<bool> stopped{true}, going{false};
    for (const Decode& d : kDecodes) {
        OrbImgUt::PreparedLoad load = album.PreparePhoto(folder + '/' + d.file, 0, 0, ' ');
        load.job.stop = d.stopped ? &stopped : &going;
        std::unique_ptr<OrbImgUt::TDibImg> img;
        EXPECT_EQ(TAlbum::DecodePhoto(load, ' ', img), d.loads) << d.file;
        EXPECT_EQ(img != nullptr, d.loads) << d.file;
    }
    GalleryMeetsTheLimit(album, folder);
    PagesMeetTheLimit(album, folder);
}

TEST(FailedPhoto, SaysEachReasonOnceWithTheFirstFileThatMetIt) {
    if (const QString part = TestPartHere(); !part.isEmpty()) return DecodeAll(part);

    QTemporaryDir photos;
    ASSERT_TRUE(photos.isValid());
    for (const Decode& d : kDecodes) {
        const std::vector<uint8_t> bytes = FileBytes(d.bytes);
        ASSERT_FALSE(bytes.empty()) << d.file;
        QFile file(photos.filePath(d.file));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    }
    const std::vector<uint8_t> whole = FileBytes(Bytes::WholePng);
    for (const char* late : {kGalleryLate, kPageLate[0], kPageLate[1], kLateOnceMore}) {
        QFile file(photos.filePath(late));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(whole.data()), qint64(whole.size())), qint64(whole.size()));
    }
    // This program again, linked into a folder of its own: the decoder program is looked for there.
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir bin(QFileInfo(self).dir().filePath(QStringLiteral("no-decoder-XXXXXX")));
    ASSERT_TRUE(bin.isValid());
    const QString program = bin.filePath(QFileInfo(self).fileName());
    ASSERT_TRUE(link(QFile::encodeName(self).constData(), QFile::encodeName(program).constData()) == 0 ||
                QFile::copy(self, program));
    ASSERT_FALSE(QFile::exists(bin.filePath(QStringLiteral("tavross-image-load"))));

    QProcess run;
    ASSERT_TRUE(StartTestPart(run, photos.path(), program));
    // Only a hang guard.
    if (!run.waitForFinished(240000)) {
        run.kill();
        run.waitForFinished();
        FAIL() << "the decodes' process still ran after four minutes";
    }
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(run.readAllStandardError());
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << err.toStdString();
    ASSERT_EQ(run.exitCode(), 0) << out.toStdString() << err.toStdString();

    std::vector<std::string> said;
    for (const QString& line : err.split('\n'))
        if (line.startsWith(QLatin1String("tavross: "))) said.push_back(line.toStdString());
    ASSERT_EQ(said.size(), 4u) << err.toStdString();
    const auto saying = [&](const char* file, const char* why) {
        return "tavross: " + photos.filePath(file).toStdString() + ": " + why;
    };
    EXPECT_EQ(said[0], saying("first.jp2", "image decoder program not found"));
    const std::string cut = saying("cut.png", "");
    EXPECT_TRUE(said[1].starts_with(cut) && said[1].size() > cut.size()) << said[1];
    EXPECT_EQ(said[2], saying(kGalleryLate, "not decoded within 0.1 seconds"));
    EXPECT_EQ(said[3], saying(kPageLate[0], "not decoded within 0.2 seconds"));
}

}  // namespace
