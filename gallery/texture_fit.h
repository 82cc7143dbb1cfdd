#pragma once
// Where a bitmap lands in a gallery texture (plain arithmetic), and a photo texture's pixels
// made ready off the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace OrbImgUt {
class TDibImg;
}

// Where a bitmap of w x h lands in the square of its kind: "s" surface pattern (the half
// texture size, filled), "t" door or caption (512, filled), "b" border (512), "f" frame piece
// (256) and "p" photo (the texture size) keeping the bitmap's aspect. The texture is width x
// height: the square, except that a photo's or a caption's (Trimmed) holds only the part it uses.
struct TexFit {
    int side = 0;
    int usedW = 0, usedH = 0;
    int width = 0, height = 0;
    // How far into the texture the bitmap reaches, as texture coordinates.
    float uExt() const { return width > 0 ? float(usedW) / float(width) : 1; }
    float vExt() const { return height > 0 ? float(usedH) / float(height) : 1; }
};
TexFit FitTexture(char kind, int w, int h, int halfTexSize, int texSize);
// The fit with the texture cut down to the used part, which then spans it whole: the rows and
// columns a photo or caption leaves empty would cost memory and show nothing.
TexFit Trimmed(TexFit fit);
// A side at mip level `level`: halved per level, never below one texel.
inline int LevelSide(int side, int level) { return side >> level > 0 ? side >> level : 1; }

// The photo's levels as 24-bit bitmaps: level 0 the photo fitted into fit (halftone, into the
// rectangle at the bottom left), each next level the halftone of the one before at half its
// size; false when a bitmap cannot be made or the pool job making them is stopped. each(i, level)
// sees them in order.
bool HalftoneLevels(const OrbImgUt::TDibImg& photo, const TexFit& fit, int levels,
                    const std::function<void(int, OrbImgUt::TDibImg&)>& each);

// A photo texture's pixels made ready away from the GUI thread: the photograph fitted, every mip
// level the engine fills, each level's rows in the layout its upload takes. The GUI thread then
// only hands them to the texture.
struct TexPixels {
    struct Level {
        int width = 0, height = 0, pitch = 0;
        std::vector<uint8_t> bytes;  // pitch x height
    };
    int photoW = 0, photoH = 0;  // the photograph's own size, which sets the picture's aspect
    TexFit fit;
    int quality = 0;
    std::vector<Level> levels;
};
// Makes a photograph's TexPixels for one engine, texture side and quality; safe on any thread. It
// holds what it uses by value: a look-ahead job may still run it after the gallery has gone.
using TexPixelsMaker = std::function<std::shared_ptr<const TexPixels>(const OrbImgUt::TDibImg&)>;

// A photo texture's pixels of the side: the engine's number of levels for the fit, each level
// (HalftoneLevels) packed into the engine's rows by pack. Null when a level cannot be made, when
// memory runs out (pack may throw std::bad_alloc) or when the pool job making them is stopped.
std::shared_ptr<const TexPixels> MakePhotoPixels(
    const OrbImgUt::TDibImg& photo, int side, int quality, int levels(const TexFit&, int quality),
    const std::function<void(const OrbImgUt::TDibImg&, TexPixels::Level&)>& pack);
