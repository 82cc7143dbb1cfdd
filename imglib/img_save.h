#pragma once
// Writing a TDibImg, or a rectangle of it, in the formats the library reads. Every writer encodes
// into memory and says why when it cannot; the context (TImgCtx::SaveImg) then replaces the target
// file in one atomic step, so a failed encode never touches the old file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/load_img.h"

namespace OrbImgUt {

// A rectangle of the picture in pixels, y counted from the top.
struct SaveRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const SaveRect&) const = default;
};

// The crop rule of a save: the whole picture, except that a crop width of 1..width-1 replaces the
// width and then a crop x above 0 whose rectangle ends inside the picture replaces x; likewise the
// height and y.
SaveRect SaveCrop(const TDibImg& img, int32_t x, int32_t y, int32_t w, int32_t h);

// Everything a writer needs: the picture and its rectangle (inside the picture), where the
// metadata comes from, and the save options in force.
struct SaveJob {
    const TDibImg* img = nullptr;
    SaveRect rect;
    ImgType type = ImgType::Bmp;  // picks JP2 or a bare code stream, TIFF or DNG
    const TDibImg* meta = nullptr;  // source of the ICC profile and the EXIF block; may be null
    int32_t quality = 92;           // 1..100
    uint32_t tiffCompression = 32946;
    bool j2kLossless = true;
    bool writeExif = false;
    bool pngTransparent = false;
    COLORREF transparentColour = 0;

    // Row r of the rectangle, counted from its top: rect.w blue-green-red pixels.
    const uint8_t* Row(int32_t r) const { return img->TopRow(rect.y + r) + size_t(rect.x) * 3; }
    // The metadata source's ICC profile; null when there is none.
    const std::vector<uint8_t>* Icc() const { return meta && meta->Icc ? &*meta->Icc : nullptr; }
    // Its EXIF block, only when the options ask for EXIF to be written; else null.
    const std::vector<uint8_t>* Exif() const { return writeExif && meta && meta->Exif ? &*meta->Exif : nullptr; }
};

// Every writer has this signature: the encoded file in `out`, or false with a short reason.
using WriterFn = bool (*)(const SaveJob& job, std::vector<uint8_t>& out, std::string& why);

// The writer of a type (every type of the extension table has one).
WriterFn WriterFor(ImgType type);

bool WriteBmp(const SaveJob& job, std::vector<uint8_t>& out, std::string& why);
bool WriteJpeg(const SaveJob& job, std::vector<uint8_t>& out, std::string& why);
// TIFF with the options' compression; a DNG job always uses JPEG compression.
bool WriteTiff(const SaveJob& job, std::vector<uint8_t>& out, std::string& why);
bool WritePng(const SaveJob& job, std::vector<uint8_t>& out, std::string& why);
// JPEG-2000 through OpenJPEG: the JP2 file format for ImgType::Jp2, a bare code stream otherwise.
bool WriteJp2(const SaveJob& job, std::vector<uint8_t>& out, std::string& why);
bool WritePpm(const SaveJob& job, std::vector<uint8_t>& out, std::string& why);
bool WriteSunRaster(const SaveJob& job, std::vector<uint8_t>& out, std::string& why);
bool WriteTga(const SaveJob& job, std::vector<uint8_t>& out, std::string& why);
bool WritePsd(const SaveJob& job, std::vector<uint8_t>& out, std::string& why);

// Pixels per metre from dots per inch, as BMP and PNG store the resolution (a resolution below 0
// gives 0).
inline int32_t PixelsPerMetre(int32_t dpi) {
    return int32_t(std::clamp(double(dpi) * 10000.0 / 254.0 + 0.5, 0.0, double(INT32_MAX)));
}

// Appends big- or little-endian numbers to a file being built.
inline void PutBE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void PutLE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace OrbImgUt
