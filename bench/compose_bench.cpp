// Composing an album page of nine 24-megapixel JPEGs at 1920 x 1080 (photos loaded for the screen,
// laid out, framed, captioned) against the sum of nine bare libjpeg-turbo decodes of the same files
// at the same DCT scale. "Ratio" alternates the two and reports composed / bare. BM_LoadNine and
// BM_LoadImgNine split the composition's time: its photo loads, and the same decodes one at a time.
// "PreparedRatio" is the page as the show prepares it (the nine photos decoded on worker threads
// at once, then composed) over the same serial sum of bare decodes. "FramedComposeRatio" is a
// framed page's composition with its frame images kept over one that decodes them first.
#include <benchmark/benchmark.h>

#include "bench/bare_jpeg.h"
#include "bench/bench_ratio.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "core/TAlbum.h"
#include "core/decode_pool.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "core/photo_preparation.h"
#include "core/resource_textures.h"
#include "show/slide_compose.h"
#include "imglib/TImgCtx.h"
#include "imglib/jpeg_reader.h"
#include "platform/config_store.h"
#include "platform/help_window.h"
#include "platform/memory_tuning.h"
#include "platform/prompt.h"
#include "platform/random_source.h"
#include "tools/lib/camera_album.h"
#include "tools/lib/loads_here.h"

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080, kPhotos = camalbum::kPerPage;

struct Fixture {
    QTemporaryDir dir;
    std::vector<QString> photos;
    platform::ConfigStore store{platform::ConfigPaths::InFolder(dir.path())};
    platform::SystemRandom random{7};
    platform::RecordingPrompt prompt;
    platform::QtHelpWindow help;
    std::unique_ptr<TAppCore> core;
    std::unique_ptr<TAlbum> album;
    std::unique_ptr<TSlideComposer> composer;
    bool ok = false;

    Fixture() {
        QString path, why;
        if (!camalbum::MakeCameraAlbum(dir.path(), 1, path, photos, why)) return;

        platform::SystemFolders folders;
        folders.commonAppData = dir.path() + "/common";
        folders.userAppData = dir.path() + "/user";
        folders.temp = dir.path() + "/tmp";
        folders.pictures = dir.path() + "/pictures";
        folders.programDir = dir.path() + "/program/";
        core = std::make_unique<TAppCore>(nullptr, QStringLiteral("TavroSS"),
                                          TCoreEnv{store, random, prompt, help, folders, {}});
        core->ScreenW = kScreenW;
        core->ScreenH = kScreenH;
        album = std::make_unique<TAlbum>(core.get());
        if (!album->Open(path)) return;
        composer = std::make_unique<TSlideComposer>(*core, album.get());
        ok = true;
    }
};

// Made on first use and destroyed by main while the application still exists (the title panel
// is a widget).
std::unique_ptr<Fixture> g_fixture;
Fixture& Shared() {
    if (!g_fixture) g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

// Reading the page again drops its bitmaps, so every composition follows nine photo loads here.
int Composed(Fixture& f) {
    if (!f.album->LoadPage(f.album->CurPage.get(), 1)) return 0;
    for (int s = 0; s < kPhotos; ++s) LoadSlotPhoto(*f.album, f.album->CurPage.get(), s, kScreenW, kScreenH);
    TSlideView view;
    view.page = 1;
    view.showTitles = true;
    if (!f.composer->Compose(view).composed) return 0;
    int drawn = 0;
    for (const OrbImgUt::TRect& r : f.album->CurPage->Rects) drawn += r.right > 0;
    return drawn;
}

// The same page as the show prepares it: decoded on the workers, composed when all have arrived.
int Prepared(Fixture& f, PhotoPreparation& prep) {
    TAlbumPage* page = f.album->CurPage.get();
    if (!f.album->LoadPage(page, 1)) return 0;
    const std::vector<int> wanted = SlotsToPrepare(*page, false, -1, kScreenW, kScreenH);
    prep.Start(PhotoJobs(*f.album, *page, wanted, kScreenW, kScreenH), [page](std::vector<PhotoPreparation::Result>& results) {
        for (PhotoPreparation::Result& r : results) page->Imgs[size_t(r.slot)] = std::move(r.img);
    });
    while (prep.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    TSlideView view;
    view.page = 1;
    view.showTitles = true;
    if (!f.composer->Compose(view).composed) return 0;
    int drawn = 0;
    for (const OrbImgUt::TRect& r : page->Rects) drawn += r.right > 0;
    return drawn;
}

int Bare(Fixture& f) {
    int n = 0;
    for (const QString& p : f.photos) n += BareJpegDecode(p, kScreenW, kScreenH) > 0;
    return n;
}

// Where the prepared page's time goes, as counters in milliseconds per page: finding the files
// (GUI thread), the decodes on the workers (from Start until the results are back), the
// composition, and the same nine bare decodes on nine plain threads at once (what the machine
// gives to nine parallel decodes right now).
void BM_PreparedSteps(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ok) return state.SkipWithError("no album");
    PhotoPreparation prep;
    using Clock = std::chrono::steady_clock;
    Clock::duration find{}, decode{}, compose{}, threads{};
    for (auto _ : state) {
        TAlbumPage* page = f.album->CurPage.get();
        f.album->LoadPage(page, 1);
        const auto t0 = Clock::now();
        std::vector<PhotoPreparation::Job> jobs =
            PhotoJobs(*f.album, *page, SlotsToPrepare(*page, false, -1, kScreenW, kScreenH), kScreenW, kScreenH);
        const auto t1 = Clock::now();
        prep.Start(std::move(jobs), [page](std::vector<PhotoPreparation::Result>& results) {
            for (PhotoPreparation::Result& r : results) page->Imgs[size_t(r.slot)] = std::move(r.img);
        });
        while (prep.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto t2 = Clock::now();
        TSlideView view;
        view.page = 1;
        view.showTitles = true;
        benchmark::DoNotOptimize(f.composer->Compose(view).composed);
        const auto t3 = Clock::now();
        std::vector<std::thread> bare;
        for (const QString& p : f.photos) bare.emplace_back([p] { BareJpegDecode(p, kScreenW, kScreenH); });
        for (std::thread& t : bare) t.join();
        const auto t4 = Clock::now();
        find += t1 - t0;
        decode += t2 - t1;
        compose += t3 - t2;
        threads += t4 - t3;
    }
    const double n = double(state.iterations());
    auto ms = [n](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / n; };
    state.counters["find_ms"] = ms(find);
    state.counters["decode_ms"] = ms(decode);
    state.counters["compose_ms"] = ms(compose);
    state.counters["bare_threads_ms"] = ms(threads);
}

void BM_ComposePage(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ok) return state.SkipWithError("no album");
    for (auto _ : state) benchmark::DoNotOptimize(Composed(f));
}

// The nine loads of a composition alone: the page read again, each photo loaded for the screen.
void BM_LoadNine(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ok) return state.SkipWithError("no album");
    for (auto _ : state) {
        f.album->LoadPage(f.album->CurPage.get(), 1);
        for (int s = 0; s < kPhotos; ++s) LoadSlotPhoto(*f.album, f.album->CurPage.get(), s, kScreenW, kScreenH);
    }
}

// The same nine files through LoadImg one after another, each bitmap freed before the next.
void BM_LoadImgNine(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state)
        for (const QString& p : f.photos) {
            std::unique_ptr<OrbImgUt::TDibImg> img;
            f.core->ImgCtx->LoadImg(img, p, kScreenW, kScreenH);
            benchmark::DoNotOptimize(img);
        }
}

void BM_NineBareDecodes(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(Bare(f));
}

void BM_Ratio(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ok || Composed(f) != kPhotos || Bare(f) != kPhotos) return state.SkipWithError("not every photo was drawn");
    MeasureRatio(state, [&] { return Composed(f); }, [&] { return Bare(f); });
}

void BM_PreparedRatio(benchmark::State& state) {
    Fixture& f = Shared();
    PhotoPreparation prep;
    if (!f.ok || Prepared(f, prep) != kPhotos || Bare(f) != kPhotos)
        return state.SkipWithError("not every photo was drawn");
    MeasureRatio(state, [&] { return Prepared(f, prep); }, [&] { return Bare(f); });
}

// The GUI thread's part of a framed page (frames varying by photo, nine photos held): composed
// with the frame images kept from an earlier decode (ours) against the same composition that first
// decodes and splits each frame image the page draws, on this thread, as every composition once
// did (reference). "ratio" is kept / decoded here.
void BM_FramedComposeRatio(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ok || !f.album->LoadPage(f.album->CurPage.get(), 1)) return state.SkipWithError("no album");
    for (int s = 0; s < kPhotos; ++s) LoadSlotPhoto(*f.album, f.album->CurPage.get(), s, kScreenW, kScreenH);
    const uint8_t choice = f.album->Opts.ShowFrameChoice();
    f.album->Opts.SetShowFrameChoice('y');
    const std::vector<ResourceTextures::Key> keys = SlideTextureKeys('y');
    f.core->Textures().Prepare(keys);
    while (f.core->Textures().Busy(keys)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    TSlideView view;
    view.page = 1;
    view.showTitles = true;
    std::vector<int> used;
    for (int s = 0; s < kPhotos; ++s) used.push_back((f.core->FrameBase + view.page + 3 * s) % 13 + 1);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    const auto compose = [&] { return f.composer->Compose(view).composed; };
    const auto decodeThenCompose = [&] {
        ResourceTextures once;
        for (int n : used) benchmark::DoNotOptimize(once.Get(ResourceTextures::Frame(n)).Usable());
        return compose();
    };
    if (!compose()) {
        f.album->Opts.SetShowFrameChoice(choice);
        return state.SkipWithError("not composed");
    }
    MeasureRatio(state, compose, decodeThenCompose);
    state.counters["frames"] = double(used.size());
    f.album->Opts.SetShowFrameChoice(choice);
}

}  // namespace

BENCHMARK(BM_FramedComposeRatio)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_PreparedSteps)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ComposePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImgNine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NineBareDecodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_PreparedRatio)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The composer draws its title panel with widgets: a QApplication must exist, off screen.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::KeepLargeImageBlocks();  // as the program does
    QApplication app(argc, argv);
    WorkerThreads workers;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture.reset();
    return 0;
}
