/*
 * Turns gallery bitmaps into OpenGL textures for the current context. FitTexture sizes a source
 * into a texture, and Upload draws it into a work bitmap by halftone stretching or tiling. A mip
 * chain then follows, each smaller level resampled from the one above and written into the texture
 * while it is bound. Photos can instead be prepared ahead by MakeGlPhotoPixels into a TexPixels
 * that SetPhotoPixels only uploads. Store creates and allocates a texture the first time, later
 * uploads only overwrite it, and Release drops it once TextureOutdated finds its sizes or quality
 * stale.
 */
#include "gallery/TGalTex.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/TAppCore.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "imglib/worker_pool.h"

using OrbImgUt::TDibImg;

namespace {

// Fixed sides used by FitTexture for kinds 't' and 'b' (filled) and 'f' (frame pieces), whatever
// the options' texture sizes.
constexpr int kFilledSide = 512, kFrameSide = 256;

// Qualities 4 to 6 pick mipmapped filters, which need every level present; GlLevelCount gives a
// full chain above quality 2, so these always have one. Quality 1 is nearest, and anything else,
// including 2, 3 and out-of-range values, is linear.
GLint MinFilter(int quality) {
    switch (quality) {
    case 1: return GL_NEAREST;
    case 4: return GL_NEAREST_MIPMAP_LINEAR;
    case 5: return GL_LINEAR_MIPMAP_NEAREST;
    case 6: return GL_LINEAR_MIPMAP_LINEAR;
    default: return GL_LINEAR;
    }
}

// The source with its rows in the opposite order; null when memory runs out.
std::unique_ptr<TDibImg> UpsideDown(const TDibImg& src) {
    // Copies Width()*3 bytes per row, so it expects 24-bit rows; output row r takes source row
    // Height()-1-r, e.g. with 4 rows output row 0 gets source row 3.
    auto out = std::make_unique<TDibImg>();
    if (!out->CreateDib(src.Width(), src.Height(), 0, 0)) return nullptr;
    const size_t bytes = size_t(src.Width()) * 3;
    for (int r = 0; r < src.Height(); ++r) std::memcpy(out->Row(r), src.Row(src.Height() - 1 - r), bytes);
    return out;
}

// Swaps bytes 0 and 2 of each 3-byte pixel in place, stepping rows by pitch so row padding is
// never touched.
void SwapRedBlue(uint8_t* rows, int width, int height, int pitch) {
    for (int r = 0; r < height; ++r) {
        uint8_t* p = rows + size_t(r) * size_t(pitch);
        for (int c = 0; c < width; ++c, p += 3) std::swap(p[0], p[2]);
    }
}

void Halftone(TDibImg& dst, int x, int y, int w, int h, const TDibImg& src) {
    OrbImgUt::DeviceContext dc(dst);
    dc.SetStretchMode(OrbImgUt::StretchMode::Halftone);
    dc.StretchBlt(x, y, w, h, src, 0, 0, src.Width(), src.Height());
}

// Level 0 is top; each smaller level averages the one above it. False when a level's bitmap
// cannot be made, after the levels before it, or when the job making them has been stopped.
bool HalftoneChain(TDibImg& top, int levels, const std::function<void(int, TDibImg&)>& each) {
    if (OrbImgUt::JobStopped()) return false;
    each(0, top);
    // Only two level bitmaps live at once: level i goes into chain[i % 2] while larger points at
    // level i-1 in the other slot (or at top), so level i+1 reuses the memory of level i-1.
    TDibImg chain[2];
    const TDibImg* larger = &top;
    for (int i = 1; i < levels; ++i) {
        if (OrbImgUt::JobStopped()) return false;
        TDibImg& level = chain[i % 2];
        const int w = LevelSide(top.Width(), i), h = LevelSide(top.Height(), i);
        if (!level.CreateDib(w, h, 0, 0)) return false;
        Halftone(level, 0, 0, w, h, *larger);
        each(i, level);
        larger = &level;
    }
    return true;
}

}  // namespace

// The photo is stretched into usedW x usedH at y = fit.height - usedH, so it sits on the bottom
// edge of the top level; for a trimmed photo fit, height equals usedH and the offset is 0.
bool HalftoneLevels(const TDibImg& photo, const TexFit& fit, int levels,
                    const std::function<void(int, TDibImg&)>& each) {
    TDibImg top;
    if (!photo.HasPixels() || !top.CreateDib(fit.width, fit.height, 0, 0)) return false;
    Halftone(top, 0, fit.height - fit.usedH, fit.usedW, fit.usedH, photo);
    return HalftoneChain(top, levels, each);
}

// Counts levels until both sides shift down to zero: for 512x256, 512|256 = 768 stays nonzero up
// to a shift of 9, giving 10 levels, 512 down to 1. Quality 2 or lower gives just one level.
int GlLevelCount(int width, int height, int quality) {
    int levels = 1;
    if (quality > 2)
        while ((width | height) >> levels) ++levels;
    return levels;
}

std::shared_ptr<const TexPixels> MakePhotoPixels(const TDibImg& photo, int side, int quality,
                                                 int levels(const TexFit&, int quality),
                                                 const std::function<void(const TDibImg&, TexPixels::Level&)>& pack) try {
    auto out = std::make_shared<TexPixels>();
    out->photoW = photo.Width();
    out->photoH = photo.Height();
    out->fit = FitTexture('p', photo.Width(), photo.Height(), 0, side);
    out->quality = quality;
    // The level count comes from the caller's rule, so the OpenGL and Direct3D builders share
    // everything else here.
    const int count = levels(out->fit, quality);
    const bool made = HalftoneLevels(photo, out->fit, count, [&](int, TDibImg& level) {
        TexPixels::Level& l = out->levels.emplace_back();
        l.width = level.Width();
        l.height = level.Height();
        pack(level, l);
    });
    // A level missing would leave the texture incomplete: no texture rather than a wrong one.
    if (!made || int(out->levels.size()) != count || OrbImgUt::JobStopped()) return nullptr;
    return out;
} catch (const std::bad_alloc&) {
    // Often on a worker thread, where the exception would end the program.
    return nullptr;
}

std::shared_ptr<const TexPixels> MakeGlPhotoPixels(const TDibImg& photo, int side, int quality, bool bgra) {
    const auto levels = [](const TexFit& fit, int q) { return GlLevelCount(fit.width, fit.height, q); };
    return MakePhotoPixels(photo, side, quality, levels, [bgra](const TDibImg& level, TexPixels::Level& l) {
        // Each level keeps the bitmap's own stride and rows as stored, padding included, so
        // glTexSubImage2D can read it as is.
        l.pitch = level.Stride();
        l.bytes.assign(level.Pixels(), level.Pixels() + size_t(l.pitch) * size_t(l.height));
        // The copy only: the next level is made from this one as it stands.
        if (!bgra) SwapRedBlue(l.bytes.data(), l.width, l.height, l.pitch);
    });
}

TexFit FitTexture(char kind, int w, int h, int halfTexSize, int texSize) {
    TexFit f;
    switch (kind) {
    case 's': f.side = halfTexSize; break;
    case 't':
    case 'b': f.side = kFilledSide; break;
    case 'f': f.side = kFrameSide; break;
    default: f.side = texSize; break;
    }
    f.usedW = f.usedH = f.width = f.height = f.side;
    if (kind == 's' || kind == 't' || w <= 0 || h <= 0 || w == h) return f;
    // Scales the shorter side to the square and rounds: side 512 with an 800x600 source gives
    // 512*600/800 = 384 rows used. Only kind 'p' then shrinks the texture itself to 512x384; 'b'
    // and 'f' stay square with part of it filled.
    const int shorter = int(float(f.side) * float(std::min(w, h)) / float(std::max(w, h)) + 0.5f);
    (w > h ? f.usedH : f.usedW) = std::max(1, shorter);
    return kind == 'p' ? Trimmed(f) : f;
}

// Shrinks the texture to exactly the used area.
TexFit Trimmed(TexFit fit) {
    fit.width = fit.usedW;
    fit.height = fit.usedH;
    return fit;
}

// A surface ('s') depends on the half texture size, a photo without its own fit on the texture
// size, and anything with a fit on that fit's width and height; quality always counts.
// SetPhotoPixels passes zero sizes, so only the fit and quality matter there.
bool TextureOutdated(const TexFit& made, int quality, char kind, const TexFit* fit, int halfTexSize, int texSize,
                     int optsQuality) {
    return (kind == 's' && made.side != halfTexSize) || (!fit && kind == 'p' && made.side != texSize) ||
           (fit && (made.width != fit->width || made.height != fit->height)) || quality != optsQuality;
}

TGalTex::TGalTex(TAlbum* album, TAppCore* core, bool bgra, GLenum wrap)
    : m_album(album), m_core(core), m_bgra(bgra), m_wrap(wrap) {}

TGalTex::~TGalTex() { Release(); }

void TGalTex::Release() {
    if (m_name) glDeleteTextures(1, &m_name);
    m_name = 0;
}

bool TGalTex::SetImage(const TDibImg* source, char kind) { return Upload(source, kind, nullptr); }

bool TGalTex::SetPhoto(const TDibImg* source, int side) {
    if (!source || !source->HasPixels()) return Upload(source, 'p', nullptr);
    const std::shared_ptr<const TexPixels> pixels = MakeGlPhotoPixels(*source, side, m_core->GalOpts.Quality(), m_bgra);
    return pixels && SetPhotoPixels(*pixels);
}

bool TGalTex::SetCaption(const TDibImg* source, const TexFit& fit) { return Upload(source, 't', &fit); }

bool TGalTex::SetPhotoPixels(const TexPixels& pixels) {
    const TexFit& fit = pixels.fit;
    // The existing texture is kept only if its size and quality match these pixels, so the level
    // loop in Store writes into levels of the same count and sizes.
    if (m_name && TextureOutdated(m_fit, m_quality, 'p', &fit, 0, 0, pixels.quality)) Release();
    // The level count must match what GlLevelCount gives for this fit and quality, as
    // MakeGlPhotoPixels makes them; any other TexPixels is refused.
    if (pixels.levels.empty() || int(pixels.levels.size()) != GlLevelCount(fit.width, fit.height, pixels.quality))
        return false;
    m_kind = 'p';
    m_quality = pixels.quality;
    m_imgW = pixels.photoW;
    m_imgH = pixels.photoH;
    m_fit = fit;
    Store('p', fit.width, fit.height, &pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void TGalTex::Store(char kind, int width, int height, const TexPixels* data) {
    const GLenum format = m_bgra ? GL_BGR : GL_RGB;
    // The first call fixes the level count and allocates every level with no data; later calls
    // only bind, so the size and quality must not have changed in between, which Release via
    // TextureOutdated sees to.
    if (!m_name) {
        m_levels = GlLevelCount(width, height, m_quality);
        glGenTextures(1, &m_name);
        glBindTexture(GL_TEXTURE_2D, m_name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilter(m_quality));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Photos clamp at their edges; every other kind takes the wrap mode given at construction.
        const GLint wrap = kind == 'p' ? GL_CLAMP : GLint(m_wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        for (int i = 0; i < m_levels; ++i)
            glTexImage2D(GL_TEXTURE_2D, i, 3, LevelSide(width, i), LevelSide(height, i), 0, format, GL_UNSIGNED_BYTE,
                         nullptr);
    } else {
        glBindTexture(GL_TEXTURE_2D, m_name);
    }
    // With no data (the Upload path) nothing is written here, and the bound texture is filled
    // afterwards by the caller.
    for (int i = 0; data && i < m_levels; ++i)
        glTexSubImage2D(GL_TEXTURE_2D, i, 0, 0, LevelSide(width, i), LevelSide(height, i), format, GL_UNSIGNED_BYTE,
                        data->levels[size_t(i)].bytes.data());
}

bool TGalTex::Upload(const TDibImg* source, char kind, const TexFit* fit) {
    const TGalOptsRec& opts = m_core->GalOpts;
    if (m_name && (!source || TextureOutdated(m_fit, m_quality, kind, fit, opts.HalfTexSize(), opts.TexSize(),
                                              opts.Quality())))
        Release();
    if (!source || !source->HasPixels()) return false;
    m_kind = kind;
    m_quality = opts.Quality();
    m_imgW = source->Width();
    m_imgH = source->Height();
    m_fit = fit ? *fit : FitTexture(kind, m_imgW, m_imgH, opts.HalfTexSize(), opts.TexSize());
    const int side = m_fit.side, width = m_fit.width, height = m_fit.height;
    TDibImg work;
    if (!work.CreateDib(width, height, 0, 0)) return false;
    // Store leaves the texture bound, and the glTexSubImage2D calls in the chain below write into
    // whatever is bound.
    Store(kind, width, height, nullptr);

    std::unique_ptr<TDibImg> turned;
    // Every kind but a photo is drawn from a copy with its rows in reverse order.
    if (kind != 'p') {
        turned = UpsideDown(*source);
        if (!turned) return false;
    }
    const TDibImg& src = turned ? *turned : *source;
    // Unless the tiling option is 's', a surface tiles the source at its own size from the corner:
    // side 256 with a 100-pixel source puts tiles at 0, 100 and 200, the last cut off by the
    // bitmap's edge.
    if (kind == 's' && opts.Tiling() != 's') {
        OrbImgUt::DeviceContext dc(work);
        for (int y = 0; y < side; y += src.Height())
            for (int x = 0; x < side; x += src.Width()) dc.BitBlt(x, y, src.Width(), src.Height(), src, 0, 0);
    } else {
        Halftone(work, 0, height - m_fit.usedH, m_fit.usedW, m_fit.usedH, src);
    }
    // Swapped once on level 0, before the chain, so every smaller level averaged from it is
    // already in the driver's order.
    if (!m_bgra) SwapRedBlue(work.Pixels(), width, height, work.Stride());
    const GLenum format = m_bgra ? GL_BGR : GL_RGB;
    // Level i is written as soon as HalftoneChain makes it, level 0 being the work bitmap itself.
    HalftoneChain(work, m_levels, [&](int i, TDibImg& level) {
        glTexSubImage2D(GL_TEXTURE_2D, i, 0, 0, level.Width(), level.Height(), format, GL_UNSIGNED_BYTE,
                        level.Pixels());
    });
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}
