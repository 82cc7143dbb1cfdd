#pragma once
// JPEG through libjpeg-turbo: decoded at a reduced DCT scale for large photos (nothing resamples
// afterwards), with the file's resolution and the metadata its APP and COM markers carry.
#include <cstdint>
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

// The numerator (of 8) of the DCT scale for a w x h JPEG and the box maxW x maxH (0 in any: 8).
// In the limiting direction the result is the smallest of D, D/2, D/4, D/8 still at least the box,
// or D itself when D/2 is already below it.
int JpegScaleNum(int32_t w, int32_t h, int32_t maxW, int32_t maxH);

// Dots per inch from the JFIF density: unit 2 (per centimetre) converted, any other unit as stored.
void JpegDpi(int unit, int xDensity, int yDensity, int32_t& xDpi, int32_t& yDpi);

// The loader of the extension table (see LoaderFn). Keeps the ICC profile unless job.skipMeta, and
// EXIF, XMP, image resources and the comment only when the job's keep flags ask. CMYK and YCCK
// files are refused. A scan that ends early still loads: what is missing stays grey.
bool LoadJpeg(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

}  // namespace OrbImgUt
