#include "imglib/load_img.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"
#include "imglib/bmp_reader.h"
#include "imglib/jp2_reader.h"
#include "imglib/jpeg_reader.h"
#include "imglib/png_reader.h"
#include "imglib/psd_reader.h"
#include "imglib/tga_reader.h"
#include "imglib/tiff_reader.h"
#include "imglib/worker_pool.h"
#include "platform/video_poster.h"

namespace OrbImgUt {

// A stopped poster grab must read as any stopped load.
static_assert(std::string_view(kLoadStopped) == platform::kPosterStopped);

namespace {

// One row per format; a type without a row has no loader here yet and fails with a reason.
// Every loader answers a size-only job (infoOnly) from the header: no pixels, not the rest of the file.
constexpr LoaderRow kLoaders[] = {
    {ImgType::Jpeg, LoadJpeg},
    {ImgType::Bmp, LoadBmp},
    {ImgType::Tiff, LoadTiff},
    {ImgType::Dng, LoadTiff},
    {ImgType::Png, LoadPng},
    {ImgType::Ppm, LoadDetected},  // PNM, Sun raster or JPEG-2000 by content
    {ImgType::Jpc, LoadDetected},
    {ImgType::Ras, LoadDetected},
    {ImgType::Jp2, LoadJp2},       // JP2 file or bare code stream by signature
    {ImgType::Tga, LoadTga},
    {ImgType::Psd, LoadPsd},
};

}  // namespace

LoaderFn LoaderFor(ImgType type) {
    for (const LoaderRow& row : kLoaders)
        if (row.type == type) return row.load;
    return nullptr;
}

bool TImgCtx::LoadImg(std::unique_ptr<TDibImg>& slot, const QString& path, int32_t maxW, int32_t maxH,
                      bool infoOnly) {
    std::string why;
    return LoadImg(slot, path, maxW, maxH, infoOnly, why);
}

bool TImgCtx::LoadImg(std::unique_ptr<TDibImg>& slot, const QString& path, int32_t maxW, int32_t maxH,
                      bool infoOnly, std::string& why) {
    CurImg = nullptr;
    InfoOnly = infoOnly;
    return PrepareLoad(path, maxW, maxH).Run(slot, why);
}

PreparedLoad TImgCtx::PrepareLoad(const QString& path, int32_t maxW, int32_t maxH) const {
    PreparedLoad load;
    load.type = TypeOf(path);
    // A video's job has the maxima and flags too: a file named as one may hold a JPEG-2000 picture.
    load.job = MakeJob(path, load.type.value_or(ImgType::Jp2), maxW, maxH);
    return load;
}

namespace {

// The poster frame of a video file, at the frame's full size. The grab gives up once the job is
// told to stop, as a reader does at its next read.
bool LoadPosterFrame(const LoadJob& job, TDibImg& img, std::string& why) {
    platform::VideoFrame frame;
    const auto stopped = [&job] { return Stopped(job.stop); };
    if (!platform::GrabPosterFrame(job.path, frame, why, platform::kPosterTimeLimit, stopped)) return false;
    if (!img.CreateDib(frame.width, frame.height, 0, 0)) {
        why = "out of memory";
        return false;
    }
    const size_t rowBytes = size_t(frame.width) * 3;
    for (int32_t y = 0; y < frame.height; ++y)
        std::memcpy(img.TopRow(y), frame.bgr.data() + size_t(y) * rowBytes, rowBytes);
    return true;
}

}  // namespace

bool LoadFrom(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    const LoaderFn load = LoaderFor(job.type);
    if (!load) {
        why = "no loader for this image format";
        return false;
    }
    in.StopWhen(job.stop);
    if (job.infoOnly) in.LimitReads(kMaxHeaderBytes);
    const bool ok = load(in, job, img, why);
    if (in.PastLimit() && !in.Stopped()) {
        img.FreeExtras();
        why = "image header too long to read its size";
        return false;
    }
    if (!in.Stopped()) return ok;
    // Half a picture must not pass for the photo, and a whole one is not wanted any more.
    img.FreeExtras();
    img.CreateDib(0, 0, 0, 0);  // refused: the image is left empty
    why = kLoadStopped;
    return false;
}

namespace {

// A file named as a video is looked at before the media library is given it: JPEG-2000 is read as a
// picture, whatever the name, so that it is decoded in a child as every JPEG-2000 picture is, and
// never by the media library's decoder in this process.
bool LoadNamedVideo(const LoadJob& job, TDibImg& img, std::string& why) {
    ByteReader in;
    if (!in.OpenFile(job.path, why)) return false;
    std::array<uint8_t, kJp2HeadBytes> head{};
    const size_t got = in.ReadUpTo(head.data(), head.size());
    switch (Jp2ContentOf(std::span(head.data(), got))) {
        case Jp2Content::None: break;
        case Jp2Content::Motion: why = "Motion JPEG-2000 is not supported"; return false;
        case Jp2Content::Picture: {
            LoadJob picture = job;
            picture.type = ImgType::Jp2;
            in.Seek(0);
            return LoadFrom(in, picture, img, why);
        }
    }
    return LoadPosterFrame(job, img, why);
}

}  // namespace

bool LoadDetached(const LoadJob& job, bool video, TDibImg& img, std::string& why) {
    if (video) return LoadNamedVideo(job, img, why);
    if (!LoaderFor(job.type)) {
        why = "no loader for this image format";
        return false;
    }
    ByteReader in;
    if (!in.OpenFile(job.path, why)) return false;
    return LoadFrom(in, job, img, why);
}

bool PreparedLoad::Run(std::unique_ptr<TDibImg>& slot, std::string& why) const {
    slot.reset();
    if (!TImgCtx::FileFound(job.path)) {
        why = "file not found";
        return false;
    }
    slot = std::make_unique<TDibImg>();
    const bool ok = LoadDetached(job, !type, *slot, why);
    if (!ok && LoadStopped(why)) slot.reset();
    return ok;
}

bool PreparedLoad::ReadSize(int64_t& w, int64_t& h, std::string& why) const {
    w = h = 0;
    if (!SizeReadable()) {
        why = "no size-only read for a video";
        return false;
    }
    LoadJob header = job;
    header.infoOnly = true;
    header.skipMeta = true;  // the size is all that is wanted here
    TDibImg img;
    if (!LoadDetached(header, false, img, why)) return false;
    if (img.FileWidth <= 0 || img.FileHeight <= 0) {
        why = "header gives no size";
        return false;
    }
    w = img.FileWidth;
    h = img.FileHeight;
    return true;
}

}  // namespace OrbImgUt
