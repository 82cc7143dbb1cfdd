// The background of the slide show and of the photo window: one colour, or a pattern tiled so that
// the tiling is centred on the destination.
#include "show/slide_compose.h"
#include "imglib/dib_draw.h"

using OrbImgUt::TDibImg;

std::vector<TTilePiece> CenteredTiles(int extent, int tile) {
    std::vector<TTilePiece> pieces;
    if (extent <= 0 || tile <= 0) return pieces;
    if (tile >= extent) {
        pieces.push_back({0, (tile - extent) / 2, extent});
        return pieces;
    }
    // The first piece shows the right-hand (or lower) end of a tile, so the tiles sit centred.
    const int first = (extent % tile) / 2;
    if (first > 0) pieces.push_back({0, tile - first, first});
    for (int at = first; at < extent; at += tile) pieces.push_back({at, 0, std::min(tile, extent - at)});
    return pieces;
}

void FillBackground(TDibImg& dest, const TDibImg* pattern, OrbImgUt::COLORREF colour) {
    if (!dest.HasPixels()) return;
    OrbImgUt::DeviceContext dc(dest);
    if (!pattern || !pattern->HasPixels()) {
        dc.SelBrush(colour);
        dc.PatBlt(0, 0, dest.Width(), dest.Height());
        return;
    }
    const std::vector<TTilePiece> columns = CenteredTiles(dest.Width(), pattern->Width());
    const std::vector<TTilePiece> rows = CenteredTiles(dest.Height(), pattern->Height());
    for (const TTilePiece& row : rows)
        for (const TTilePiece& col : columns) dc.BitBlt(col.dst, row.dst, col.len, row.len, *pattern, col.src, row.src);
}
