#pragma once
// The portable bitmap family with our own parser: PBM, PGM and PPM, plain (P1, P2, P3) and raw (P4,
// P5, P6), samples of 8 or 16 bits.
#include <cstdint>
#include <span>
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

// True when the bytes begin like a file of this family ("P1" to "P6" and white space).
bool IsPnm(std::span<const uint8_t> head);

// Loads the first picture of the file (see LoaderFn). Samples are scaled from their maximum value to
// 8 bits; bitmaps and greymaps come out grey. Rows the file does not hold stay black.
bool LoadPnm(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

}  // namespace OrbImgUt
