/*
 * Writes the job's rectangle as an uncompressed 24-bit Targa: an 18-byte header, then each row
 * from the job copied in order, top row first, three bytes per pixel.
 */
#include "imglib/img_save.h"

namespace OrbImgUt {

bool WriteTga(const SaveJob& job, std::vector<uint8_t>& out, std::string&) {
    const SaveRect& r = job.rect;
    out.assign(18, 0);
    out[2] = 2;  // uncompressed true colour
    out[12] = uint8_t(r.w), out[13] = uint8_t(r.w >> 8);
    out[14] = uint8_t(r.h), out[15] = uint8_t(r.h >> 8);
    out[16] = 24;
    out[17] = 0x20;  // top-left origin
    // Reserving the whole size once lets the row inserts below append without reallocating.
    out.reserve(18 + size_t(r.w) * 3 * size_t(r.h));
    for (int32_t y = 0; y < r.h; ++y) {
        const uint8_t* row = job.Row(y);
        out.insert(out.end(), row, row + size_t(r.w) * 3);
    }
    return true;
}

}  // namespace OrbImgUt
