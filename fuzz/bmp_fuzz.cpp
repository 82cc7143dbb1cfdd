// The BMP loader on raw bytes, with every metadata path switched on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OrbImgUt::ByteReader in({data, size});
    OrbImgUt::LoadJob job;
    job.type = OrbImgUt::ImgType::Bmp;
    // A box keeps large pictures small, as the show loads them.
    job.maxW = 256;
    job.maxH = 256;
    job.keepImgRes = job.keepXmp = job.keepExif = job.keepComment = true;
    OrbImgUt::TDibImg img;
    std::string why;
    OrbImgUt::LoadBmp(in, job, img, why);
    return 0;
}
