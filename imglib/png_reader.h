#pragma once
// PNG through libpng: every colour type and depth normalised to 8-bit RGB or RGBA, transparency as an
// alpha plane, interlaced files decoded whole, the ICC profile and, under the keep flags, text chunks.
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

// The loader of the extension table (see LoaderFn). Always 72 dots per inch. Damage before the end of
// the image data, a file that ends inside it included, is refused with libpng's message. With
// job.infoOnly only what comes before the image data is read: the header, the texts there and the ICC
// profile.
bool LoadPng(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

}  // namespace OrbImgUt
