#pragma once
// One fuzzed load of an image: the input's last two bytes choose the box (a zero byte: no limit on
// that side, so the full-size paths are fuzzed too), the bytes before them are the file. Every
// metadata path is switched on. The same bytes are read for their size only as well.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/load_img.h"

inline int FuzzImageLoad(const uint8_t* data, size_t size, OrbImgUt::ImgType type, OrbImgUt::LoaderFn load) {
    OrbImgUt::LoadJob job;
    job.type = type;
    if (size >= 2) {
        job.maxW = int32_t(data[size - 2]) * 16;
        job.maxH = int32_t(data[size - 1]) * 16;
        size -= 2;
    }
    // Within the fuzzer's memory limit, with room for the decoders' own buffers.
    job.maxPictureBytes = size_t{64} << 20;
    job.keepImgRes = job.keepXmp = job.keepExif = job.keepComment = true;
    for (const bool infoOnly : {true, false}) {
        job.infoOnly = infoOnly;
        OrbImgUt::ByteReader in({data, size});
        OrbImgUt::TDibImg img;
        std::string why;
        load(in, job, img, why);
    }
    return 0;
}
