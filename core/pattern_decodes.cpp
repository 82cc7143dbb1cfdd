#include "core/pattern_decodes.h"

#include <algorithm>
#include <new>
#include <string>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/dib_draw.h"
#include "imglib/load_img.h"
#include "imglib/worker_pool.h"

using OrbImgUt::TDibImg;

namespace pattern_decodes {

Box BoxKeeping(int64_t w, int64_t h, int side) {
    if (side <= 0 || w <= side || h <= side) return {};
    const bool wide = w >= h;
    const int64_t longer = wide ? w : h, shorter = wide ? h : w;
    // Rounded up, then widened until the loaders' own rounding keeps both sides.
    for (int64_t other = (int64_t{side} * longer + shorter - 1) / shorter;; ++other) {
        const int32_t along = int32_t(std::min(other, longer));
        const Box box = wide ? Box{along, side} : Box{side, along};
        const OrbImgUt::ReducedSize r = OrbImgUt::ReduceToFit(w, h, box.w, box.h);
        if ((r.w >= side && r.h >= side) || other >= longer) return box;
    }
}

bool Reduce(std::unique_ptr<TDibImg>& img, int side) {
    const Box box = BoxKeeping(img->Width(), img->Height(), side);
    const OrbImgUt::ReducedSize size = OrbImgUt::ReduceToFit(img->Width(), img->Height(), box.w, box.h);
    if (!size.reduced) return true;
    auto small = std::make_unique<TDibImg>();
    if (!small->CreateDib(size.w, size.h, img->XRes, img->YRes)) return false;
    OrbImgUt::DeviceContext dc(*small);
    dc.SetStretchMode(OrbImgUt::StretchMode::Halftone);
    dc.StretchBlt(0, 0, size.w, size.h, *img, 0, 0, img->Width(), img->Height());
    // A stopped job leaves rows undone.
    if (OrbImgUt::JobStopped()) return false;
    small->FileWidth = img->FileWidth;
    small->FileHeight = img->FileHeight;
    img = std::move(small);
    return true;
}

namespace {

// The box of the resolution level a JPEG-2000 picture decodes at to keep `side`: the smallest
// level whose sides both keep it, so that the picture is the level as decoded, not picked
// from it pixel by pixel. Rounded down, as a level with an odd origin may be a pixel smaller.
Box LevelKeeping(int64_t w, int64_t h, int side) {
    int halvings = 0;
    while (halvings < 31 && (w >> (halvings + 1)) >= side && (h >> (halvings + 1)) >= side) ++halvings;
    return halvings == 0 ? Box{} : Box{int32_t(w >> halvings), int32_t(h >> halvings)};
}

// JPEG reduces while loading by scaling its blocks down, JPEG-2000 by decoding fewer resolution
// levels: both decode less, and what they make is averaged. The other loaders read every pixel
// whatever the size and would reduce by picking pixels, which shows a photo's grain where
// averaging smooths it: those decode whole, for Reduce to average down where the picture is kept.
bool DecodeKeeping(const OrbImgUt::PreparedLoad& load, int side, std::unique_ptr<TDibImg>& img) {
    OrbImgUt::PreparedLoad own = load;
    own.job.maxW = own.job.maxH = 0;
    std::string why;
    int64_t w = 0, h = 0;
    const bool jpeg = load.type == OrbImgUt::ImgType::Jpeg;
    const bool levels = load.type == OrbImgUt::ImgType::Jp2 || load.type == OrbImgUt::ImgType::Jpc;
    if (side > 0 && (jpeg || levels) && load.ReadSize(w, h, why)) {
        const Box box = levels ? LevelKeeping(w, h, side) : BoxKeeping(w, h, side);
        own.job.maxW = box.w;
        own.job.maxH = box.h;
    }
    return own.Run(img, why) && img && img->HasPixels();
}

}  // namespace

bool Decode(const OrbImgUt::PreparedLoad& load, int side, std::unique_ptr<TDibImg>& img) {
    try {
        return DecodeKeeping(load, side, img);
    } catch (const std::bad_alloc&) {
        img.reset();
        return false;
    }
}

}  // namespace pattern_decodes
