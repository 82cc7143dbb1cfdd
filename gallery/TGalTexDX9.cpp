/*
 * Fills Direct3D 9 managed textures of the renderer's format for gallery pictures. Upload draws
 * the fitted bitmap into level 0 through its surface's device context. Each smaller level is then
 * halftoned from the level above it while both contexts are held. Photos can be prepared ahead by
 * MakeDx9PhotoPixels, which converts every level to the texture format top row first;
 * SetPhotoPixels then only copies each level into locked rectangles. A texture is kept across
 * uploads until TextureOutdated finds its fit or quality stale.
 */
#include "gallery/TGalTexDX9.h"

#include <algorithm>
#include <cstring>

#include "core/TAppCore.h"
#include "d3d9/d3d9_formats.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"

using OrbImgUt::TDibImg;

namespace {

// One level's surface with its device context, both given back at the end of the scope.
class LevelDc {
public:
    // When GetSurfaceLevel fails, or the context has no bitmap behind it, Dc() returns null and
    // the destructor gives nothing back; the surface itself is released by its ComPtr.
    LevelDc(IDirect3DTexture9& texture, UINT level) {
        IDirect3DSurface9* surface = nullptr;
        if (FAILED(texture.GetSurfaceLevel(level, &surface))) return;
        m_surface.reset(surface);
        if (FAILED(m_surface->GetDC(&m_dc)) || !m_dc || !m_dc->Dib()) m_dc = nullptr;
    }
    ~LevelDc() {
        if (m_dc) m_surface->ReleaseDC(m_dc);
    }
    LevelDc(const LevelDc&) = delete;
    LevelDc& operator=(const LevelDc&) = delete;

    OrbImgUt::DeviceContext* Dc() const { return m_dc; }

private:
    ComPtr<IDirect3DSurface9> m_surface;
    HDC m_dc = nullptr;
};

void Halftone(OrbImgUt::DeviceContext& dc, int w, int h, const TDibImg& src) {
    dc.SetStretchMode(OrbImgUt::StretchMode::Halftone);
    dc.StretchBlt(0, 0, w, h, src, 0, 0, src.Width(), src.Height());
}

}  // namespace

// A side of 512 at quality 4 or 5 counts 512, 256, 128, 64, 32 and 16, giving 6 levels; quality 6
// goes on to 8, giving 7.
int MipLevelCount(int side, int quality) {
    if (quality <= 3) return 1;
    const int smallest = quality >= 6 ? 8 : 16;
    int levels = 1;
    for (int s = side; s > smallest; s >>= 1) ++levels;
    return levels;
}

TGalTexDX9::TGalTexDX9(TAppCore* core, IDirect3DDevice9* device, D3DFORMAT format)
    : m_core(core), m_device(device), m_format(format) {}

bool TGalTexDX9::SetImage(const TDibImg* source, char kind) { return Upload(source, kind, nullptr); }

std::shared_ptr<const TexPixels> MakeDx9PhotoPixels(const TDibImg& photo, int side, int quality, D3DFORMAT format) {
    const d3d9::ColourLayout* layout = d3d9::FindColourLayout(format);
    if (!layout) return nullptr;
    const auto levels = [](const TexFit& fit, int q) { return MipLevelCount(std::max(fit.width, fit.height), q); };
    return MakePhotoPixels(photo, side, quality, levels, [layout](const TDibImg& level, TexPixels::Level& l) {
        // Top row first, as the level's surface holds it.
        l.pitch = (l.width * layout->bytes + 3) & ~3;
        l.bytes.resize(size_t(l.pitch) * size_t(l.height));
        for (int y = 0; y < l.height; ++y)
            d3d9::FromBgrRow(*layout, level.TopRow(y), l.bytes.data() + size_t(y) * size_t(l.pitch), l.width);
    });
}

bool TGalTexDX9::SetPhoto(const TDibImg* source, int side) {
    if (!source || !source->HasPixels()) return Upload(source, 'p', nullptr);
    const std::shared_ptr<const TexPixels> pixels =
        MakeDx9PhotoPixels(*source, side, m_core->GalOpts.Quality(), m_format);
    return pixels && SetPhotoPixels(*pixels);
}

bool TGalTexDX9::SetPhotoPixels(const TexPixels& pixels) {
    const TexFit& fit = pixels.fit;
    // The same rule as the OpenGL side: an existing texture survives only if its fit and quality
    // match these pixels, so its level count matches too.
    if (m_texture && TextureOutdated(m_fit, m_quality, 'p', &fit, 0, 0, pixels.quality)) m_texture.reset();
    const int levels = MipLevelCount(std::max(fit.width, fit.height), pixels.quality);
    if (!m_device || fit.width <= 0 || fit.height <= 0 || int(pixels.levels.size()) != levels) return false;
    m_quality = pixels.quality;
    m_fit = fit;
    if (!m_texture) {
        m_levels = levels;
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(m_device->CreateTexture(UINT(fit.width), UINT(fit.height), UINT(levels), 0, m_format,
                                           D3DPOOL_MANAGED, &texture, nullptr)))
            return false;
        m_texture.reset(texture);
    }
    for (int i = 0; i < m_levels; ++i) {
        const TexPixels::Level& level = pixels.levels[size_t(i)];
        D3DLOCKED_RECT locked{};
        // Every texel is written: what the level held before need not be read back.
        if (FAILED(m_texture->LockRect(UINT(i), &locked, nullptr, D3DLOCK_DISCARD))) {
            // A failure on level 0 drops the texture and returns false; a failure on a later level
            // stops there, leaving that level and the ones after it as they were.
            if (i > 0) break;
            m_texture.reset();
            return false;
        }
        // Copies the shorter of the two pitches, so neither the source row nor the locked row is
        // overrun.
        const size_t row = size_t(std::min(level.pitch, int(locked.Pitch)));
        for (int y = 0; y < level.height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                        level.bytes.data() + size_t(y) * size_t(level.pitch), row);
        m_texture->UnlockRect(UINT(i));
    }
    // The device takes the levels now, so that their memory goes at once.
    m_texture->PreLoad();
    return true;
}

bool TGalTexDX9::SetCaption(const TDibImg* source, const TexFit& fit) { return Upload(source, 't', &fit); }

bool TGalTexDX9::Upload(const TDibImg* source, char kind, const TexFit* fit) {
    const TGalOptsRec& opts = m_core->GalOpts;
    if (m_texture && (!source || TextureOutdated(m_fit, m_quality, kind, fit, opts.HalfTexSize(), opts.TexSize(),
                                                 opts.Quality())))
        m_texture.reset();
    if (!source || !source->HasPixels() || !m_device) return false;
    m_quality = opts.Quality();
    m_fit = fit ? *fit : FitTexture(kind, source->Width(), source->Height(), opts.HalfTexSize(), opts.TexSize());
    const int side = m_fit.side, width = m_fit.width, height = m_fit.height;
    if (width <= 0 || height <= 0) return false;
    if (!m_texture) {
        m_levels = MipLevelCount(std::max(width, height), m_quality);
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(m_device->CreateTexture(UINT(width), UINT(height), UINT(m_levels), 0, m_format, D3DPOOL_MANAGED,
                                           &texture, nullptr)))
            return false;
        m_texture.reset(texture);
    }

    // Level 0's context stays out until the function returns, so the first smaller level can read
    // from it.
    LevelDc level0(*m_texture, 0);
    OrbImgUt::DeviceContext* dc = level0.Dc();
    // A level without a device context would show whatever the texture held before.
    if (!dc) {
        m_texture.reset();
        return false;
    }
    if (kind == 's' && opts.Tiling() != 's') {
        for (int y = 0; y < side; y += source->Height())
            for (int x = 0; x < side; x += source->Width())
                dc->BitBlt(x, y, source->Width(), source->Height(), *source, 0, 0);
    } else {
        // Stretched from the top-left corner, since the surface holds its rows top first; a
        // trimmed fit fills the whole level.
        Halftone(*dc, m_fit.usedW, m_fit.usedH, *source);
    }
    // Each smaller level averages the one above it, read while that one's context is still out.
    std::unique_ptr<LevelDc> above;
    // Taking the next level before moving it into above means the level just read is given back
    // only after the smaller one is drawn. The first level without a context ends the loop, and
    // those after it stay as they were.
    for (int i = 1; i < m_levels; ++i) {
        auto level = std::make_unique<LevelDc>(*m_texture, UINT(i));
        if (!level->Dc()) break;
        Halftone(*level->Dc(), LevelSide(width, i), LevelSide(height, i), above ? *above->Dc()->Dib() : *dc->Dib());
        above = std::move(level);
    }
    return true;
}
