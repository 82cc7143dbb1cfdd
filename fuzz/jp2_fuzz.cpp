// The JPEG-2000 decode on raw bytes, in this process as the decoding child runs it, in a box the
// input chooses (the last two bytes, as image_fuzz.h): the header read first, as the program does
// before it starts a child.
#include <string>
#include <vector>

#include "imglib/byte_reader.h"
#include "imglib/jp2_decode.h"
#include "imglib/jp2_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OrbImgUt::Jp2Decode job;
    if (size >= 2) {
        job.maxW = int32_t(data[size - 2]) * 16;
        job.maxH = int32_t(data[size - 1]) * 16;
        size -= 2;
    }
    // Within the fuzzer's memory limit, with room for the decoder's own buffers; a coding that would
    // take more is refused, as the decoding child's limit refuses it.
    job.maxPictureBytes = size_t{64} << 20;
    job.limitMemory = [](uint64_t bytes) { return bytes <= uint64_t{1} << 30; };
    OrbImgUt::ByteReader in({data, size});
    OrbImgUt::Jp2Header h;
    std::string why;
    if (!OrbImgUt::ReadJp2Header(in, h, why) || !OrbImgUt::CheckSourceSize(h.width, h.height, why)) return 0;
    job.codeStream = h.codeStream;
    std::vector<uint8_t> rows;
    OrbImgUt::Jp2Picture pic;
    OrbImgUt::DecodeJp2({data, size}, job, [&rows](int32_t w, int32_t h) {
        rows.assign(OrbImgUt::DibStride(size_t(w), 24) * size_t(h), 0);
        return rows.data();
    }, pic, why);
    return 0;
}
