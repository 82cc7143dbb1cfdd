// The TIFF writer with raw bytes as the EXIF block it carries: its IFD0 tags and its directories are
// read from them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/img_save.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static OrbImgUt::TDibImg picture;  // 1 x 1, black
    OrbImgUt::TDibImg meta;
    meta.Exif = std::vector<uint8_t>(data, data + size);
    OrbImgUt::SaveJob job;
    job.img = &picture;
    job.rect = {0, 0, 1, 1};
    job.type = OrbImgUt::ImgType::Tiff;
    job.meta = &meta;
    job.tiffCompression = 1;
    job.writeExif = true;
    std::vector<uint8_t> out;
    std::string why;
    OrbImgUt::WriteTiff(job, out, why);
    return 0;
}
