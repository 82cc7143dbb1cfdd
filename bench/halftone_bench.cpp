// The halftone resampler of the drawing layer against Qt's smooth scaling of the same picture, in the
// same run: a 6000 x 4000 photo into 1920 x 1080, and 1920 x 1080 grown 2x. Qt is timed twice: from the
// picture's own 24-bit rows (what a caller would hand it, conversion included) and from a picture already
// in its preferred 32-bit format. Qt spreads its work over its thread pool, so the process CPU time is
// reported beside the wall time. At the end: the ratios, and for the reduction each result's mean error
// against an exact area average computed in double precision.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"

using namespace OrbImgUt;

namespace {

struct Size {
    int w, h;
};
constexpr Size kPhoto{6000, 4000}, kScreen{1920, 1080}, kGrown{3840, 2160};

// A photo-like picture: smooth gradients with fine noise and a few hard edges, so that aliasing shows.
void MakePicture(TDibImg& img, Size s) {
    img.CreateDib(s.w, s.h, 0, 0);
    std::mt19937 rng(7);
    for (int y = 0; y < s.h; ++y) {
        uint8_t* p = img.TopRow(y);
        for (int x = 0; x < s.w; ++x, p += 3) {
            const int stripe = ((x / 3) + (y / 5)) % 2 ? 60 : 0;
            p[0] = uint8_t((x * 255 / s.w + stripe + (rng() & 15)) & 255);
            p[1] = uint8_t((y * 255 / s.h + (rng() & 31)) & 255);
            p[2] = uint8_t(((x + y) % 256 + stripe) & 255);
        }
    }
}

struct Fixture {
    TDibImg photo, screen;
    QImage photoBgr, photoRgb32, screenBgr, screenRgb32;
    Fixture() {
        MakePicture(photo, kPhoto);
        MakePicture(screen, kScreen);
        photoBgr = DibToQImage(photo);
        photoRgb32 = photoBgr.convertToFormat(QImage::Format_RGB32);
        screenBgr = DibToQImage(screen);
        screenRgb32 = screenBgr.convertToFormat(QImage::Format_RGB32);
    }
};
Fixture& Data() {
    static Fixture f;
    return f;
}

void Halftone(benchmark::State& state, const TDibImg& src, Size to) {
    TDibImg dst;
    dst.CreateDib(to.w, to.h, 0, 0);
    DeviceContext dc(dst);
    for (auto _ : state) {
        dc.StretchBlt(0, 0, to.w, to.h, src, 0, 0, src.Width(), src.Height());
        benchmark::DoNotOptimize(dst.Pixels());
    }
}
void QtSmooth(benchmark::State& state, const QImage& src, Size to) {
    for (auto _ : state) {
        QImage out = src.scaled(to.w, to.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
}

void BM_Down_Halftone(benchmark::State& s) { Halftone(s, Data().photo, kScreen); }
void BM_Down_QtFrom24(benchmark::State& s) { QtSmooth(s, Data().photoBgr, kScreen); }
void BM_Down_QtFrom32(benchmark::State& s) { QtSmooth(s, Data().photoRgb32, kScreen); }
void BM_Up_Halftone(benchmark::State& s) { Halftone(s, Data().screen, kGrown); }
void BM_Up_QtFrom24(benchmark::State& s) { QtSmooth(s, Data().screenBgr, kGrown); }
void BM_Up_QtFrom32(benchmark::State& s) { QtSmooth(s, Data().screenRgb32, kGrown); }

#define TIMED(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
TIMED(BM_Down_Halftone);
TIMED(BM_Down_QtFrom24);
TIMED(BM_Down_QtFrom32);
TIMED(BM_Up_Halftone);
TIMED(BM_Up_QtFrom24);
TIMED(BM_Up_QtFrom32);

// Keeps each benchmark's wall and CPU time per iteration (the median when repeated) for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double wall, cpu;
    };
    std::map<std::string, Times> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                times[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
};

// Mean absolute error per channel of a top-down 24-bit result against the exact area average.
double AreaError(const TDibImg& src, Size to, const std::function<const uint8_t*(int)>& row, int bytesPerPixel,
                 const int channel[3]) {
    const double fx = double(src.Width()) / to.w, fy = double(src.Height()) / to.h;
    double err = 0;
    std::vector<double> acc(size_t(src.Width()) * 3);
    for (int y = 0; y < to.h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0);
        const double y0 = y * fy, y1 = y0 + fy;
        for (int sy = int(y0); sy < std::min(src.Height(), int(std::ceil(y1))); ++sy) {
            const double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
            const uint8_t* p = src.TopRow(sy);
            for (size_t i = 0; i < acc.size(); ++i) acc[i] += wy * p[i];
        }
        const uint8_t* out = row(y);
        for (int x = 0; x < to.w; ++x) {
            const double x0 = x * fx, x1 = x0 + fx;
            double sum[3] = {0, 0, 0};
            for (int sx = int(x0); sx < std::min(src.Width(), int(std::ceil(x1))); ++sx) {
                const double wx = std::min(x1, sx + 1.0) - std::max(x0, double(sx));
                for (int c = 0; c < 3; ++c) sum[c] += wx * acc[size_t(sx) * 3 + c];
            }
            for (int c = 0; c < 3; ++c)
                err += std::abs(sum[c] / (fx * fy) - out[x * bytesPerPixel + channel[c]]);
        }
    }
    return err / (double(to.w) * to.h * 3);
}

void ReportQuality() {
    Fixture& f = Data();
    TDibImg ours;
    ours.CreateDib(kScreen.w, kScreen.h, 0, 0);
    DeviceContext(ours).StretchBlt(0, 0, kScreen.w, kScreen.h, f.photo, 0, 0, kPhoto.w, kPhoto.h);
    const QImage qt = f.photoRgb32.scaled(kScreen.w, kScreen.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int bgr[3] = {0, 1, 2};  // RGB32 in memory on a little-endian machine is B, G, R, X
    const double eOurs = AreaError(f.photo, kScreen, [&](int y) { return ours.TopRow(y); }, 3, bgr);
    const double eQt = AreaError(f.photo, kScreen, [&](int y) { return qt.constScanLine(y); }, 4, bgr);
    std::printf("reduction, mean error against the exact area average (levels of 255): halftone %.3f, Qt %.3f\n",
                eOurs, eQt);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* ours, const char* ref) {
        const auto a = reporter.times.find(ours), b = reporter.times.find(ref);
        if (a == reporter.times.end() || b == reporter.times.end()) return;
        std::printf("%s / %s: wall %.2f, cpu %.2f (below 1: ours is faster)\n", ours, ref,
                    a->second.wall / b->second.wall, a->second.cpu / b->second.cpu);
    };
    std::printf("\n");
    ratio("BM_Down_Halftone", "BM_Down_QtFrom24");
    ratio("BM_Down_Halftone", "BM_Down_QtFrom32");
    ratio("BM_Up_Halftone", "BM_Up_QtFrom24");
    ratio("BM_Up_Halftone", "BM_Up_QtFrom32");
    ReportQuality();
    benchmark::Shutdown();
    return 0;
}
