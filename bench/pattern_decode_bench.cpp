// A background pattern from a 6000 x 4000 photo, per format: the 256 x 256 tile decoded reduced
// while loading (as the show decodes it) against the tile made from the whole picture. "ratio" is
// the reduced decode's time over the whole one's; "difference" the mean absolute difference of
// the two tiles per colour byte (0..255), which says whether the tile still looks the same.
// With PATTERN_TILES=FOLDER set, both tiles are written there as PNG to look at.
//
//   pattern_decode_bench [benchmark flags] [FILE...]   (FILE...: those pictures instead of the photos
//                                                       it writes itself, 6000 x 4000 in each format)
//
// The decodes run on the benchmark's own thread, so a JPEG-2000 picture decodes in this process,
// not in the child a show's worker uses.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/TAppCore.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/dib_draw.h"
#include "platform/config_store.h"
#include "tools/lib/grainy_photo.h"

namespace {

using OrbImgUt::ImgType;
using OrbImgUt::TDibImg;

constexpr int kPhotoW = 6000, kPhotoH = 4000;

struct Format {
    const char* name;
    const char* ext;
    ImgType type;
};
constexpr Format kFormats[] = {
    {"jpeg", "jpg", ImgType::Jpeg}, {"tiff", "tif", ImgType::Tiff}, {"jpeg2000", "jp2", ImgType::Jp2}};

// A grainy photo of the format, written on first need.
QString PhotoFile(const Format& f) {
    static QTemporaryDir dir;
    const QString path = dir.path() + "/photo." + f.ext;
    if (QFile::exists(path)) return path;
    const std::unique_ptr<TDibImg> photo = grainy::Photo(kPhotoW, kPhotoH);
    const std::vector<uint8_t> bytes = photo ? grainy::Saved(*photo, f.type) : std::vector<uint8_t>{};
    QFile out(path);
    if (bytes.empty() || !out.open(QIODevice::WriteOnly)) return {};
    out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path;
}

// The pattern's load as the show makes it: the format from the file's name, keeping `side`. The
// image options come from settings of its own in a folder that goes with the program.
OrbImgUt::PreparedLoad PatternLoad(const QString& path, int side) {
    struct Context {
        QTemporaryDir dir;
        platform::ConfigStore store{platform::ConfigPaths::InFolder(dir.path())};
        OrbImgUt::TImgCtx ctx{store, QString()};
    };
    static Context c;
    OrbImgUt::PreparedLoad load = c.ctx.PrepareLoad(path, side, side);
    load.job.infoOnly = false;
    return load;
}

double MeanDifference(const TDibImg& a, const TDibImg& b) {
    int64_t sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < 3 * a.Width(); ++x) sum += std::abs(int(a.Row(y)[x]) - int(b.Row(y)[x]));
    return double(sum) / (double(a.Width()) * a.Height() * 3);
}

void Tile(benchmark::State& state, const QString& path, const QString& name) {
    if (path.isEmpty()) {
        state.SkipWithError("the photo could not be written");
        return;
    }
    std::unique_ptr<TDibImg> reduced, whole;
    MeasureRatio(
        state, [&] { return TAppCore::DecodePattern(PatternLoad(path, TAppCore::kTileSide), true, reduced); },
        [&] { return TAppCore::DecodePattern(PatternLoad(path, 0), true, whole); });
    if (!reduced || !whole) {
        state.SkipWithError("a decode failed");
        return;
    }
    state.counters["difference"] = MeanDifference(*reduced, *whole);
    if (const char* folder = std::getenv("PATTERN_TILES")) {
        const QString stem = QString::fromLocal8Bit(folder) + "/" + name;
        OrbImgUt::DibToQImage(*reduced).save(stem + "-reduced.png");
        OrbImgUt::DibToQImage(*whole).save(stem + "-whole.png");
    }
}

void Register(const QString& path, const QString& name) {
    benchmark::RegisterBenchmark(("Tile/" + name).toStdString().c_str(),
                                 [path, name](benchmark::State& state) { Tile(state, path, name); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) Register(QString::fromLocal8Bit(argv[i]), QFileInfo(argv[i]).fileName());
    } else {
        for (const Format& f : kFormats) Register(PhotoFile(f), QString::fromLatin1(f.name));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
