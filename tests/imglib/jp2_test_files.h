#pragma once
// JPEG-2000 files made by hand for the tests (a main header, JP2 boxes around a code stream), and the
// decode in this process, as the decoding child runs it: what a load through the child must give.
#include <cstdint>
#include <string>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/jp2_decode.h"
#include "imglib/jp2_header.h"
#include "imglib/load_img.h"
#include "tests/imglib/reader_test_util.h"

namespace readertest {

// SOC and a SIZ marker segment of a w x h picture in tiles of tileW x tileH (0: one tile), with
// `comps` 8-bit components.
inline Bytes SizMarker(uint32_t w, uint32_t h, unsigned comps = 3, uint32_t tileW = 0, uint32_t tileH = 0) {
    Bytes b;
    b.U16BE(0xFF4F).U16BE(0xFF51).U16BE(38 + 3 * comps).U16BE(0);
    b.U32BE(w).U32BE(h).U32BE(0).U32BE(0).U32BE(tileW ? tileW : w).U32BE(tileH ? tileH : h).U32BE(0).U32BE(0);
    b.U16BE(comps);
    for (unsigned c = 0; c < comps; ++c) b.U8(7).U8(1).U8(1);
    return b;
}

// One box: a 32-bit length, or 1 followed by the 64-bit length when `xl`.
inline Bytes& PutBox(Bytes& b, const char* type, const std::vector<uint8_t>& data, bool xl = false) {
    if (xl) b.U32BE(1).Str(type).U32BE(0).U32BE(uint32_t(16 + data.size()));
    else b.U32BE(uint32_t(8 + data.size())).Str(type);
    return b.Raw(data);
}

// The contents of a header box holding an image header box for a w x h picture.
inline std::vector<uint8_t> Ihdr(uint32_t w, uint32_t h, unsigned comps = 3) {
    Bytes ihdr;
    ihdr.U32BE(h).U32BE(w).U16BE(comps).U8(7).U8(7).U8(0).U8(0);
    Bytes jp2h;
    return PutBox(jp2h, "ihdr", ihdr);
}

// A JP2 file: signature, file type, header box, then `between`, then the code stream's box.
inline std::vector<uint8_t> Jp2Around(const std::vector<uint8_t>& codeStream, const std::vector<uint8_t>& jp2hData,
                                      const std::vector<uint8_t>& between = {}, bool xlCodeStream = false) {
    Bytes b;
    b.U32BE(12).Str("jP  ").U32BE(0x0D0A870A);
    PutBox(b, "ftyp", Bytes().Str("jp2 ").U32BE(0).Str("jp2 "));
    PutBox(b, "jp2h", jp2hData);
    b.Raw(between);
    return PutBox(b, "jp2c", codeStream, xlCodeStream);
}

// A JP2 file of 23 KB whose SIZ and image header say 30000 x 30000 pixels in one tile, coded in
// 16 x 16 code-blocks over five levels: a decoder sets up millions of code-blocks for it, whatever
// level it is asked for.
inline std::vector<uint8_t> HugeOneTileJp2() {
    constexpr uint32_t kSide = 30000;
    constexpr size_t kData = 22 * 1024;
    Bytes cs = SizMarker(kSide, kSide);
    // Coding style: one layer, colour transform, five levels, code-blocks of 2^(2+2), reversible.
    cs.U16BE(0xFF52).U16BE(12).U8(0).U8(0).U16BE(1).U8(1).U8(5).U8(2).U8(2).U8(0).U8(1);
    // No quantisation: one exponent for each of the 16 sub-bands.
    cs.U16BE(0xFF5C).U16BE(3 + 16).U8(0x40);
    for (int band = 0; band < 16; ++band) cs.U8(9 << 3);
    cs.U16BE(0xFF90).U16BE(10).U16BE(0).U32BE(uint32_t(12 + 2 + kData)).U8(0).U8(1);
    cs.U16BE(0xFF93).Fill(kData);  // empty packets
    cs.U16BE(0xFFD9);
    return Jp2Around(cs, Ihdr(kSide, kSide));
}

// The decode of the bytes in this process, as the child runs it for the job.
inline bool DecodeJp2Here(const std::vector<uint8_t>& file, const OrbImgUt::LoadJob& job, OrbImgUt::TDibImg& img,
                          std::string& why) {
    OrbImgUt::ByteReader in(file);
    OrbImgUt::Jp2Header h;
    if (!OrbImgUt::ReadJp2Header(in, h, why)) return false;
    const OrbImgUt::Jp2Decode decode{job.maxW, job.maxH, job.maxPictureBytes, h.codeStream};
    OrbImgUt::Jp2Picture pic;
    const auto rows = [&img](int32_t w, int32_t h) { return img.CreateDib(w, h, 0, 0) ? img.Pixels() : nullptr; };
    if (!OrbImgUt::DecodeJp2(file, decode, rows, pic, why)) return false;
    img.FileWidth = pic.fileWidth;
    img.FileHeight = pic.fileHeight;
    return true;
}

}  // namespace readertest
