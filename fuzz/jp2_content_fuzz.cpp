// What the first bytes of a file named as a video say of JPEG-2000 (a picture, a Motion JPEG-2000
// clip or neither), on raw bytes of any length.
#include <span>

#include "imglib/jp2_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OrbImgUt::Jp2ContentOf(std::span(data, size));
    return 0;
}
