/*
 * Writes a raw P6 file: a header with the rectangle's width, height and maximum value 255, then
 * each row top to bottom with every pixel swapped from blue-green-red to red-green-blue.
 */
#include <string>

#include "imglib/img_save.h"

namespace OrbImgUt {

bool WritePpm(const SaveJob& job, std::vector<uint8_t>& out, std::string&) {
    const SaveRect& r = job.rect;
    const std::string header = "P6\n" + std::to_string(r.w) + " " + std::to_string(r.h) + "\n255\n";
    out.assign(header.begin(), header.end());
    out.reserve(header.size() + size_t(r.w) * 3 * size_t(r.h));
    for (int32_t y = 0; y < r.h; ++y) {
        const uint8_t* p = job.Row(y);
        for (int32_t x = 0; x < r.w; ++x, p += 3) {
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
    }
    return true;
}

}  // namespace OrbImgUt
