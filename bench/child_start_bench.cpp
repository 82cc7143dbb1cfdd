// What a JPEG-2000 load's decoding child costs to start: a load that may be stopped, and so decodes
// in a child, of a picture whose decode costs next to nothing (a flat 1024 x 512 picture asked for
// at 16 x 8, which decodes a low resolution level only), alone and nine at once as a page's photos
// come. Against, in the same iterations, the same load in this process ("here_ms") and starting and
// waiting for /bin/true as often ("true_ms"), the least a process costs on this machine: "child_ms"
// is the load in its child, "ratio" that over true_ms, "over_ms" what the child adds to the load.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/load_img.h"
#include "tools/lib/grainy_photo.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The picture's file, written once.
QString PictureFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        OrbImgUt::TDibImg flat;
        if (!flat.CreateDib(1024, 512, 0, 0)) return QString();
        std::fill(flat.Pixels(), flat.Pixels() + flat.ImageBytes(), uint8_t(128));
        const std::vector<uint8_t> bytes = grainy::Saved(flat, OrbImgUt::ImgType::Jp2);
        QFile f(dir.path() + "/flat.jp2");
        if (bytes.empty() || !f.open(QIODevice::WriteOnly)) return QString();
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return f.fileName();
    }();
    return path;
}

// One load of the picture; stop null: a load nothing can stop, which decodes here.
bool Load(const std::atomic<bool>* stop) {
    OrbImgUt::LoadJob job;
    job.path = PictureFile();
    job.type = OrbImgUt::ImgType::Jp2;
    job.maxW = 16;
    job.maxH = 8;
    job.stop = stop;
    OrbImgUt::TDibImg img;
    std::string why;
    return OrbImgUt::LoadDetached(job, false, img, why);
}

bool StartTrue() {
    char name[] = "true";
    char* argv[] = {name, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `body` on `count` threads at once; the milliseconds until all have returned, and whether all
// succeeded.
double AtOnce(int count, const std::function<bool()>& body, bool& ok) {
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) threads.emplace_back([&] { failed += body() ? 0 : 1; });
    for (std::thread& t : threads) t.join();
    ok = failed == 0;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void ChildStart(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::atomic<bool> never{false};
    if (PictureFile().isEmpty() || !Load(&never) || !Load(nullptr)) {
        state.SkipWithError("the picture could not be written or does not load");
        return;
    }
    double child = 0, here = 0, spawned = 0;
    bool ok = true;
    for (auto _ : state) {
        bool each = true;
        child += AtOnce(count, [&] { return Load(&never); }, each);
        ok = ok && each;
        here += AtOnce(count, [] { return Load(nullptr); }, each);
        ok = ok && each;
        spawned += AtOnce(count, StartTrue, each);
        ok = ok && each;
    }
    if (!ok) {
        state.SkipWithError("a load or a start failed");
        return;
    }
    const double n = double(state.iterations());
    state.counters["child_ms"] = child / n;
    state.counters["here_ms"] = here / n;
    state.counters["true_ms"] = spawned / n;
    state.counters["over_ms"] = (child - here) / n;
    state.counters["ratio"] = child / spawned;
}

BENCHMARK(ChildStart)->ArgName("at_once")->Arg(1)->Arg(9)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
