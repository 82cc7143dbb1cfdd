#pragma once
// Targa files with our own reader: colour-mapped (type 1) and true-colour (type 2) pictures and their
// run-length encoded forms (9, 10), bottom-up or top-down.
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

// The loader of the extension table (see LoaderFn). Greyscale files (types 3 and 11), interleaved
// files, other depths and colour maps of other than 24-bit entries are refused. 16-bit pixels are 5 bits per colour; the fourth byte of 32-bit
// pixels is ignored (no alpha). An index past the colour map shows entry 0. Rows the file does not
// hold stay black.
bool LoadTga(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

}  // namespace OrbImgUt
