// What a JPEG-2000 load's decoding child costs to start, alone and nine at once as a page's photos
// come, at rest and beside busy loops (twice as many as processors), each measured against a
// reference in the same iterations:
// - ChildStart: the child program started and ended with nothing to do ("child_ms") against a
//   program that links OpenJPEG alone ("alone_ms", opj_start_reference.cpp); "ratio" is the first
//   over the second.
// - ChildLoad: a load of a picture whose decode costs next to nothing (a flat 1024 x 512 picture
//   asked for at 16 x 8, which decodes a low resolution level only), which always decodes in a
//   child ("child_ms"), against the same decode in this process ("here_ms"); "over_ms" is what the
//   child adds to the load. With "resident_mb", this process holds that much memory the while, as a
//   show holds its pictures: a child's start that copied the parent's memory would cost more with it.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "imglib/byte_reader.h"
#include "imglib/child_load.h"
#include "imglib/child_request.h"
#include "imglib/jp2_decode.h"
#include "imglib/jp2_header.h"
#include "imglib/load_img.h"
#include "tools/lib/grainy_photo.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The picture's file and bytes, written once.
struct Picture {
    QTemporaryDir dir;
    QString path;
    std::vector<uint8_t> bytes;
};
const Picture& ThePicture() {
    static const std::unique_ptr<Picture> picture = [] {
        auto p = std::make_unique<Picture>();
        OrbImgUt::TDibImg flat;
        if (!flat.CreateDib(1024, 512, 0, 0)) return p;
        std::fill(flat.Pixels(), flat.Pixels() + flat.ImageBytes(), uint8_t(128));
        p->bytes = grainy::Saved(flat, OrbImgUt::ImgType::Jp2);
        QFile f(p->dir.path() + "/flat.jp2");
        if (p->bytes.empty() || !f.open(QIODevice::WriteOnly)) return p;
        f.write(reinterpret_cast<const char*>(p->bytes.data()), qint64(p->bytes.size()));
        p->path = f.fileName();
        return p;
    }();
    return *picture;
}

constexpr int32_t kBoxW = 16, kBoxH = 8;

// One load of the picture through the loader table: in a child.
bool LoadInChild() {
    OrbImgUt::LoadJob job;
    job.path = ThePicture().path;
    job.type = OrbImgUt::ImgType::Jp2;
    job.maxW = kBoxW;
    job.maxH = kBoxH;
    OrbImgUt::TDibImg img;
    std::string why;
    return OrbImgUt::LoadDetached(job, false, img, why);
}

// The same decode in this process, from the file's bytes, as the child runs it.
bool DecodeHere() {
    QFile f(ThePicture().path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = f.readAll();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    OrbImgUt::ByteReader in(bytes);
    OrbImgUt::Jp2Header h;
    std::string why;
    if (!OrbImgUt::ReadJp2Header(in, h, why)) return false;
    std::vector<uint8_t> rows;
    OrbImgUt::Jp2Picture pic;
    return OrbImgUt::DecodeJp2(bytes, {kBoxW, kBoxH, OrbImgUt::kMaxDibBytes, h.codeStream},
                               [&rows](int32_t w, int32_t h) {
                                   rows.resize(OrbImgUt::DibStride(size_t(w), 24) * size_t(h));
                                   return rows.data();
                               },
                               pic, why);
}

// Starts a program with no arguments and waits for it; true when it ended with `code`.
bool StartAndWait(const char* program, int code) {
    char name[] = "program";
    char* argv[] = {name, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// With no arguments the child refuses the request at once; the reference ends with the same code.
bool StartChild() { return StartAndWait(OrbImgUt::DecoderProgram().c_str(), OrbImgUt::kBadRequest); }
bool StartReference() { return StartAndWait(TAVROSS_OPJ_REFERENCE, OrbImgUt::kBadRequest); }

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

// Busy loops on `count` threads while it lives.
class BusyLoops {
public:
    explicit BusyLoops(int count) {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!m_done.load(std::memory_order_relaxed)) spin = spin + 1;
            });
    }
    ~BusyLoops() {
        m_done = true;
        for (std::thread& t : m_threads) t.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::vector<std::thread> m_threads;
};

int BusyCount(benchmark::State& state) {
    return state.range(1) ? 2 * int(std::max(1u, std::thread::hardware_concurrency())) : 0;
}

// Runs `ours` and `reference` in alternation, `count` at once, and reports both and their ratio.
void Compare(benchmark::State& state, const std::function<bool()>& ours, const std::function<bool()>& reference,
             const char* oursName, const char* referenceName) {
    const int count = int(state.range(0));
    if (!ours() || !reference()) {
        state.SkipWithError("a body fails on its own");
        return;
    }
    const BusyLoops busy(BusyCount(state));
    double oursMs = 0, referenceMs = 0;
    bool ok = true;
    for (auto _ : state) {
        bool each = true;
        oursMs += AtOnce(count, ours, each);
        ok = ok && each;
        referenceMs += AtOnce(count, reference, each);
        ok = ok && each;
    }
    if (!ok) {
        state.SkipWithError("a body failed");
        return;
    }
    const double n = double(state.iterations());
    state.counters[oursName] = oursMs / n;
    state.counters[referenceName] = referenceMs / n;
    state.counters["over_ms"] = (oursMs - referenceMs) / n;
    state.counters["ratio"] = oursMs / referenceMs;
}

void ChildStart(benchmark::State& state) { Compare(state, StartChild, StartReference, "child_ms", "alone_ms"); }
void ChildLoad(benchmark::State& state) {
    if (ThePicture().path.isEmpty()) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    // Written through, so that every page of it is there.
    std::vector<uint8_t> resident(size_t(state.range(2)) << 20);
    for (size_t at = 0; at < resident.size(); at += 4096) resident[at] = uint8_t(at >> 12);
    benchmark::DoNotOptimize(resident.data());
    Compare(state, LoadInChild, DecodeHere, "child_ms", "here_ms");
}

BENCHMARK(ChildStart)->ArgNames({"at_once", "busy"})->ArgsProduct({{1, 9}, {0, 1}})->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ChildLoad)
    ->ArgNames({"at_once", "busy", "resident_mb"})
    ->ArgsProduct({{1, 9}, {0, 1}, {0, 1024}})
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
