// How soon a stopped load returns, per format, on a 6000 x 4000 photo, at full size and in a
// 1920 x 1080 box: each iteration times the whole load, then loads again and sets the load's stop
// half way through the fastest whole load. "stop_ms" is the time from the stop to the loader's return,
// "ratio" that time over the whole load's ("full_ms"), for loads that can be stopped as the show's
// are; "missed" counts loads that ended before their stop came.
//
// StopLatency/ppm_comment: the same for a PPM whose header holds a 150 MB comment, so the stop comes
// inside the header. StopLatency/tiff_big_tag and dng_big_tag: a TIFF and a DNG whose first directory
// holds a 200 MB tag that no reader knows; StopNearStart stops those at a fiftieth of the fastest whole
// load, inside the reading of the directory.
//
// SizeReadLongHeader: the most a size-only read (what the show asks for the page ahead, on its GUI
// thread) may cost: a PPM whose comment runs to just under the bound of a size-only read. "size_ms"
// is the read, "scan_ms" reading the same file in 64 KB blocks and finding the comment's end with
// memchr, the least any reader could do; "ratio" the first over the second.
//
// Jp2Child: what decoding a JPEG-2000 picture in a child process costs, as the ratio of that load to
// the same load in this process, on the camera photo and on one just past the size that goes to a
// child.
#include <benchmark/benchmark.h>

#include "bench/bench_ratio.h"

#include <QFile>
#include <QTemporaryDir>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/byte_reader.h"
#include "imglib/child_load.h"
#include "imglib/image_limits.h"
#include "imglib/load_img.h"
#include "tools/lib/grainy_photo.h"

namespace {

using OrbImgUt::ImgType;
using Clock = std::chrono::steady_clock;

enum class Layout { Library, UncompressedTiles, LongComment, BigTag };

struct Format {
    const char* name;
    ImgType type;
    // As the library writes it, a TIFF of 256 x 256 tiles, a PPM with a long comment, or a TIFF (DNG)
    // with a large unknown tag.
    Layout layout = Layout::Library;
};

constexpr Format kFormats[] = {
    {"jpeg", ImgType::Jpeg}, {"png", ImgType::Png}, {"bmp", ImgType::Bmp}, {"tiff", ImgType::Tiff},
    {"tiff_tiles", ImgType::Tiff, Layout::UncompressedTiles},
    {"dng", ImgType::Dng},   {"psd", ImgType::Psd}, {"jp2", ImgType::Jp2}, {"ppm", ImgType::Ppm},
    {"sun", ImgType::Ras},   {"tga", ImgType::Tga}, {"ppm_comment", ImgType::Ppm, Layout::LongComment},
    {"tiff_big_tag", ImgType::Tiff, Layout::BigTag}, {"dng_big_tag", ImgType::Dng, Layout::BigTag},
};

constexpr size_t kLongComment = size_t{150} << 20;

// A raw PPM of the picture whose header holds a comment of `comment` bytes.
bool WriteCommentedPpm(const OrbImgUt::TDibImg& pic, size_t comment, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    std::string header = "P6\n#";
    header.append(comment, 'c');
    header += "\n" + std::to_string(pic.Width()) + " " + std::to_string(pic.Height()) + "\n255\n";
    bool ok = f.write(header.data(), qint64(header.size())) == qint64(header.size());
    std::vector<uint8_t> row(size_t(pic.Width()) * 3);
    for (int y = 0; y < pic.Height() && ok; ++y) {
        const uint8_t* bgr = pic.TopRow(y);
        for (size_t x = 0; x < size_t(pic.Width()); ++x)
            row[3 * x] = bgr[3 * x + 2], row[3 * x + 1] = bgr[3 * x + 1], row[3 * x + 2] = bgr[3 * x];
        ok = f.write(reinterpret_cast<const char*>(row.data()), qint64(row.size())) == qint64(row.size());
    }
    return ok;
}

// The fields of an 8-bit RGB TIFF of the picture's size.
void SetRgbFields(TIFF* tif, const OrbImgUt::TDibImg& pic) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(pic.Width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(pic.Height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// A TIFF file being written with the fields of an RGB picture; null when it cannot be made.
TIFF* OpenRgbTiff(const OrbImgUt::TDibImg& pic, const QString& path) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (tif) SetRgbFields(tif, pic);
    return tif;
}

// The picture as an uncompressed RGB TIFF of 256 x 256 tiles, which the library does not write.
bool WriteTiledTiff(const OrbImgUt::TDibImg& pic, const QString& path) {
    constexpr int kTile = 256;
    TIFF* tif = OpenRgbTiff(pic, path);
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
    std::vector<uint8_t> tile(size_t(kTile) * kTile * 3);
    bool ok = true;
    for (int y0 = 0; y0 < pic.Height() && ok; y0 += kTile)
        for (int x0 = 0; x0 < pic.Width() && ok; x0 += kTile) {
            std::fill(tile.begin(), tile.end(), 0);
            for (int y = y0; y < std::min(y0 + kTile, pic.Height()); ++y)
                for (int x = x0; x < std::min(x0 + kTile, pic.Width()); ++x) {
                    const uint8_t* bgr = pic.TopRow(y) + size_t(x) * 3;
                    uint8_t* rgb = tile.data() + (size_t(y - y0) * kTile + size_t(x - x0)) * 3;
                    rgb[0] = bgr[2], rgb[1] = bgr[1], rgb[2] = bgr[0];
                }
            ok = TIFFWriteTile(tif, tile.data(), uint32_t(x0), uint32_t(y0), 0, 0) >= 0;
        }
    TIFFClose(tif);
    return ok;
}

constexpr uint32_t kBigTag = 200u << 20;
constexpr ttag_t kUnknownTag = 65000;

// The picture as a deflated RGB TIFF (with the DNG version tag for a DNG) whose first directory also
// holds a tag of kBigTag bytes that no reader knows.
bool WriteBigTagTiff(const OrbImgUt::TDibImg& pic, bool dng, const QString& path) {
    TIFF* tif = OpenRgbTiff(pic, path);
    if (!tif) return false;
    static const TIFFFieldInfo unknown[] = {
        {kUnknownTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1, const_cast<char*>("BigUnknown")}};
    TIFFMergeFieldInfo(tif, unknown, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    if (dng) {
        const uint8_t version[4] = {1, 4, 0, 0};
        TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    }
    std::vector<uint8_t> junk(kBigTag);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 31 + (i >> 12));
    TIFFSetField(tif, kUnknownTag, kBigTag, junk.data());
    std::vector<uint8_t> row(size_t(pic.Width()) * 3);
    bool ok = true;
    for (int y = 0; y < pic.Height() && ok; ++y) {
        const uint8_t* bgr = pic.TopRow(y);
        for (size_t x = 0; x < size_t(pic.Width()); ++x)
            row[3 * x] = bgr[3 * x + 2], row[3 * x + 1] = bgr[3 * x + 1], row[3 * x + 2] = bgr[3 * x];
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

struct Box {
    const char* name;
    int32_t w, h;
};
constexpr Box kBoxes[] = {{"full", 0, 0}, {"screen", 1920, 1080}};

// The photos, written on first need into a folder of their own.
QString PhotoFile(const Format& format, int w, int h) {
    static QTemporaryDir dir;
    static std::map<std::string, QString> written;
    const std::string key = std::string(format.name) + "-" + std::to_string(w) + "x" + std::to_string(h);
    auto at = written.find(key);
    if (at != written.end()) return at->second;
    const std::unique_ptr<OrbImgUt::TDibImg> photo = grainy::Photo(w, h);
    const QString path = dir.path() + "/" + QString::fromStdString(key);
    if (format.layout == Layout::UncompressedTiles) return written[key] = photo && WriteTiledTiff(*photo, path) ? path : QString();
    if (format.layout == Layout::LongComment)
        return written[key] = photo && WriteCommentedPpm(*photo, kLongComment, path) ? path : QString();
    if (format.layout == Layout::BigTag)
        return written[key] = photo && WriteBigTagTiff(*photo, format.type == ImgType::Dng, path) ? path : QString();
    const std::vector<uint8_t> bytes = photo ? grainy::Saved(*photo, format.type) : std::vector<uint8_t>{};
    QFile f(path);
    if (bytes.empty() || !f.open(QIODevice::WriteOnly)) return written[key] = QString();
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return written[key] = f.fileName();
}

// One load; stop may be null (the load cannot be stopped). False when the load failed or was stopped.
bool Load(const QString& path, ImgType type, const Box& box, const std::atomic<bool>* stop) {
    OrbImgUt::LoadJob job;
    job.path = path;
    job.type = type;
    job.maxW = box.w;
    job.maxH = box.h;
    job.stop = stop;
    OrbImgUt::TDibImg img;
    std::string why;
    return OrbImgUt::LoadDetached(job, false, img, why);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Each stop comes at `share` of the fastest whole load.
void StopLatency(benchmark::State& state, Format format, Box box, double share) {
    const QString path = PhotoFile(format, 6000, 4000);
    const std::atomic<bool> never{false};
    // A first load puts the file in the cache; each stop comes at a share of the fastest whole load yet.
    const auto t0 = Clock::now();
    if (path.isEmpty() || !Load(path, format.type, box, &never)) {
        state.SkipWithError("the photo could not be written or does not load");
        return;
    }
    Clock::duration fastest = Clock::now() - t0;
    double full = 0, stopped = 0, worst = 0;
    int samples = 0, missed = 0;
    for (auto _ : state) {
        const auto t1 = Clock::now();
        Load(path, format.type, box, &never);
        const auto whole = Clock::now() - t1;
        fastest = std::min(fastest, whole);
        full += Ms(whole);
        std::atomic<bool> stop{false};
        Clock::time_point returned;
        bool loaded = false;
        std::atomic<bool> started{false};
        std::thread load([&] {
            started = true;
            started.notify_one();
            loaded = Load(path, format.type, box, &stop);
            returned = Clock::now();
        });
        // From the load's start: on a busy machine a new thread may wait for a processor a while.
        started.wait(false);
        std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(fastest * share));
        const auto stopAt = Clock::now();
        stop = true;
        OrbImgUt::WakeStoppedLoads();
        load.join();
        // A load that ended before its stop came gives no sample.
        if (loaded || returned < stopAt) {
            ++missed;
            continue;
        }
        ++samples;
        stopped += Ms(returned - stopAt);
        worst = std::max(worst, Ms(returned - stopAt));
    }
    if (samples == 0) {
        state.SkipWithError("every load ended before its stop");
        return;
    }
    full /= double(state.iterations());
    state.counters["full_ms"] = full;
    state.counters["stop_ms"] = stopped / samples;
    state.counters["worst_stop_ms"] = worst;
    state.counters["missed"] = missed;
    state.counters["ratio"] = stopped / samples / full;
}

void Jp2Child(benchmark::State& state, int w, int h, Box box) {
    const QString path = PhotoFile(Format{"jp2", ImgType::Jp2}, w, h);
    if (path.isEmpty()) {
        state.SkipWithError("the photo could not be written");
        return;
    }
    const std::atomic<bool> never{false};
    MeasureRatio(state, [&] { return Load(path, ImgType::Jp2, box, &never); },
                 [&] { return Load(path, ImgType::Jp2, box, nullptr); });
}

void SizeReadLongHeader(benchmark::State& state) {
    static QTemporaryDir dir;
    const QString path = dir.path() + "/long-header.ppm";
    const std::unique_ptr<OrbImgUt::TDibImg> pic = grainy::Photo(64, 48);
    if (!pic || !WriteCommentedPpm(*pic, size_t(OrbImgUt::kMaxHeaderBytes) - 64 * 1024, path)) {
        state.SkipWithError("the file could not be written");
        return;
    }
    OrbImgUt::PreparedLoad load;
    load.type = ImgType::Ppm;
    load.job.path = path;
    load.job.type = ImgType::Ppm;
    const QByteArray name = QFile::encodeName(path);
    std::vector<char> block(64 * 1024);
    Clock::duration size{}, scan{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        int64_t w = 0, h = 0;
        std::string why;
        if (!load.ReadSize(w, h, why) || w != 64) {
            state.SkipWithError(why.c_str());
            return;
        }
        const auto t1 = Clock::now();
        std::FILE* f = std::fopen(name.constData(), "rb");
        size_t n = 0, at = 0;
        const char* end = nullptr;
        while (f && !end && (n = std::fread(block.data(), 1, block.size(), f)) > 0) {
            end = static_cast<const char*>(std::memchr(block.data() + (at == 0 ? 3 : 0), '\n', n - (at == 0 ? 3 : 0)));
            at += n;
        }
        if (f) std::fclose(f);
        benchmark::DoNotOptimize(end);
        const auto t2 = Clock::now();
        size += t1 - t0;
        scan += t2 - t1;
    }
    state.counters["size_ms"] = Ms(size) / double(state.iterations());
    state.counters["scan_ms"] = Ms(scan) / double(state.iterations());
    state.counters["ratio"] = double(size.count()) / double(scan.count());
}

const bool kRegistered = [] {
    for (const Format& f : kFormats)
        for (const Box& b : kBoxes) {
            benchmark::RegisterBenchmark((std::string("StopLatency/") + f.name + "/" + b.name).c_str(), StopLatency, f, b,
                                         0.5)
                ->Iterations(3)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            if (f.layout == Layout::BigTag)
                benchmark::RegisterBenchmark((std::string("StopNearStart/") + f.name + "/" + b.name).c_str(), StopLatency,
                                             f, b, 0.02)
                    ->Iterations(3)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
        }
    for (const Box& b : kBoxes)
        benchmark::RegisterBenchmark((std::string("Jp2Child/6000x4000/") + b.name).c_str(), Jp2Child, 6000, 4000, b)
            ->Iterations(3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SizeReadLongHeader", SizeReadLongHeader)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Jp2Child/1024x512/full", Jp2Child, 1024, 512, kBoxes[0])
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
