// The JPEG loader on raw bytes, in a box the input chooses,
// and stopped at one of its reads (image_fuzz.h).
#include "fuzz/image_fuzz.h"
#include "imglib/jpeg_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzImageLoad(data, size, OrbImgUt::ImgType::Jpeg, OrbImgUt::LoadJpeg, FuzzStop::AtARead);
}
