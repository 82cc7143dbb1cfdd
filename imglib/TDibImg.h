#pragma once
// The one picture type: 24-bit pixels, blue-green-red, rows padded to 4 bytes and stored bottom-up
// (memory row 0 is the bottom row of the picture), plus what a GDI memory device context would carry
// with it (brush, pen, font, text colours, stretch mode). Draw into it through DeviceContext
// (imglib/dib_draw.h), which uses top-down coordinates like GDI.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace OrbImgUt {

// A colour as GDI and the stored records hold it: 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}
constexpr uint8_t RedOf(COLORREF c) { return uint8_t(c); }
constexpr uint8_t GreenOf(COLORREF c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueOf(COLORREF c) { return uint8_t(c >> 16); }

// GDI's RECT: right and bottom are one past the last pixel.
struct TRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const TRect&) const = default;
};

enum class StretchMode { BlackOnWhite = 1, WhiteOnBlack = 2, ColorOnColor = 3, Halftone = 4 };
enum class BkMode { Transparent = 1, Opaque = 2 };

// What a LOGFONTW holds that matters here.
struct TDibFont {
    QString face;          // at most 31 characters
    int32_t height = 0;    // GDI units: negative = character height in pixels, positive = cell height, 0 = default
    int32_t weight = 0;    // 0 = default (normal), else 1..1000: 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint8_t charSet = 0;
    bool operator==(const TDibFont&) const = default;
};

struct TDibPen {
    COLORREF color = 0;
    int32_t width = 1;  // 0 or less draws one pixel wide
    bool operator==(const TDibPen&) const = default;
};

// The drawing state of a device context. A fresh one is GDI's: nothing of its own selected (the stock
// white brush, black pen and system font apply), black text on an opaque white background.
struct TDcState {
    std::optional<COLORREF> brush;
    std::optional<TDibPen> pen;
    std::optional<TDibFont> font;
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    BkMode bkMode = BkMode::Opaque;
    StretchMode stretchMode = StretchMode::BlackOnWhite;
    int32_t logPixelsY = 96;

    void SelBrush(COLORREF colour) { brush = colour; }
    void SelPen(COLORREF colour, int32_t width) { pen = TDibPen{colour, width}; }
    // Font height logPixelsY x points / -72, truncated toward zero; face cut to 31 characters.
    void SelFont(const QString& face, int16_t points, int16_t weight, bool italic, uint8_t charSet,
                 COLORREF textColour, COLORREF bkColour, bool transparent);
    void ReleaseObjects() {
        brush.reset();
        pen.reset();
        font.reset();
    }
};

// BITMAPINFOHEADER and its one colour-table entry, as CreateDib fills them.
struct TBitmapInfo {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // positive: rows bottom-up
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;  // BI_RGB
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
    uint8_t bmiColors[4] = {0, 0, 0, 0};
    bool operator==(const TBitmapInfo&) const = default;
};

// A metadata block: absent, or its bytes (the length is the vector's size).
using TDibBlock = std::optional<std::vector<uint8_t>>;
// Makes the block a copy of n bytes. False, with the block absent, above kMaxMetaBytes or out of memory.
bool SetDibBlock(TDibBlock& block, const void* data, size_t n);
// Appends n bytes, creating the block when absent. False, block unchanged, past the cap or out of memory.
bool AppendDibBlock(TDibBlock& block, const void* data, size_t n);

class TDibImg {
public:
    // A 1 x 1 picture at 72 x 72 dots per inch.
    TDibImg();
    ~TDibImg();
    TDibImg(const TDibImg&) = delete;
    TDibImg& operator=(const TDibImg&) = delete;

    // New zeroed (black) pixels of the given size; brush, pen, font, alpha and metadata are untouched.
    // x dpi 0 gives 72 x 72, otherwise both are taken as given. File size := width x height.
    // False for a size outside 1..kMaxSide or when memory runs out: the image is then empty
    // (width, height and stride 0, no pixels) and unusable.
    bool CreateDib(int32_t width, int32_t height, int32_t xDpi, int32_t yDpi);
    // Deep copy of the source (pixels, file size, brush, pen, font and text colours, alpha plane,
    // metadata, spare fields). An image of the same size keeps its header and resolution; otherwise both
    // come from the source. False, leaving this image without extras, for a null or empty source or when
    // memory runs out (then this image is empty too). A block that cannot be allocated is left out.
    bool CopyFrom(const TDibImg* source);
    // Releases brush, pen, font, alpha plane and metadata blocks; clears the spare fields.
    void FreeExtras();

    void SelBrush(COLORREF colour) { Dc.SelBrush(colour); }
    void SelPen(COLORREF colour, int32_t width) { Dc.SelPen(colour, width); }
    void SelFont(const QString& face, int16_t points, int16_t weight, bool italic, uint8_t charSet,
                 COLORREF textColour, COLORREF bkColour, bool transparent) {
        Dc.SelFont(face, points, weight, italic, charSet, textColour, bkColour, transparent);
    }

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t Stride() const { return m_stride; }
    // stride x height: the bytes of pixel memory (0 when empty).
    size_t ImageBytes() const { return size_t(m_stride) * size_t(m_height); }
    bool HasPixels() const { return m_pixels != nullptr; }
    uint8_t* Pixels() { return m_pixels.get(); }
    const uint8_t* Pixels() const { return m_pixels.get(); }
    // Memory row r (0 = bottom row of the picture); r must be in 0..Height()-1.
    uint8_t* Row(int32_t r) { return m_pixels.get() + size_t(r) * size_t(m_stride); }
    const uint8_t* Row(int32_t r) const { return m_pixels.get() + size_t(r) * size_t(m_stride); }
    // Row y counted from the top of the picture, as the drawing layer counts.
    uint8_t* TopRow(int32_t y) { return Row(m_height - 1 - y); }
    const uint8_t* TopRow(int32_t y) const { return Row(m_height - 1 - y); }
    const TBitmapInfo& Header() const { return m_header; }

    // The alpha plane: Width() x Height() bytes, rows bottom-up like the pixels, 255 opaque.
    bool HasAlpha() const { return m_pixels && Alpha.size() == size_t(m_width) * size_t(m_height); }
    // Gives the image an opaque alpha plane of its size; false (no plane) when memory runs out.
    bool AllocAlpha();

    int32_t FileWidth = 1;   // size in the file, before any reduction while loading
    int32_t FileHeight = 1;
    int32_t XRes = 72;       // dots per inch
    int32_t YRes = 72;
    std::vector<uint8_t> Alpha;  // empty when there is none
    TDibBlock Icc;      // embedded colour profile
    TDibBlock ImgRes;   // image-resource data ("8BIM" records)
    TDibBlock Xmp;      // XMP packet
    TDibBlock Exif;     // EXIF data beginning with the TIFF header
    TDibBlock Comment;  // comment text
    bool Spare1 = false;
    bool Spare2 = false;
    int32_t SpareValue = 0;
    // The image's own device context: selected brush, pen and font, text colours, modes.
    TDcState Dc;

    // Editing extras (img_extras.cpp). The clipboard ones need a running QGuiApplication.
    // Takes the clipboard's picture: a BMP read like any outside file, else any picture the clipboard
    // can give. False, image unchanged, when there is none or it is refused.
    bool PasteClipboard();
    // Puts the picture on the emptied clipboard as a BMP; only the rectangle when 0 < width < Width()
    // and it fits across, likewise down (y from the top).
    bool CopyToClipboard(int32_t x, int32_t y, int32_t width, int32_t height);
    // Every byte v becomes trunc(((v / 255 - 0.5) * percent / 100 + 0.5) * 255), clamped to 0..255.
    void Contrast(uint8_t percent);
    // A 3 x 3 sharpening filter over the unfiltered neighbours; the outer rows and columns stay as
    // they are. False when memory runs out.
    bool Sharpen();
    // Fills everything outside the rectangle (y from the top, clipped to the picture) with its mirror
    // tiling: the picture continues reflected across each edge, again and again. An empty rectangle
    // does nothing.
    void MirrorFill(int32_t x, int32_t y, int32_t width, int32_t height);

private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const;
    };
    void DropSection();
    bool AllocSection();

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    TBitmapInfo m_header;
    std::unique_ptr<uint8_t, FreeDeleter> m_pixels;
};

}  // namespace OrbImgUt
