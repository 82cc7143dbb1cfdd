/*
 * Places a picture inside a box on a device context and writes back the part it covers. DrawImg
 * first handles the stretch case. Otherwise it takes the actual-size path (CentreAxis per axis,
 * then BitBlt, or a 1:1 StretchBlt when mirrored) or the aspect-keeping fit and fill paths. Every
 * scaled copy goes through one lambda that sets halftoning and applies the mirror signs. Margins
 * are painted afterwards, from the final drawn rectangle.
 */
#include "imglib/draw_img.h"

#include <algorithm>

namespace OrbImgUt {
namespace {

// One axis of a centred actual-size copy: where drawing starts, from which source index, how many pixels.
struct AxisPlace {
    int start, from, len;
};
// Example: box 0..100 with image 60 gives offset 20, so drawing starts at 20 for 60 pixels from
// index 0; image 161 gives offset -30, so drawing starts at 0 for 100 pixels from source index 30.
AxisPlace CentreAxis(int lo, int hi, int image) {
    const int box = hi - lo;
    const int offset = (box - image) / 2;
    AxisPlace p = offset >= 0 ? AxisPlace{lo + offset, 0, image} : AxisPlace{lo, -offset, box};
    // Needed when a one-pixel overflow truncates to offset 0: image 101 in a box of 100 starts at
    // lo with len 101, cut here to 100.
    if (p.start + p.len > hi) p.len = hi - p.start;
    return p;
}

}  // namespace

void DrawImg(DeviceContext& target, const TDibImg* picture, TRect* rect, bool centre, int16_t mode,
             bool stretch, bool fillMargins, char mirror) {
    if (!rect) return;
    const int L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
    const int W = R - L, H = B - T;
    if (!picture) {
        if (fillMargins) target.PatBlt(0, 0, R, B);
        return;
    }
    const int iw = picture->Width(), ih = picture->Height();
    if (iw <= 0 || ih <= 0 || !picture->HasPixels() || W <= 0 || H <= 0) return;

    const int sx = (mirror == 1 || mirror == 3) ? -1 : 1;
    const int sy = (mirror == 2 || mirror == 3) ? -1 : 1;
    // Source part (column, row, width, height) onto the drawn rectangle, halftoned and mirrored.
    const auto stretchOnto = [&](const TRect& d, int srcX, int srcY, int srcW, int srcH) {
        if (target.GetStretchMode() != StretchMode::Halftone) target.SetStretchMode(StretchMode::Halftone);
        // A negative extent flips the copy, so the origin moves to the last column or row for the
        // picture to land inside d.
        target.StretchBlt(sx < 0 ? d.right - 1 : d.left, sy < 0 ? d.bottom - 1 : d.top, d.Width() * sx,
                          d.Height() * sy, *picture, srcX, srcY, srcW, srcH);
    };

    if (stretch) {
        stretchOnto(*rect, 0, 0, iw, ih);
        return;
    }

    TRect drawn;
    if (mode == 0 || (iw == W && ih == H)) {
        AxisPlace px{L, 0, std::min(W, iw)}, py{T, 0, std::min(H, ih)};
        if (centre) {
            px = CentreAxis(L, R, iw);
            py = CentreAxis(T, B, ih);
        }
        drawn = TRect{px.start, py.start, px.start + px.len, py.start + py.len};
        if (mirror == 0)
            target.BitBlt(drawn.left, drawn.top, px.len, py.len, *picture, px.from, py.from);
        else
            stretchOnto(drawn, px.from, py.from, px.len, py.len);
    } else {
        const float a = float(iw) / float(ih), b = float(W) / float(H);
        int srcX = 0, srcY = 0, srcW = iw, srcH = ih;
        drawn = *rect;
        // a >= b means the picture is relatively wider: fit shrinks the drawn height, fill crops
        // the source width. For 400x200 into 100x100 (a 2, b 1), a centred fit draws rows
        // T+25..T+75, and fill takes 200 columns from column 100.
        if (a >= b) {
            if (mode == 1) {
                const int h = int(float(W) / a + 0.5f);
                const int v = centre ? (B - T - h) / 2 : 0;
                drawn = TRect{L, T + v, R, T + h + v};
            } else {
                srcW = int(float(ih) * b + 0.5f);
                srcX = centre ? (iw - srcW) / 2 : 0;
            }
        } else {
            if (mode == 1) {
                const int w = int(float(H) * a + 0.5f);
                const int v = centre ? (R - L - w) / 2 : 0;
                drawn = TRect{L + v, T, L + w + v, B};
            } else {
                srcH = int(float(iw) / b + 0.5f);
                srcY = centre ? (ih - srcH) / 2 : 0;
            }
        }
        stretchOnto(drawn, srcX, srcY, srcW, srcH);
    }

    if (fillMargins) {
        // Strips run from the target's origin, not the box's corner, and overlap at the corners.
        if (drawn.left > 0) target.PatBlt(0, 0, drawn.left, B);
        if (drawn.top > 0) target.PatBlt(0, 0, R, drawn.top);
        if (drawn.right < R) target.PatBlt(drawn.right, 0, R - drawn.right, B);
        if (drawn.bottom < B) target.PatBlt(0, drawn.bottom, R, B - drawn.bottom);
    }
    *rect = drawn;
}

}  // namespace OrbImgUt
