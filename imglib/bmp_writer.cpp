/*
 * Writes the job's rectangle as an uncompressed 24-bit BMP with a 40-byte information header,
 * bottom row first, with each row padded to the stride with zero bytes.
 */
#include "imglib/image_limits.h"
#include "imglib/img_save.h"

namespace OrbImgUt {

bool WriteBmp(const SaveJob& job, std::vector<uint8_t>& out, std::string&) {
    const SaveRect& r = job.rect;
    const uint32_t rowBytes = uint32_t(DibStride(size_t(r.w), 24));
    const uint32_t imageBytes = rowBytes * uint32_t(r.h);
    out.clear();
    out.reserve(54 + size_t(imageBytes));
    out.push_back('B');
    out.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte information header, so it is both the pixel
    // offset and the part of the file size before the pixels.
    PutLE(out, 54 + imageBytes, 4);
    PutLE(out, 0, 4);
    PutLE(out, 54, 4);
    PutLE(out, 40, 4);
    PutLE(out, uint32_t(r.w), 4);
    PutLE(out, uint32_t(r.h), 4);  // positive: bottom row first
    PutLE(out, 1, 2);
    PutLE(out, 24, 2);
    PutLE(out, 0, 4);  // BI_RGB
    PutLE(out, imageBytes, 4);
    PutLE(out, uint32_t(PixelsPerMetre(job.img->XRes)), 4);
    PutLE(out, uint32_t(PixelsPerMetre(job.img->YRes)), 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    for (int32_t y = r.h - 1; y >= 0; --y) {
        const uint8_t* row = job.Row(y);
        out.insert(out.end(), row, row + size_t(r.w) * 3);
        out.resize(out.size() + rowBytes - size_t(r.w) * 3, 0);
    }
    return true;
}

}  // namespace OrbImgUt
