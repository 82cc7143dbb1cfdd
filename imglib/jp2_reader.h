#pragma once
// JPEG-2000 through OpenJPEG, in the JP2 container or as a bare code stream, and the loader of the
// extensions whose format is told by the content (".ppm", ".jpc", ".ras").
#include <cstdint>
#include <span>
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

// True when the bytes begin with the JP2 signature box, or with a code stream's SOC and SIZ markers.
bool IsJp2File(std::span<const uint8_t> head);
bool IsJ2kCodeStream(std::span<const uint8_t> head);

// ".j2k", ".jp2" (see LoaderFn): a JP2 file or a bare code stream, told apart by their signatures.
// Samples are scaled from their precision to 8 bits; components of a smaller size are stretched to
// the picture's; YCbCr pictures are converted to RGB; fewer than three components come out grey. The
// first three components are used, so there is no alpha plane. Pictures too large to decode whole
// within the memory cap are decoded at a lower resolution level first. A size-only job reads the
// main header only. A load that can be stopped decodes in a child process (child_load.h), never
// in the calling one.
bool LoadJp2(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

// ".ppm", ".jpc", ".ras" (see LoaderFn): a PNM, Sun raster or JPEG-2000 file, whatever the extension.
bool LoadDetected(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

}  // namespace OrbImgUt
