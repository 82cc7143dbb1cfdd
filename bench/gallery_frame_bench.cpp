// One gallery frame at 1920 x 1080 (tour step, draw, read-back into the gallery bitmap), per
// style and engine (79 'O' OpenGL, 57 '9' Direct3D 9), in an empty room (an album without photos)
// and with the demo album's pictures hung, against its budget: the tour's tick at the smoothest
// setting, 25 ms.
//   of_tick   wall time of a frame over the tick
//   cpu_ms    CPU time of a frame, every thread of the process (llvmpipe rasterises on several)
// With a DISPLAY (QT_QPA_PLATFORM=xcb, e.g. an Xvfb at 1920x1080x24) BM_GalleryFramePut adds the
// show's way to the screen: the frame painted into a full-screen window and put on the X server.
// Compare cpu_ms between engines and between the empty and the hung room of one run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "core/decode_pool.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/demo_album.h"
#include "tools/lib/gallery_shot.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr double kTickMs = 25.0;  // 125 - 5 x 20

QString g_empty, g_demo;

QString WriteEmptyAlbum(const QTemporaryDir& dir) {
    albumfile::AlbumDesc d;
    d.pages.resize(1);
    albumfile::WrittenFile w;
    QString why;
    const QString path = dir.path() + "/empty.tvb";
    if (!albumfile::BuildAlbum(d, w, why) || !albumfile::WriteFile(path, w.bytes, why)) return {};
    return path;
}

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The show window's paint of a gallery frame.
class FrameWindow : public QWidget {
public:
    const OrbImgUt::TDibImg* frame = nullptr;
    QImage rows;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (frame) OrbImgUt::PaintDib(p, *frame, rows);
    }
};

// A started gallery of the benchmark's style, engine and album, with every picture hung.
bool StartShot(benchmark::State& state, GalleryShot& shot) {
    GalleryShotOptions options;
    options.style = int(state.range(0));
    options.engine = char(state.range(1));
    options.width = kW;
    options.height = kH;
    const QString& album = state.range(2) ? g_demo : g_empty;
    QString why;
    if (album.isEmpty() || !shot.Start(album, options, why)) {
        state.SkipWithError(album.isEmpty() ? "no album" : qPrintable(why));
        return false;
    }
    shot.Render(0);
    shot.Core().AutoWalk = true;
    return true;
}

void Measure(benchmark::State& state, GalleryShot& shot, FrameWindow* window) {
    using Clock = std::chrono::steady_clock;
    Clock::duration total{};
    double cpu = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const double c0 = CpuMs();
        shot.Tick();
        if (window) window->repaint();
        cpu += CpuMs() - c0;
        total += Clock::now() - t0;
        benchmark::DoNotOptimize(shot.Frame()->Pixels()[0]);
    }
    const double n = double(state.iterations());
    state.counters["of_tick"] = std::chrono::duration<double, std::milli>(total).count() / n / kTickMs;
    state.counters["cpu_ms"] = cpu / n;
}

void BM_GalleryFrame(benchmark::State& state) {
    GalleryShot shot;
    if (StartShot(state, shot)) Measure(state, shot, nullptr);
}

void BM_GalleryFramePut(benchmark::State& state) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (DISPLAY and QT_QPA_PLATFORM=xcb)");
        return;
    }
    GalleryShot shot;
    if (!StartShot(state, shot)) return;
    FrameWindow window;
    window.setAttribute(Qt::WA_OpaquePaintEvent);
    window.frame = shot.Frame();
    window.setGeometry(0, 0, kW, kH);
    window.showFullScreen();
    for (int i = 0; i < 50 && !window.isVisible(); ++i) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    Measure(state, shot, &window);
}

// The show's paint of a 1080p frame into a picture of the screen's format, as the X backing store
// holds it, against a plain copy of as many bytes.
void BM_PaintFrame(benchmark::State& state) {
    OrbImgUt::TDibImg frame;
    frame.CreateDib(kW, kH, 0, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * 3; ++x) frame.Row(y)[x] = uint8_t(x * 7 + y);
    QImage screen(kW, kH, QImage::Format_RGB32);
    QImage rows;
    std::vector<uint8_t> from(size_t(kW) * kH * 4), to(from.size());
    double paint = 0, copy = 0;
    for (auto _ : state) {
        const double c0 = CpuMs();
        {
            QPainter p(&screen);
            OrbImgUt::PaintDib(p, frame, rows);
        }
        const double c1 = CpuMs();
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        paint += c1 - c0;
        copy += CpuMs() - c1;
    }
    state.counters["cpu_ms"] = paint / double(state.iterations());
    state.counters["of_copy"] = paint / std::max(copy, 1e-6);
}

}  // namespace

BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(1, 6, 1), {'O', '9'}, {0, 1}})
    ->ArgNames({"style", "engine", "hung"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GalleryFramePut)
    ->ArgsProduct({{1, 4}, {'O', '9'}, {1}})
    ->ArgNames({"style", "engine", "hung"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WorkerThreads workers;
    QTemporaryDir dir;
    g_empty = WriteEmptyAlbum(dir);
    QString why;
    if (!demo::MakeDemoAlbum(dir.path() + "/demo", g_demo, why)) {
        qWarning("demo album: %s", qPrintable(why));
        g_demo.clear();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
