#pragma once
// Sun raster files with our own parser: old, standard, run-length encoded and RGB-ordered types, 1, 8,
// 24 and 32 bits per pixel, with or without an RGB colour map.
#include <cstdint>
#include <span>
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

// True when the bytes begin with the Sun raster magic number.
bool IsSunRaster(std::span<const uint8_t> head);

// Loads a Sun raster file (see LoaderFn). 8-bit pictures without a colour map are grey; 1-bit ones are
// black on white unless a map says otherwise; an index past the map shows entry 0. Rows the file does
// not hold stay black.
bool LoadSunRaster(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

}  // namespace OrbImgUt
