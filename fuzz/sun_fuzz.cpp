// The Sun raster loader on raw bytes, with every metadata path switched on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/sun_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OrbImgUt::ByteReader in({data, size});
    OrbImgUt::LoadJob job;
    job.type = OrbImgUt::ImgType::Ras;
    // A box keeps large pictures small, as the show loads them.
    job.maxW = 256;
    job.maxH = 256;
    job.keepImgRes = job.keepXmp = job.keepExif = job.keepComment = true;
    OrbImgUt::TDibImg img;
    std::string why;
    OrbImgUt::LoadSunRaster(in, job, img, why);
    return 0;
}
