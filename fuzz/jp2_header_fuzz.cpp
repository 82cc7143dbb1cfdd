// The JPEG-2000 header reader on raw bytes: the box walk and the SIZ marker segment, as a size-only
// load reads them in the program.
#include <string>

#include "imglib/byte_reader.h"
#include "imglib/jp2_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OrbImgUt::ByteReader in({data, size});
    OrbImgUt::Jp2Header h;
    std::string why;
    if (OrbImgUt::ReadJp2Header(in, h, why) && (h.width <= 0 || h.height <= 0 || h.codeStream >= size)) __builtin_trap();
    return 0;
}
