#pragma once
// The JPEG-2000 decode itself, through OpenJPEG, on a file read as the decoder asks for it: what the
// decoding child (child_load.h) runs. It builds on the C++ library and OpenJPEG alone, so that the
// child starts with nothing else to load, and the program itself never calls the library.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "imglib/image_limits.h"
#include "imglib/jp2_coding.h"

namespace OrbImgUt {

struct Jp2Decode {
    int32_t maxW = 0, maxH = 0;  // the load's maxima, for the reduction rule; 0 in either: not limited
    uint64_t maxPictureBytes = kMaxDibBytes;
    uint64_t codeStream = 0;  // where the code stream starts (Jp2Header::codeStream)
    // Called once the resolution level to decode at is known, before the decoder library runs, with
    // what it may take beside the picture's rows (Jp2DecodeBytes); false fails the decode. The
    // decoding child limits its data with it. Empty: nothing is called.
    std::function<bool(uint64_t bytes)> limitMemory;
};

struct Jp2Picture {
    int32_t width = 0, height = 0;          // as decoded (and reduced)
    int32_t fileWidth = 0, fileHeight = 0;  // as the file has it
};

// Where the rows of a w x h picture go: h rows of DibStride(w, 24) bytes, blue-green-red, bottom row
// first. Null refuses the picture.
using Jp2Rows = std::function<uint8_t*(int32_t w, int32_t h)>;

// Decodes a JP2 file or a bare code stream, told apart by their signatures. Samples are scaled from
// their precision to 8 bits; components of a smaller size are stretched to the picture's; YCbCr
// pictures are converted to RGB; fewer than three components come out grey. The first three
// components are used, so there is no alpha plane. A picture reduced while loading is decoded at the
// lowest resolution level that still reaches its reduced size; pictures too large to decode whole
// within kMaxJp2DecodedBytes are decoded at a lower level. A file larger than kMaxJp2FileBytes, or
// coded so that its decode would take more than kMaxJp2DecodeBytes, is declined before the library
// reads it. False with a reason.
bool DecodeJp2(const Jp2Source& file, const Jp2Decode& job, const Jp2Rows& rows, Jp2Picture& pic, std::string& why);
bool DecodeJp2(std::span<const uint8_t> file, const Jp2Decode& job, const Jp2Rows& rows, Jp2Picture& pic,
               std::string& why);

}  // namespace OrbImgUt
