#pragma once
// The GDI operations the program draws with, over one of two targets: a TDibImg (its pixel memory,
// directly, with the image's own drawing state) or a widget being painted (a QPainter, with a state of
// its own that starts as a fresh GDI device context's). Coordinates are GDI's: origin at the top left,
// y downwards, right and bottom edges exclusive. Everything is clipped to the target.
// Raster operations are always the copying ones (PATCOPY, SRCCOPY).
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include "imglib/TDibImg.h"

class QPainter;

namespace OrbImgUt {

class DeviceContext {
public:
    // Draws into the image; the state is the image's own (img.Dc), so selections persist with it.
    explicit DeviceContext(TDibImg& img);
    // Draws through a painter whose device is size pixels large (a widget during its paint).
    DeviceContext(QPainter& painter, QSize size);
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    TDcState& State() { return *m_state; }
    const TDcState& State() const { return *m_state; }
    int Width() const { return m_dib ? m_dib->Width() : m_size.width(); }
    int Height() const { return m_dib ? m_dib->Height() : m_size.height(); }
    // The TDibImg drawn into, or null for a painter target.
    TDibImg* Dib() const { return m_dib; }

    void SelBrush(COLORREF colour) { m_state->SelBrush(colour); }
    void SelPen(COLORREF colour, int32_t width) { m_state->SelPen(colour, width); }
    void SetStretchMode(StretchMode mode) { m_state->stretchMode = mode; }
    StretchMode GetStretchMode() const { return m_state->stretchMode; }
    void SetTextColor(COLORREF c) { m_state->textColor = c; }
    void SetBkColor(COLORREF c) { m_state->bkColor = c; }
    void SetBkMode(BkMode m) { m_state->bkMode = m; }
    int LogPixelsY() const { return m_state->logPixelsY; }

    // Fills with the selected brush (the stock white brush when none is selected); a negative extent
    // runs back from the origin.
    void PatBlt(int x, int y, int w, int h);
    // Copies w x h pixels of src from (sx, sy) to (x, y); src may be this target's own image.
    void BitBlt(int x, int y, int w, int h, const TDibImg& src, int sx, int sy);
    // Scales the source rectangle onto the destination rectangle. A negative extent runs from its origin
    // backwards (origin x with width -w covers x - w + 1 .. x); when the signs of the source and
    // destination extents differ the picture is mirrored on that axis. In Halftone mode the picture is
    // area-averaged when it shrinks and bilinearly interpolated when it grows; in every other mode
    // each destination pixel takes its nearest source pixel. Where the source rectangle leaves the image,
    // the destination part that would show the outside is left as it is.
    void StretchBlt(int x, int y, int w, int h, const TDibImg& src, int sx, int sy, int sw, int sh);
    // GDI Rectangle: the outline in the selected pen (stock black, 1 pixel) around an interior filled with
    // the selected brush; right and bottom are exclusive.
    void Rectangle(int left, int top, int right, int bottom);
    // Text with its cell's top-left corner at (x, y), in the selected font and text colour; with an
    // opaque background mode the cell (TextExtent at (x, y)) is first filled with the background colour.
    void TextOut(int x, int y, const QString& text);
    // GetTextExtentPoint32: advance width and cell height of the text in the selected font.
    QSize TextExtent(const QString& text) const;
    // The selected font (or the stock one) as Qt renders it.
    QFont CurrentFont() const;

private:
    TDibImg* m_dib = nullptr;
    QPainter* m_painter = nullptr;
    QSize m_size;
    TDcState m_ownState;
    TDcState* m_state = &m_ownState;
};

// The stock font of a fresh device context: the sans face, cell height 16, bold.
TDibFont StockFont();
// A GDI font as Qt renders it: "Arial" and other faces resolve through fontconfig (Liberation Sans
// stands in for Arial); the height follows GDI's sign rule; weight 0..1000 on the same scale as Qt's.
QFont MakeQFont(const TDibFont& font);
// A top-down Format_BGR888 copy of the image (the same bytes per pixel), for handing it to Qt.
QImage DibToQImage(const TDibImg& img);
// Draws the image with its top-left corner at the painter's origin. The rows go upright, a band
// at a time, into `screenRows` in the screen's own 32-bit format first (kept by the caller from
// paint to paint), which the painter then copies as it lies: Qt's own path for mirrored 24-bit
// rows converts each pixel several times over.
void PaintDib(QPainter& painter, const TDibImg& img, QImage& screenRows);
void PaintDib(QPainter& painter, const TDibImg& img);

}  // namespace OrbImgUt
