#include "imglib/img_save.h"

namespace OrbImgUt {

namespace {

// One image-resource record. The size field holds the data's true length; the pad byte that keeps
// records on even offsets is not counted, so an odd block reads back at its own length.
void PutResource(std::vector<uint8_t>& out, uint16_t id, const uint8_t* data, size_t n) {
    out.insert(out.end(), {'8', 'B', 'I', 'M'});
    PutBE(out, id, 2);
    PutBE(out, 0, 2);  // empty name, padded to even
    PutBE(out, uint32_t(n), 4);
    out.insert(out.end(), data, data + n);
    if (n % 2) out.push_back(0);
}

// 16.16 fixed point; resolutions beyond its range are clamped.
uint32_t Fixed(int32_t dpi) { return uint32_t(std::clamp(dpi, 0, 0x7FFF)) << 16; }

}  // namespace

bool WritePsd(const SaveJob& job, std::vector<uint8_t>& out, std::string& why) {
    const SaveRect& r = job.rect;
    out.clear();
    out.insert(out.end(), {'8', 'B', 'P', 'S'});
    PutBE(out, 1, 2);
    out.resize(out.size() + 6, 0);
    PutBE(out, 3, 2);  // channels
    PutBE(out, uint32_t(r.h), 4);
    PutBE(out, uint32_t(r.w), 4);
    PutBE(out, 8, 2);
    PutBE(out, 3, 2);  // RGB
    PutBE(out, 0, 4);  // no colour mode data

    std::vector<uint8_t> res;
    std::vector<uint8_t> info;
    PutBE(info, Fixed(job.img->XRes), 4);
    PutBE(info, 1, 2);  // pixels per inch
    PutBE(info, 1, 2);  // width shown in inches
    PutBE(info, Fixed(job.img->YRes), 4);
    PutBE(info, 1, 2);
    PutBE(info, 1, 2);
    PutResource(res, 1005, info.data(), info.size());
    if (const auto* icc = job.Icc()) PutResource(res, 1039, icc->data(), icc->size());
    if (const auto* exif = job.Exif()) PutResource(res, 1058, exif->data(), exif->size());
    if (res.size() > UINT32_MAX) {
        why = "metadata too large for PSD";
        return false;
    }
    PutBE(out, uint32_t(res.size()), 4);
    out.insert(out.end(), res.begin(), res.end());

    PutBE(out, 0, 4);  // no layers or masks
    PutBE(out, 0, 2);  // raw channel data
    out.reserve(out.size() + size_t(r.w) * size_t(r.h) * 3);
    // Planar: every red row, then every green row, then every blue row; the DIB holds blue first.
    for (int channel = 2; channel >= 0; --channel)
        for (int32_t y = 0; y < r.h; ++y) {
            const uint8_t* p = job.Row(y) + channel;
            for (int32_t x = 0; x < r.w; ++x, p += 3) out.push_back(*p);
        }
    return true;
}

}  // namespace OrbImgUt
