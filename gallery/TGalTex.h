#pragma once
// One gallery texture made from a bitmap: surfaces, doors, borders, frames and photos. The
// fitting of a bitmap into the square texture is plain arithmetic (texture_fit.h); SetImage
// uploads it into an OpenGL texture of the current context.
#include <cstdint>
#include <functional>

#include "gallery/gl_headers.h"
#include "gallery/texture_fit.h"

class TAlbum;
class TAppCore;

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
