/*
 * Saves a picture, or a rectangle of it, to a file in one of several image formats. SaveImg picks
 * the format from the file name and turns its crop arguments into a rectangle with SaveCrop; each
 * Save* method instead fixes the format itself. All of them end in SaveAs, which checks the
 * picture and rectangle, fills a SaveJob from ImgOpts, encodes into memory with the writer from
 * kWriters, and only then replaces the file through platform::SaveAtomically. On failure, `why`
 * holds a short reason.
 */
#include "imglib/img_save.h"

#include <QByteArray>

#include "imglib/TImgCtx.h"
#include "platform/atomic_save.h"

namespace OrbImgUt {

namespace {

struct WriterRow {
    ImgType type;
    WriterFn write;
};
// DNG shares WriteTiff and JPC shares WriteJp2; those writers tell the formats apart by job.type.
// WriterFor scans this table in order and returns the first match.
constexpr WriterRow kWriters[] = {
    {ImgType::Bmp, WriteBmp},  {ImgType::Jpeg, WriteJpeg}, {ImgType::Tiff, WriteTiff},
    {ImgType::Dng, WriteTiff}, {ImgType::Png, WritePng},   {ImgType::Jp2, WriteJp2},
    {ImgType::Jpc, WriteJp2},  {ImgType::Ppm, WritePpm},   {ImgType::Ras, WriteSunRaster},
    {ImgType::Tga, WriteTga},  {ImgType::Psd, WritePsd},
};

// One side of the crop rule.
void CropSide(int32_t full, int32_t pos, int32_t len, int32_t& outPos, int32_t& outLen) {
    outPos = 0;
    outLen = full;
    // A length of 0 or less, or of full or more, keeps the whole side. For example, full=100 and
    // len=100 gives pos 0 and len 100.
    if (len < 1 || len > full - 1) return;
    outLen = len;
    // With full=100 and len=50, pos=10 keeps x 10 because 60 <= 100, while pos=60 falls back to 0
    // because 110 > 100; the length stays 50 either way. The int64_t sum cannot overflow.
    if (pos > 0 && int64_t(pos) + len <= full) outPos = pos;
}

// A zero-sized rectangle such as the default SaveRect{} fails here, and the int64_t sums keep huge
// coordinates from wrapping.
bool Inside(const TDibImg& img, const SaveRect& r) {
    return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && int64_t(r.x) + r.w <= img.Width() &&
           int64_t(r.y) + r.h <= img.Height();
}

}  // namespace

SaveRect SaveCrop(const TDibImg& img, int32_t x, int32_t y, int32_t w, int32_t h) {
    SaveRect r;
    CropSide(img.Width(), x, w, r.x, r.w);
    CropSide(img.Height(), y, h, r.y, r.h);
    return r;
}

WriterFn WriterFor(ImgType type) {
    for (const WriterRow& row : kWriters)
        if (row.type == type) return row.write;
    return nullptr;
}

bool TImgCtx::SaveAs(ImgType type, const TDibImg* image, const QString& path, const TDibImg* meta,
                     const SaveRect& rect, bool pngTransparent, COLORREF transparentColour, std::string& why) {
    if (!image || !image->HasPixels()) {
        why = "no picture to save";
        return false;
    }
    if (!Inside(*image, rect)) {
        why = "rectangle outside the picture";
        return false;
    }
    SaveJob job;
    job.img = image;
    job.rect = rect;
    job.type = type;
    job.meta = meta;
    // An out-of-range option value is forced into 1..100, so 0 becomes 1 and 150 becomes 100.
    job.quality = std::clamp(ImgOpts.I32(TImgOptsRec::kJpegQuality), 1, 100);
    job.tiffCompression = ImgOpts.U32(TImgOptsRec::kTiffCompression);
    job.j2kLossless = ImgOpts.U8(TImgOptsRec::kJ2kLossless) != 0;
    job.writeExif = ImgOpts.U8(TImgOptsRec::kWriteExif) != 0;
    job.pngTransparent = pngTransparent;
    job.transparentColour = transparentColour;
    std::vector<uint8_t> bytes;
    const WriterFn write = WriterFor(type);
    // The writer is never called when the lookup returns null. When the writer itself fails, the
    // reason it set is kept.
    if (!write || !write(job, bytes, why)) {
        if (!write) why = "no writer for this image format";
        return false;
    }
    QString error;
    // QByteArray::fromRawData does not copy, so `bytes` must stay alive and unchanged until
    // SaveAtomically returns.
    const auto data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    if (!platform::SaveAtomically(path, data, &error)) {
        why = error.toStdString();
        return false;
    }
    return true;
}

bool TImgCtx::SaveImg(const TDibImg* image, const QString& path, const TDibImg* meta, int32_t cropX, int32_t cropY,
                      int32_t cropW, int32_t cropH, bool pngTransparent, COLORREF transparentColour, std::string& why) {
    const std::optional<ImgType> type = TypeOf(path);
    if (!type) {
        why = "no image format for this file name";
        return false;
    }
    // A null image gets an empty rectangle, but SaveAs checks the picture first, so the reason
    // reported is "no picture to save".
    const SaveRect rect = image ? SaveCrop(*image, cropX, cropY, cropW, cropH) : SaveRect{};
    return SaveAs(*type, image, path, meta, rect, pngTransparent, transparentColour, why);
}

// Same as the overload above, but the reason is dropped.
bool TImgCtx::SaveImg(const TDibImg* image, const QString& path, const TDibImg* meta, int32_t cropX, int32_t cropY,
                      int32_t cropW, int32_t cropH, bool pngTransparent, COLORREF transparentColour) {
    std::string why;
    return SaveImg(image, path, meta, cropX, cropY, cropW, cropH, pngTransparent, transparentColour, why);
}

bool TImgCtx::SaveBmp(const TDibImg* image, const QString& path, const SaveRect& rect, std::string& why) {
    return SaveAs(ImgType::Bmp, image, path, nullptr, rect, false, 0, why);
}

bool TImgCtx::SaveJpeg(const TDibImg* image, const QString& path, const TDibImg* meta, const SaveRect& rect,
                       std::string& why) {
    return SaveAs(ImgType::Jpeg, image, path, meta, rect, false, 0, why);
}

bool TImgCtx::SaveTiff(const TDibImg* image, const QString& path, const TDibImg* meta, const SaveRect& rect,
                       std::string& why) {
    // Only a name that TypeOf maps to DNG keeps DNG. Any other name, including one with no known
    // type, is saved as TIFF.
    const ImgType type = TypeOf(path) == ImgType::Dng ? ImgType::Dng : ImgType::Tiff;
    return SaveAs(type, image, path, meta, rect, false, 0, why);
}

bool TImgCtx::SaveJasper(const TDibImg* image, const QString& path, const SaveRect& rect, std::string& why) {
    const std::optional<ImgType> type = TypeOf(path);
    // An empty optional compares unequal to every type, so an unknown name is refused here before
    // `*type` is read.
    if (type != ImgType::Jp2 && type != ImgType::Jpc && type != ImgType::Ppm && type != ImgType::Ras) {
        why = "not a JPEG-2000, PPM or Sun raster file name";
        return false;
    }
    return SaveAs(*type, image, path, nullptr, rect, false, 0, why);
}

bool TImgCtx::SavePng(const TDibImg* image, const QString& path, const TDibImg* meta, const SaveRect& rect,
                      bool transparent, COLORREF transparentColour, std::string& why) {
    return SaveAs(ImgType::Png, image, path, meta, rect, transparent, transparentColour, why);
}

bool TImgCtx::SavePsd(const TDibImg* image, const QString& path, const TDibImg* meta, const SaveRect& rect,
                      std::string& why) {
    return SaveAs(ImgType::Psd, image, path, meta, rect, false, 0, why);
}

bool TImgCtx::SaveTga(const TDibImg* image, const QString& path) {
    std::string why;
    // The rectangle always covers the whole picture, and the failure reason is discarded.
    const SaveRect whole = image ? SaveRect{0, 0, image->Width(), image->Height()} : SaveRect{};
    return SaveAs(ImgType::Tga, image, path, nullptr, whole, false, 0, why);
}

}  // namespace OrbImgUt
