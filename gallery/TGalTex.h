#pragma once
// One gallery texture made from a bitmap: surfaces, doors, borders, frames and photos. The
// fitting of a bitmap into the square texture is plain arithmetic (FitTexture); SetImage uploads
// it into an OpenGL texture of the current context.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gallery/gl_headers.h"

class TAlbum;
class TAppCore;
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
// Makes a photograph's TexPixels for one engine, texture side and quality; safe on any thread.
using TexPixelsMaker = std::function<std::shared_ptr<const TexPixels>(const OrbImgUt::TDibImg&)>;

// The photo's levels as 24-bit bitmaps: level 0 the photo fitted into fit (halftone, into the
// rectangle at the bottom left), each next level the halftone of the one before at half its
// size; false when a bitmap cannot be made. each(i, level) sees them in order.
bool HalftoneLevels(const OrbImgUt::TDibImg& photo, const TexFit& fit, int levels,
                    const std::function<void(int, OrbImgUt::TDibImg&)>& each);
// The levels of an OpenGL texture of width x height at the quality: the full chain above 2.
int GlLevelCount(int width, int height, int quality);
// An OpenGL photo texture's pixels of the side: bottom row first, BGR (RGB unless bgra).
std::shared_ptr<const TexPixels> MakeGlPhotoPixels(const OrbImgUt::TDibImg& photo, int side, int quality, bool bgra);

// A texture made with `made` at `quality` is made anew for an upload of kind (with the caption's
// fit, when given) once the options' sizes or quality no longer match it.
bool TextureOutdated(const TexFit& made, int quality, char kind, const TexFit* fit, int halfTexSize, int texSize,
                     int optsQuality);

class TGalTex {
public:
    // bgra: the driver takes BGR rows; wrap: the wrap mode of every kind but "p".
    TGalTex(TAlbum* album, TAppCore* core, bool bgra, GLenum wrap);
    ~TGalTex();
    TGalTex(const TGalTex&) = delete;
    TGalTex& operator=(const TGalTex&) = delete;

    // Fits source into the texture as kind says and uploads it with its mip levels. False, with no
    // texture, for a null source or when the work bitmap cannot be made.
    bool SetImage(const OrbImgUt::TDibImg* source, char kind);
    // A photo (kind "p") in a texture of the side given rather than the options' texture size.
    bool SetPhoto(const OrbImgUt::TDibImg* source, int side);
    // A caption: the source fitted as fit says (CaptionFit), uploaded as kind "t".
    bool SetCaption(const OrbImgUt::TDibImg* source, const TexFit& fit);
    // A photo from pixels made by MakeGlPhotoPixels: nothing left to do but the upload.
    bool SetPhotoPixels(const TexPixels& pixels);

    GLuint Name() const { return m_name; }
    float UExtent() const { return m_fit.uExt(); }
    float VExtent() const { return m_fit.vExt(); }
    const TexFit& Fit() const { return m_fit; }
    int Levels() const { return m_levels; }
    int Quality() const { return m_quality; }
    char Kind() const { return m_kind; }

private:
    void Release();
    // Binds the texture, made anew with its levels when there is none, and writes data's levels
    // into it when given.
    void Store(char kind, int width, int height, const TexPixels* data);
    bool Upload(const OrbImgUt::TDibImg* source, char kind, const TexFit* fit);

    TAlbum* m_album;
    TAppCore* m_core;
    bool m_bgra;
    GLenum m_wrap;
    GLuint m_name = 0;
    char m_kind = 'p';
    int m_imgW = 0, m_imgH = 0;
    TexFit m_fit;
    int m_quality = 0;
    int m_levels = 1;
};
