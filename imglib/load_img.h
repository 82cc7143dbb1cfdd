#pragma once
// What the format loaders share: the job a load runs with, the one loader signature and its table,
// the reduction rule and the row/column sampler that fills a reduced picture while reading.
#include <QString>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "imglib/image_limits.h"
#include "imglib/reduce_rule.h"

namespace OrbImgUt {

class ByteReader;
class TDibImg;

// Format codes of the extension table; stored values, so the numbers are fixed.
enum class ImgType : int32_t {
    Bmp = 1,
    Jpeg = 2,
    Tiff = 3,
    Png = 4,
    Ppm = 5,  // PPM family, format from the content
    Tga = 6,
    Jp2 = 7,  // JPEG-2000 in the JP2 file format
    Jpc = 8,  // JPEG-2000, format from the content
    Ras = 9,  // Sun raster
    Psd = 10,
    Dng = 11,  // read as TIFF
};

// What one load asks of a loader, taken from the context when the load starts.
struct LoadJob {
    QString path;
    ImgType type = ImgType::Bmp;
    int32_t maxW = 0;  // 0 in either: not limited
    int32_t maxH = 0;
    // Header and the wanted metadata only: no pixels, no walk through the picture's data and no
    // picture-sized memory. The loader sets img.FileWidth and img.FileHeight; the picture stays 1 x 1.
    bool infoOnly = false;
    bool skipMeta = false;    // read no metadata at all
    bool keepImgRes = false;  // the four keep flags: metadata beyond the ICC profile
    bool keepXmp = false;
    bool keepExif = false;
    bool keepComment = false;
    // Bytes the picture and any full-size intermediate may take; fuzz targets lower it to their memory limit.
    size_t maxPictureBytes = kMaxDibBytes;
    // Once it turns true the load gives up at its next read: its result is no longer wanted.
    const std::atomic<bool>* stop = nullptr;

    bool KeepsAnyText() const { return keepImgRes || keepXmp || keepExif || keepComment; }
};

// Every format loader has this signature: it reads the picture from `in` (positioned at 0) into
// `img`, a fresh 1 x 1 image, and returns true; or false with a short reason in `why`, leaving `img`
// in whatever state it reached. Once `in` is stopped it gives up at its next read and between its
// rows, bands, strips or levels; a read that comes back short is the end of the data.
using LoaderFn = bool (*)(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

// The reason of a load that gave up because it was told to stop: nobody wants its result, so a
// caller says nothing about it.
constexpr char kLoadStopped[] = "load stopped";
inline bool LoadStopped(const std::string& why) { return why == kLoadStopped; }
// A loader's look between its rows, bands or levels: true, with kLoadStopped in `why`, once `in` is
// stopped.
bool StopsHere(const ByteReader& in, std::string& why);

struct LoaderRow {
    ImgType type;
    LoaderFn load;
};

// The loader of a type; null when no loader for it is built in.
LoaderFn LoaderFor(ImgType type);

// Runs the job's loader on `in`, which the job's stop flag stops. A load that was stopped, wherever
// it got to, is false with kLoadStopped and leaves `img` without pixels.
bool LoadFrom(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

// Loads one file as the job says into `img`, a fresh image, touching no context, so it may run on
// any thread; with `video` the job's type is ignored and the file's poster frame is grabbed. False
// with a reason as the loaders give it, or as LoadFrom for a stopped load.
bool LoadDetached(const LoadJob& job, bool video, TDibImg& img, std::string& why);

// A picture (or an intermediate at its size) of w x h pixels at bpp bits: within the DIB caps and the
// job's byte budget, or false with a reason.
bool CheckPictureSize(const LoadJob& job, int64_t w, int64_t h, int bpp, std::string& why);

// The common start of a loader: the reduction rule on a w x h picture for the job's maxima, the side
// checks (the source within kMaxSourceSide, the picture made within the DIB caps), CreateDib at the new
// size with the resolution, and the file size. False with a reason when the picture has no pixels, is
// too large or cannot be allocated. For a job.infoOnly it makes the checks and sets the file size only,
// and the loader returns after it.
bool StartPicture(const LoadJob& job, int64_t w, int64_t h, int32_t xDpi, int32_t yDpi, TDibImg& img,
                  ReduceSampler& sampler, std::string& why);

}  // namespace OrbImgUt
