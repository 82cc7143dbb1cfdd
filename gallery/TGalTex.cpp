#include "gallery/TGalTex.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/TAppCore.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"

using OrbImgUt::TDibImg;

namespace {

constexpr int kFilledSide = 512, kFrameSide = 256;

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
    auto out = std::make_unique<TDibImg>();
    if (!out->CreateDib(src.Width(), src.Height(), 0, 0)) return nullptr;
    const size_t bytes = size_t(src.Width()) * 3;
    for (int r = 0; r < src.Height(); ++r) std::memcpy(out->Row(r), src.Row(src.Height() - 1 - r), bytes);
    return out;
}

void SwapRedBlue(TDibImg& img) {
    for (int r = 0; r < img.Height(); ++r) {
        uint8_t* p = img.Row(r);
        for (int c = 0; c < img.Width(); ++c, p += 3) std::swap(p[0], p[2]);
    }
}

void Halftone(TDibImg& dst, int x, int y, int w, int h, const TDibImg& src) {
    OrbImgUt::DeviceContext dc(dst);
    dc.SetStretchMode(OrbImgUt::StretchMode::Halftone);
    dc.StretchBlt(x, y, w, h, src, 0, 0, src.Width(), src.Height());
}

}  // namespace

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
    const int shorter = int(float(f.side) * float(std::min(w, h)) / float(std::max(w, h)) + 0.5f);
    (w > h ? f.usedH : f.usedW) = std::max(1, shorter);
    return kind == 'p' ? Trimmed(f) : f;
}

TexFit Trimmed(TexFit fit) {
    fit.width = fit.usedW;
    fit.height = fit.usedH;
    return fit;
}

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
    if (!source) return Upload(source, 'p', nullptr);
    const TexFit fit = FitTexture('p', source->Width(), source->Height(), 0, side);
    return Upload(source, 'p', &fit);
}

bool TGalTex::SetCaption(const TDibImg* source, const TexFit& fit) { return Upload(source, 't', &fit); }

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

    const GLenum format = m_bgra ? GL_BGR : GL_RGB;
    if (!m_name) {
        m_levels = 1;
        glGenTextures(1, &m_name);
        glBindTexture(GL_TEXTURE_2D, m_name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilter(m_quality));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        const GLint wrap = kind == 'p' ? GL_CLAMP : GLint(m_wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
        if (m_quality > 2)
            for (; (width | height) >> m_levels; ++m_levels)
                glTexImage2D(GL_TEXTURE_2D, m_levels, 3, LevelSide(width, m_levels), LevelSide(height, m_levels), 0,
                             format, GL_UNSIGNED_BYTE, nullptr);
    } else {
        glBindTexture(GL_TEXTURE_2D, m_name);
    }

    std::unique_ptr<TDibImg> turned;
    if (kind != 'p') {
        turned = UpsideDown(*source);
        if (!turned) return false;
    }
    const TDibImg& src = turned ? *turned : *source;
    if (kind == 's' && opts.Tiling() != 's') {
        OrbImgUt::DeviceContext dc(work);
        for (int y = 0; y < side; y += src.Height())
            for (int x = 0; x < side; x += src.Width()) dc.BitBlt(x, y, src.Width(), src.Height(), src, 0, 0);
    } else {
        Halftone(work, 0, height - m_fit.usedH, m_fit.usedW, m_fit.usedH, src);
    }
    if (!m_bgra) SwapRedBlue(work);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, work.Pixels());
    if (m_quality >= 3) {
        // Each smaller level averages the one above it.
        TDibImg levels[2];
        const TDibImg* larger = &work;
        for (int i = 1; i < m_levels; ++i) {
            TDibImg& level = levels[i % 2];
            const int w = LevelSide(width, i), h = LevelSide(height, i);
            if (!level.CreateDib(w, h, 0, 0)) break;
            Halftone(level, 0, 0, w, h, *larger);
            glTexSubImage2D(GL_TEXTURE_2D, i, 0, 0, w, h, format, GL_UNSIGNED_BYTE, level.Pixels());
            larger = &level;
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}
