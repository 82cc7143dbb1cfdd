#include "imglib/img_save.h"

namespace OrbImgUt {

// A standard (type 1) 24-bit Sun raster: blue, green, red, rows padded to 16 bits.
bool WriteSunRaster(const SaveJob& job, std::vector<uint8_t>& out, std::string&) {
    const SaveRect& r = job.rect;
    const size_t rowBytes = (size_t(r.w) * 3 + 1) / 2 * 2;
    out.clear();
    out.reserve(32 + rowBytes * size_t(r.h));
    PutBE(out, 0x59A66A95, 4);
    PutBE(out, uint32_t(r.w), 4);
    PutBE(out, uint32_t(r.h), 4);
    PutBE(out, 24, 4);
    PutBE(out, uint32_t(rowBytes * size_t(r.h)), 4);
    PutBE(out, 1, 4);  // standard
    PutBE(out, 0, 4);  // no colour map
    PutBE(out, 0, 4);
    for (int32_t y = 0; y < r.h; ++y) {
        const uint8_t* row = job.Row(y);
        out.insert(out.end(), row, row + size_t(r.w) * 3);
        out.resize(out.size() + rowBytes - size_t(r.w) * 3, 0);
    }
    return true;
}

}  // namespace OrbImgUt
