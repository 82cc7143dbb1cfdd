// LoadImg of a 24-megapixel JPEG into a 1920 x 1080 box, against a bare libjpeg-turbo decode of the
// same file at the same DCT scale. "Ratio" alternates the two and reports ours / bare.
#include <benchmark/benchmark.h>

#include "bench/bare_jpeg.h"
#include "bench/bench_ratio.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/jpeg_reader.h"
#include "imglib/jpeg_writer.h"
#include "platform/config_store.h"

namespace {

constexpr int kW = 6000, kH = 4000, kBoxW = 1920, kBoxH = 1080;

// Members are destroyed in reverse order, so the context goes before the store it was built on,
// and both go before the temporary folder is removed.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<platform::ConfigStore> store;
    std::unique_ptr<OrbImgUt::TImgCtx> ctx;

    Fixture() {
        path = dir.path() + "/photo.jpg";
        // Photo-like content: smooth light falls with fine texture, so the entropy decoder has real work.
        jpegwrite::JpegParams desc{.width = kW, .height = kH, .quality = 90};
        // A linear congruential step per pixel: seed >> 28 is 0..15, so the noise runs from -8 to
        // 7.
        uint32_t seed = 12345;
        desc.pixel = [&seed](int x, int y, uint8_t* s) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            s[0] = uint8_t(std::clamp(x / 30 + (y / 50) % 40 + noise, 0, 255));
            s[1] = uint8_t(std::clamp(y / 20 + (x ^ y) % 23 + noise, 0, 255));
            s[2] = uint8_t(std::clamp(255 - x / 25 + noise, 0, 255));
        };
        const std::vector<uint8_t> bytes = jpegwrite::Write(desc);
        QFile f(path);
        // If the file cannot be opened nothing is written; LoadImg then fails, Ours returns 0 and
        // BM_Ratio skips.
        if (f.open(QIODevice::WriteOnly)) f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        store = std::make_unique<platform::ConfigStore>(platform::ConfigPaths::InFolder(dir.path()));
        ctx = std::make_unique<OrbImgUt::TImgCtx>(*store, "Orbanel\\Tavro", QString());
    }
};

// Built on first use, so the 24-megapixel JPEG is encoded once and shared by every benchmark in
// the run.
Fixture& Shared() {
    static Fixture f;
    return f;
}

// The decoded width serves both as the check against Bare and as the value kept alive by
// DoNotOptimize; 0 means the load failed.
int Ours(Fixture& f) {
    std::unique_ptr<OrbImgUt::TDibImg> img;
    if (!f.ctx->LoadImg(img, f.path, kBoxW, kBoxH)) return 0;
    return img->Width();
}

int Bare(Fixture& f) { return BareJpegDecode(f.path, kBoxW, kBoxH); }

void BM_LoadImg(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(Ours(f));
}

void BM_BareDecode(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(Bare(f));
}

void BM_Ratio(benchmark::State& state) {
    Fixture& f = Shared();
    // Equal, non-zero widths show both decodes reduce to the same size, so the ratio compares like
    // work.
    if (Ours(f) != Bare(f) || Ours(f) == 0) {
        state.SkipWithError("the two decodes differ in size");
        return;
    }
    MeasureRatio(state, [&] { return Ours(f); }, [&] { return Bare(f); });
}

}  // namespace

BENCHMARK(BM_LoadImg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond);
// The longer minimum time gives the alternating ratio more pairs of runs.
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();
