// One colour-animation step of a full 1920 x 1080 screen against a plain copy of the same
// bitmap, in the same run. The step is the show's: the whole picture transformed (background and
// photos), and the background alone with nine photo rectangles copied back. Each step advances
// the state, so the offsets change as they do on screen. At the end: the ratios to the copy.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/TAppCore.h"
#include "show/color_anim.h"
#include "imglib/TDibImg.h"
#include "platform/config_store.h"
#include "platform/help_window.h"
#include "platform/prompt.h"
#include "platform/random_source.h"

using OrbImgUt::TDibImg;
using OrbImgUt::TRect;

namespace {

constexpr int kW = 1920, kH = 1080;

// A core on a settings store in a temporary folder, with the default colour options.
struct BenchCore {
    QTemporaryDir dir;
    platform::ConfigStore config{platform::ConfigPaths::InFolder(dir.path())};
    platform::ScriptedRandom random{{0}};
    platform::RecordingPrompt prompt;
    platform::QtHelpWindow help;
    TAppCore core{
        nullptr, QStringLiteral("TavroSS"),
        TCoreEnv{config, random, prompt, help,
                 platform::SystemFolders{dir.path(), dir.path(), dir.path(), dir.path(), dir.path() + "/"},
                 [] { return std::optional<QSize>(QSize(kW, kH)); }}};
};

struct Fixture {
    BenchCore bc;
    TDibImg screen;
    std::vector<TRect> photos;
    Fixture() {
        screen.CreateDib(kW, kH, 0, 0);
        std::mt19937 rng(11);
        for (size_t i = 0; i < screen.ImageBytes(); ++i) screen.Pixels()[i] = uint8_t(rng());
        // A page of nine photos in a 3 x 3 scheme.
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                photos.push_back(
                    {40 + col * 620, 30 + row * 350, 40 + col * 620 + 560, 30 + row * 350 + 320});
    }
};
Fixture& Data() {
    static Fixture f;
    return f;
}

void Step(benchmark::State& state, bool photos) {
    Fixture& f = Data();
    TAppCore& core = f.bc.core;
    core.ColorState.CurStep = 2;
    core.AnimBkg = true;
    core.AnimImage = photos;
    std::unique_ptr<TDibImg> anim;
    ShowColorStep(core, &f.screen, anim, f.photos, {}, ColorCode::Recompute);
    for (auto _ : state) {
        ShowColorStep(core, &f.screen, anim, f.photos, {}, ColorCode::Advance);
        benchmark::DoNotOptimize(anim->Pixels());
    }
}

void BM_ColorStep_Whole(benchmark::State& s) { Step(s, true); }
void BM_ColorStep_BackgroundOnly(benchmark::State& s) { Step(s, false); }
void BM_PlainCopy(benchmark::State& state) {
    Fixture& f = Data();
    TDibImg copy;
    copy.CopyFrom(&f.screen);
    for (auto _ : state) {
        copy.CopyFrom(&f.screen);
        benchmark::DoNotOptimize(copy.Pixels());
    }
}

#define TIMED(fn) BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->UseRealTime()
TIMED(BM_PlainCopy);
TIMED(BM_ColorStep_Whole);
TIMED(BM_ColorStep_BackgroundOnly);

// Keeps each benchmark's wall time per iteration (the median when repeated) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> wall;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                wall[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* ours) {
        const auto a = reporter.wall.find(ours), b = reporter.wall.find("BM_PlainCopy");
        if (a == reporter.wall.end() || b == reporter.wall.end()) return;
        std::printf("%s / BM_PlainCopy: %.2f (goal: at most 3)\n", ours, a->second / b->second);
    };
    std::printf("\n");
    ratio("BM_ColorStep_Whole");
    ratio("BM_ColorStep_BackgroundOnly");
    benchmark::Shutdown();
    return 0;
}
