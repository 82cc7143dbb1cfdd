#pragma once
// PNG through libpng: every colour type and depth normalised to 8-bit RGB or RGBA, transparency as an
// alpha plane, interlaced files decoded whole, the ICC profile and, under the keep flags, text chunks.
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

// The loader of the extension table (see LoaderFn). Always 72 dots per inch. A file that ends inside
// the image data still loads (rows that never arrived stay black); any other damage before the end of
// the image data is refused with libpng's message. With job.infoOnly only header and metadata are read.
bool LoadPng(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

}  // namespace OrbImgUt
