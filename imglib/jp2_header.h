#pragma once
// The size of a JPEG-2000 picture from its headers alone, read with the program's own bounded reader:
// no decoder library is called, so a header that would crash or hang one costs the program nothing.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

namespace OrbImgUt {

class ByteReader;

// True when the bytes begin with the JP2 signature box, or with a code stream's SOC and SIZ markers.
inline bool IsJp2File(std::span<const uint8_t> head) {
    static constexpr uint8_t kSig[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    return head.size() >= 12 && std::equal(kSig, kSig + 12, head.begin());
}
inline bool IsJ2kCodeStream(std::span<const uint8_t> head) {
    return head.size() >= 4 && head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51;
}

struct Jp2Header {
    bool container = false;  // a JP2 file, not a bare code stream
    uint64_t codeStream = 0;  // where the code stream's SOC marker is
    // The picture as the code stream's SIZ marker segment gives it: the decoder makes this picture.
    int64_t width = 0, height = 0;
    uint32_t components = 0;
    // What the container's image header box says; 0 when there is none. Only a description of the
    // code stream: where the two differ, the SIZ above is what a decode delivers, so it is the size.
    int64_t ihdrWidth = 0, ihdrHeight = 0;
    uint32_t ihdrComponents = 0;
};

// Reads a JP2 file's boxes (the image header inside "jp2h", the code stream in "jp2c") or a bare code
// stream's main header start, up to the SIZ marker segment. A box walk ends with the file, each box
// at least a box header on from the last; a box length of 0 runs to the end of the file and 1 takes
// the 64-bit length that follows; nothing is sized from the file. False with a reason when no SIZ can be read or it describes no picture.
bool ReadJp2Header(ByteReader& in, Jp2Header& h, std::string& why);

}  // namespace OrbImgUt
