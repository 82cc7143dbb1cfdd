// A photo drawn into its cell with a frame: none (the cell then keeps room for the caption), a
// plain frame in one colour, or a texture frame built from a corner piece and a side strip.
#include <algorithm>
#include <cmath>

#include "core/TAppCore.h"
#include "core/resource_textures.h"
#include "show/slide_compose.h"
#include "imglib/TImgCtx.h"
#include "imglib/dib_draw.h"
#include "platform/random_source.h"

using OrbImgUt::DeviceContext;
using OrbImgUt::TDibImg;
using OrbImgUt::TRect;

namespace {

int Trunc(double v) {
    if (!(v == v)) return 0;
    return int(std::clamp(v, -1.0e9, 1.0e9));
}

bool Empty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The photo fitted into (r.left, r.top, r.right, bottom): reduced to fit keeping its aspect when
// it is larger, else at its own size, centred.
struct Fit {
    TRect photo;
    int fw = 0, fh = 0;
};
Fit FitInto(int l, int m, const TRect& r, int bottom) {
    const int aw = r.right - r.left, ah = bottom - r.top;
    Fit f;
    if (l > aw || m > ah) {
        const float a = float(l) / float(m);
        if (a > float(aw) / float(ah)) {
            f.fw = aw;
            f.fh = Trunc(aw / a + 0.5f);
        } else {
            f.fh = ah;
            f.fw = Trunc(ah * a + 0.5f);
        }
    } else {
        f.fw = l;
        f.fh = m;
    }
    f.photo.left = r.left + (aw - f.fw) / 2;
    f.photo.top = r.top + (ah - f.fh) / 2;
    f.photo.right = f.photo.left + f.fw;
    f.photo.bottom = f.photo.top + f.fh;
    return f;
}

// The picture turned or mirrored: 'l' a quarter turn counter-clockwise, 'r' clockwise, 'u' half a
// turn, 'h' mirrored left to right, 'v' upside down.
std::unique_ptr<TDibImg> Turned(const TDibImg& src, char how) {
    const int w = src.Width(), h = src.Height();
    const bool quarter = how == 'l' || how == 'r';
    auto out = std::make_unique<TDibImg>();
    if (!src.HasPixels() || !out->CreateDib(quarter ? h : w, quarter ? w : h, 0, 0)) return nullptr;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = src.TopRow(y);
        for (int x = 0; x < w; ++x) {
            int ox = x, oy = y;
            switch (how) {
            case 'l': ox = y; oy = w - 1 - x; break;
            case 'r': ox = h - 1 - y; oy = x; break;
            case 'u': ox = w - 1 - x; oy = h - 1 - y; break;
            case 'h': ox = w - 1 - x; break;
            case 'v': oy = h - 1 - y; break;
            default: break;
            }
            uint8_t* px = out->TopRow(oy) + 3 * ox;
            px[0] = in[3 * x];
            px[1] = in[3 * x + 1];
            px[2] = in[3 * x + 2];
        }
    }
    return out;
}

// Stretches the whole piece onto (x, y, w, h). Where that leaves the destination, only the part
// of the piece that stays inside is used, in proportion (the frame's outer edge is cut off).
void DrawPiece(DeviceContext& dc, const TDibImg& piece, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    int sx = 0, sy = 0, sw = piece.Width(), sh = piece.Height();
    const auto clip = [](int& d, int& len, int limit, int& s, int& slen) {
        if (d < 0) {
            const int visible = d + len;
            if (visible <= 0) return false;
            const int keep = std::max(1, Trunc(double(slen) / len * visible + 0.5));
            s += slen - std::min(keep, slen);
            slen = std::min(keep, slen);
            d = 0;
            len = visible;
        }
        if (d + len > limit) {
            const int visible = limit - d;
            if (visible <= 0) return false;
            slen = std::min(slen, std::max(1, Trunc(double(slen) / len * visible + 0.5)));
            len = visible;
        }
        return true;
    };
    if (!clip(x, w, dc.Width(), sx, sw) || !clip(y, h, dc.Height(), sy, sh)) return;
    dc.StretchBlt(x, y, w, h, piece, sx, sy, sw, sh);
}

// count tiles along a length from `start`, each length / count long (rounded), the last taking
// the rest.
template <typename Fn>
void Tiles(int start, int length, int count, const Fn& draw) {
    const int each = Trunc(double(length) / count + 0.5);
    for (int k = 0; k < count; ++k) {
        const int at = start + k * each;
        const int len = k == count - 1 ? start + length - at : each;
        if (len > 0) draw(at, len);
    }
}

void DrawPlainFrame(DeviceContext& dc, const TRect& p, int d, OrbImgUt::COLORREF colour) {
    dc.SelBrush(colour);
    dc.SelPen(colour, 1);
    dc.Rectangle(p.left - d, p.top - d, p.right + d, p.top);
    dc.Rectangle(p.left - d, p.top, p.left, p.bottom);
    dc.Rectangle(p.right, p.top, p.right + d, p.bottom);
    dc.Rectangle(p.left - d, p.bottom, p.right + d, p.bottom + d);
}

void DrawTextureFrame(DeviceContext& dc, const TRect& p, int d, int percent, const TDibImg& corner,
                      const TDibImg& side) {
    if (dc.GetStretchMode() != OrbImgUt::StretchMode::Halftone) dc.SetStretchMode(OrbImgUt::StretchMode::Halftone);
    const int I = p.right - p.left, J = p.bottom - p.top;
    const TFrameTiles tiles = FrameTiles(I, J, percent);
    const int n = side.Height();
    const bool cornerFits = corner.Width() == n;
    const int W = dc.Width(), H = dc.Height();
    if (I < W) {
        const auto left = Turned(side, 'l'), right = Turned(side, 'r');
        if (!left || !right) return;
        Tiles(p.top, J, tiles.down, [&](int at, int len) {
            DrawPiece(dc, *left, p.left - d, at, d, len);
            DrawPiece(dc, *right, p.right, at, d, len);
        });
        if (p.top > 0) {
            if (!cornerFits) return;
            const auto mirrored = Turned(corner, 'h');
            if (!mirrored) return;
            DrawPiece(dc, corner, p.left - d, p.top - d, d, d);
            DrawPiece(dc, *mirrored, p.right, p.top - d, d, d);
        }
        if (p.bottom < H) {
            if (!cornerFits) return;
            const auto flipped = Turned(corner, 'v'), half = Turned(corner, 'u');
            if (!flipped || !half) return;
            DrawPiece(dc, *flipped, p.left - d, p.bottom, d, d);
            DrawPiece(dc, *half, p.right, p.bottom, d, d);
        }
    }
    if (p.top > 0)
        Tiles(p.left, I, tiles.across, [&](int at, int len) { DrawPiece(dc, side, at, p.top - d, len, d); });
    if (p.bottom < H) {
        const auto bottom = Turned(side, 'u');
        if (!bottom) return;
        Tiles(p.left, I, tiles.across, [&](int at, int len) { DrawPiece(dc, *bottom, at, p.bottom, len, d); });
    }
}

// Centred into rect, fitted when the photo is larger than fw x fh allows, else one to one.
void DrawPhoto(DeviceContext& dc, const TDibImg& photo, TRect& rect, bool fit) {
    OrbImgUt::TImgCtx::DrawImg(dc, &photo, &rect, true, fit ? 1 : 0, false, false, 0);
}

}  // namespace

TFrameGeometry FrameGeometry(int l, int m, const TRect& cell, int percent) {
    TFrameGeometry g;
    if (Empty(cell) || l <= 0 || m <= 0) return g;
    const Fit fit = FitInto(l, m, cell, cell.bottom);
    const int aw = cell.right - cell.left, ah = cell.bottom - cell.top;
    const double w = percent * 0.01;
    const double B = std::max(2.0, std::max(fit.fw, fit.fh) * 0.444 * w);
    int C = Trunc(B + 0.5);
    TRect r = cell;
    int fw = fit.fw, fh = fit.fh;
    if (fw + 2 * C > aw || fh + 2 * C > ah) {
        // The framed photo does not fit: shrink it so that C pixels remain on every side.
        const int E = aw < fw + 2 * C ? fw - 2 * C : fw;
        const int F = ah < fh + 2 * C ? fh - 2 * C : fh;
        C = Trunc((std::max(E, F) * 0.444 * w + B) * 0.5 + 0.5);
        const TRect& p = fit.photo;
        if (p.left - r.left < C) r.left = p.left + C;
        if (r.right - p.right < C) r.right = p.right - C;
        if (p.top - r.top < C) r.top = p.top + C;
        if (r.bottom - p.bottom < C) r.bottom = p.bottom - C;
        fw = r.right - r.left;
        fh = r.bottom - r.top;
    }
    if (fw <= 0 || fh <= 0) return g;
    g.cell = r;
    g.fitW = fw;
    g.fitH = fh;
    g.thickness = std::max(C, 2);
    return g;
}

TFrameTiles FrameTiles(int I, int J, int percent) {
    TFrameTiles t;
    if (I <= 0 || J <= 0) return t;
    // A width of 0 % still draws the minimum thickness; its tiles are counted as for 1 %.
    const double perTile = 1.0 / (std::max(percent, 1) * 0.01);
    const bool portrait = I < J;
    t.across = std::clamp(Trunc(perTile * (portrait ? double(I) / J : 1.0) + 0.5), 1, I);
    t.down = std::clamp(Trunc(perTile * (portrait ? 1.0 : double(J) / I) + 0.5), 1, J);
    return t;
}

void FramePicture(TAppCore& core, TDibImg& dest, const TDibImg* photo, TRect& rect, bool actualSize, uint8_t frame,
                  int& frameWidth, int captionSpace, OrbImgUt::COLORREF plainColour) {
    if (!photo || !photo->HasPixels() || !dest.HasPixels()) return;
    DeviceContext dc(dest);
    const int percent = frameWidth;
    int bottom = captionSpace != 0 && frame == kNoFrame ? rect.bottom - captionSpace : rect.bottom;
    if (actualSize) {
        DrawPhoto(dc, *photo, rect, false);
        return;
    }
    const int l = photo->Width(), m = photo->Height();
    const auto unframed = [&](int cellBottom) {
        const TRect cell{rect.left, rect.top, rect.right, cellBottom};
        if (Empty(cell)) {
            rect = TRect{rect.left, rect.top, rect.left, rect.top};
            return;
        }
        const Fit fit = FitInto(l, m, cell, cellBottom);
        rect = cell;
        DrawPhoto(dc, *photo, rect, fit.fw < l || fit.fh - captionSpace < m);
    };
    if (frame == kNoFrame) return unframed(bottom);

    ResourceTextures::Picture pieces;
    if (frame != kPlainFrame) {
        const int e = frame > kFrameTextures ? core.Rng().Random(kFrameTextures) : frame - 1;
        // The kept pieces only: nothing is decoded here (the show waits for them before it composes).
        pieces = core.Textures().Find(ResourceTextures::Frame(e + 1));
        if (!pieces.corner || !pieces.side || !pieces.corner->HasPixels() || !pieces.side->HasPixels())
            return unframed(rect.bottom);
    }
    const TFrameGeometry g = FrameGeometry(l, m, rect, percent);
    if (Empty(g.cell)) {
        rect = TRect{rect.left, rect.top, rect.left, rect.top};
        return;
    }
    frameWidth = g.thickness;
    rect = g.cell;
    DrawPhoto(dc, *photo, rect, g.fitW < l || g.fitH < m);
    if (frame == kPlainFrame)
        DrawPlainFrame(dc, rect, g.thickness, plainColour);
    else
        DrawTextureFrame(dc, rect, g.thickness, percent, *pieces.corner, *pieces.side);
}
