#pragma once
// TIFF and DNG through libtiff's RGBA interface, which renders any colour model, depth and compression
// it supports as 8-bit red, green, blue and alpha; with the resolution, the ICC profile and, under the
// keep flags, IPTC or image resources, XMP and an EXIF block built from the file's directories.
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

// The loader of the extension table (see LoaderFn) for ".tif", ".tiff" and ".dng" (its first
// directory). The alpha plane is kept only when some pixel is not fully opaque. Rows whose data lies
// past the end of a cut-short file stay black; damaged data, or a file with no decodable rows, is
// refused with libtiff's message.
bool LoadTiff(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

}  // namespace OrbImgUt
