#pragma once
// A photo-like picture of any size for tests and benchmarks of the image loaders: smooth falls of
// light with fine grain, so that the compressed formats have real work to do; and its file in any
// format the library writes.
#include <cstdint>
#include <memory>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/load_img.h"

namespace grainy {

// The same picture for the same size every time; null when memory runs out.
std::unique_ptr<OrbImgUt::TDibImg> Photo(int width, int height);

// The whole picture as a file of the type, with the library's default save options (JPEG quality
// 92, TIFF deflate, lossless JPEG-2000); empty when the writer fails.
std::vector<uint8_t> Saved(const OrbImgUt::TDibImg& picture, OrbImgUt::ImgType type);

}  // namespace grainy
