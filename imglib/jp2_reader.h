#pragma once
// JPEG-2000, in the JP2 container or as a bare code stream, and the loader of the extensions whose
// format is told by the content (".ppm", ".jpc", ".ras").
#include <cstdint>
#include <span>
#include <string>

#include "imglib/jp2_header.h"
#include "imglib/load_img.h"

namespace OrbImgUt {

// ".j2k", ".jp2" (see LoaderFn): a JP2 file or a bare code stream, told apart by their signatures. A
// size-only job reads the headers with the program's own reader (jp2_header.h); a picture is decoded
// in a child process (child_load.h, jp2_decode.h), whether the load can be stopped or not: the
// decoder library never runs in the calling process.
bool LoadJp2(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

// ".ppm", ".jpc", ".ras" (see LoaderFn): a PNM, Sun raster or JPEG-2000 file, whatever the extension.
bool LoadDetected(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why);

// What a file's first bytes (kJp2HeadBytes of them, or all a shorter file has) say of JPEG-2000: none; a
// picture (a JP2 file, one of its extended kinds, or a bare code stream), which LoadJp2 reads; or a
// Motion JPEG-2000 video (the JP2 signature, a file type of "mjp2" or "mj2s"), whose frames it cannot.
enum class Jp2Content { None, Picture, Motion };
constexpr size_t kJp2HeadBytes = 24;
Jp2Content Jp2ContentOf(std::span<const uint8_t> head);

}  // namespace OrbImgUt
