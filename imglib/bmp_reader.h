#pragma once
// Windows bitmaps with our own parser: uncompressed 8, 24 and 32 bits per pixel, the 12-byte core
// header or the information header (longer ones read by their first 40 bytes), either row order.
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

// The loader of the extension table (see LoaderFn). Refuses other depths and any compression. A
// palette index past the table shows entry 0; the fourth byte of 32-bit pixels is ignored (no alpha).
// Rows the file does not hold stay black.
bool LoadBmp(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

}  // namespace OrbImgUt
