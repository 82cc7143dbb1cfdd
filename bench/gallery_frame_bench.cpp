// One gallery frame at 1920 x 1080 (tour step, draw, read-back into the gallery bitmap), per
// style and engine (79 'O' OpenGL, 57 '9' Direct3D 9), against its budget: the tour's tick at
// the smoothest setting, 25 ms. The counter "of_tick" is the frame time over that tick; well
// below 1 leaves the event loop time for everything else.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

#include "imglib/TDibImg.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/gallery_shot.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr double kTickMs = 25.0;  // 125 - 5 x 20

QString WriteAlbum(const QTemporaryDir& dir) {
    albumfile::AlbumDesc d;
    d.pages.resize(1);
    albumfile::WrittenFile w;
    QString why;
    const QString path = dir.path() + "/bench.tvb";
    if (!albumfile::BuildAlbum(d, w, why) || !albumfile::WriteFile(path, w.bytes, why)) return {};
    return path;
}

void BM_GalleryFrame(benchmark::State& state) {
    QTemporaryDir dir;
    const QString album = WriteAlbum(dir);
    GalleryShot shot;
    GalleryShotOptions options;
    options.style = int(state.range(0));
    options.engine = char(state.range(1));
    options.width = kW;
    options.height = kH;
    QString why;
    if (album.isEmpty() || !shot.Start(album, options, why)) {
        state.SkipWithError(qPrintable(why));
        return;
    }
    shot.Core().AutoWalk = true;
    using Clock = std::chrono::steady_clock;
    Clock::duration total{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        shot.Tick();
        total += Clock::now() - t0;
        benchmark::DoNotOptimize(shot.Frame()->Pixels()[0]);
    }
    const double frameMs = std::chrono::duration<double, std::milli>(total).count() / double(state.iterations());
    state.counters["of_tick"] = frameMs / kTickMs;
}

}  // namespace

BENCHMARK(BM_GalleryFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(1, 6, 1), {'O', '9'}})
    ->ArgNames({"style", "engine"})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
