#pragma once
// The Direct3D side of a gallery texture: the bitmap fitted as FitTexture says into a managed
// texture of the renderer's format and the fit's size, drawn through the level surfaces' device
// contexts, with mip levels resampled (halftone) from the full-size level rather than chained.
#include <memory>

#include "d3d9/d3d9.h"
#include "gallery/TGalTex.h"

class TAppCore;
namespace OrbImgUt {
class TDibImg;
}

// Releases a Direct3D object at the end of its owner's life.
struct ComRelease {
    void operator()(IUnknown* p) const {
        if (p) p->Release();
    }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComRelease>;

// Levels of a new texture whose longer side is S: one for qualities 1 to 3; above, one plus the
// halvings that bring S down to 16 (qualities 4 and 5) or 8 (quality 6).
int MipLevelCount(int side, int quality);
// A Direct3D photo texture's pixels of the side: every level's rows top row first, in the
// texture format; null when the format is no colour format or memory runs out.
std::shared_ptr<const TexPixels> MakeDx9PhotoPixels(const OrbImgUt::TDibImg& photo, int side, int quality,
                                                    D3DFORMAT format);

class TGalTexDX9 {
public:
    TGalTexDX9(TAppCore* core, IDirect3DDevice9* device, D3DFORMAT format);

    // Fits source into the texture as kind says and fills every level. False, with no texture,
    // for a null source or when the texture or its full-size level's device context cannot be
    // had; a smaller level that cannot be had is left as it is.
    bool SetImage(const OrbImgUt::TDibImg* source, char kind);
    // A photo (kind "p") in a texture of the side given rather than the options' texture size.
    bool SetPhoto(const OrbImgUt::TDibImg* source, int side);
    // A caption: the source fitted as fit says (CaptionFit), filled as kind "t".
    bool SetCaption(const OrbImgUt::TDibImg* source, const TexFit& fit);
    // A photo from pixels made by MakeDx9PhotoPixels: the levels written and handed to the
    // device at once, nothing drawn or converted here.
    bool SetPhotoPixels(const TexPixels& pixels);

    IDirect3DTexture9* Texture() const { return m_texture.get(); }
    float UExtent() const { return m_fit.uExt(); }
    float VExtent() const { return m_fit.vExt(); }
    const TexFit& Fit() const { return m_fit; }
    int Levels() const { return m_levels; }
    int Quality() const { return m_quality; }

private:
    bool Upload(const OrbImgUt::TDibImg* source, char kind, const TexFit* fit);

    TAppCore* m_core;
    IDirect3DDevice9* m_device;
    D3DFORMAT m_format;
    ComPtr<IDirect3DTexture9> m_texture;
    TexFit m_fit;
    int m_quality = 0;
    int m_levels = 1;
};
