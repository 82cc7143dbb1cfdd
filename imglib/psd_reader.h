#pragma once
// Photoshop documents with our own parser: the merged picture stored after the layers, in greyscale,
// indexed, RGB, CMYK or duotone mode, 8 or 16 bits per channel, raw or PackBits, with an optional
// alpha channel; the resolution and ICC profile (and, under the keep flags, IPTC, EXIF and XMP) from
// the image resources.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

// The loader of the extension table (see LoaderFn). Version 2 (large-document) files are refused. A
// palette index past the table shows black. With job.infoOnly only header and resources are read.
bool LoadPsd(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

// Decodes one PackBits row of len bytes from n packed bytes. False when a run would pass the end of
// the row (it is not applied) or the packed bytes run out; what was not decoded is zero.
bool UnpackPsdRow(const uint8_t* packed, size_t n, uint8_t* row, size_t len);

}  // namespace OrbImgUt
