/*
 * Fills a picture of three bytes per pixel from a fixed-seed generator, so the same size gives the
 * same pixels; Saved encodes it through the library's writer for the type.
 */
#include "tools/lib/grainy_photo.h"

#include <algorithm>
#include <string>

#include "imglib/img_save.h"

namespace grainy {

std::unique_ptr<OrbImgUt::TDibImg> Photo(int width, int height) {
    auto img = std::make_unique<OrbImgUt::TDibImg>();
    if (!img->CreateDib(width, height, 0, 0)) return nullptr;
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = img->TopRow(y);
        for (int x = 0; x < width; ++x, p += 3) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits of the seed give 0..15, so the grain runs from -8 to 7.
            const int grain = int(seed >> 28) - 8;
            // At x = 500 the first byte is 255 - 20 = 235, plus the grain.
            p[0] = uint8_t(std::clamp(255 - x / 25 + grain, 0, 255));
            p[1] = uint8_t(std::clamp(y / 20 + (x ^ y) % 23 + grain, 0, 255));
            p[2] = uint8_t(std::clamp(x / 30 + (y / 50) % 40 + grain, 0, 255));
        }
    }
    return img;
}

std::vector<uint8_t> Saved(const OrbImgUt::TDibImg& picture, OrbImgUt::ImgType type) {
    OrbImgUt::SaveJob job;
    job.img = &picture;
    job.rect = {0, 0, picture.Width(), picture.Height()};
    job.type = type;
    std::vector<uint8_t> out;
    std::string why;
    const OrbImgUt::WriterFn write = OrbImgUt::WriterFor(type);
    // No writer or a failed write both give an empty result; the writer's reason is dropped.
    if (!write || !write(job, out, why)) out.clear();
    return out;
}

}  // namespace grainy
