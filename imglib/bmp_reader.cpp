/*
 * Parses a Windows bitmap. It reads the file header for the signature and the pixel offset, then
 * the core or information header, and rejects bit fields, compression and other depths. For 8 bits
 * it reads the palette, then checks the claimed size against the file and passes each row through
 * a ReduceSampler into the image. All input goes through ByteReader, so missing bytes read as
 * zeros, and a stop is checked before each row.
 */
#include "imglib/bmp_reader.h"

#include <cstdlib>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"
#include "imglib/palette.h"

namespace OrbImgUt {

namespace {

constexpr uint64_t kFileHeader = 14;
// Compression codes that are masks of the pixel's bits, not a compression (BI_BITFIELDS,
// BI_ALPHABITFIELDS).
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

struct BmpHeader {
    int64_t width = 0;
    int64_t height = 0;  // negative: rows stored top first
    int bpp = 0;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    int32_t xDpi = 0;
    int32_t yDpi = 0;
    bool core = false;  // 12-byte header: 3-byte table entries
};

// Pixels per metre to dots per inch, rounded: 2835 gives 72.009 + 0.5, which truncates to 72.
int32_t DpiOf(int32_t pixelsPerMetre) { return int32_t(float(pixelsPerMetre) * 2.54f / 100.0f + 0.5f); }

// The header after the file header. A short information header reads as all zeros.
BmpHeader ReadHeader(ByteReader& in, uint32_t headerSize) {
    BmpHeader h;
    // Core headers hold 16-bit fields and no compression, and coloursUsed is fixed at 256 entries
    // of 3 bytes. The height is read unsigned, so core files are always bottom row first.
    if (headerSize == 12) {
        h.core = true;
        in.Seek(kFileHeader + 4);
        h.width = in.U16LE();
        h.height = in.U16LE();
        in.U16LE();
        h.bpp = in.U16LE();
        h.coloursUsed = 256;
        return h;
    }
    in.Seek(kFileHeader);
    uint8_t b[40];
    // With fewer than 40 bytes the header stays zero, and LoadBmp then refuses it for its width of
    // 0.
    if (in.Read(b, sizeof b) < sizeof b) return h;
    ByteReader info(b);
    info.Seek(4);
    // The int32 casts give the height its sign for row order, and make a width above 2^31 negative
    // so the width check refuses it.
    h.width = int32_t(info.U32LE());
    h.height = int32_t(info.U32LE());
    info.U16LE();
    h.bpp = info.U16LE();
    h.compression = info.U32LE();
    info.U32LE();
    h.xDpi = DpiOf(int32_t(info.U32LE()));
    h.yDpi = DpiOf(int32_t(info.U32LE()));
    h.coloursUsed = info.U32LE();
    return h;
}

}  // namespace

bool LoadBmp(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    in.Seek(0);
    uint8_t fileHeader[kFileHeader];
    if (in.Read(fileHeader, sizeof fileHeader) < sizeof fileHeader || fileHeader[0] != 'B' || fileHeader[1] != 'M') {
        why = "not a BMP file";
        return false;
    }
    ByteReader fh(fileHeader);
    fh.Seek(10);
    const uint32_t pixelOffset = fh.U32LE();
    in.Seek(kFileHeader);
    // Any size other than 12 is read as the 40-byte information header; the size also places the
    // palette right after the header.
    const uint32_t headerSize = in.U32LE();
    const BmpHeader h = ReadHeader(in, headerSize);
    if (h.width < 1) {
        why = "image has no pixels";
        return false;
    }
    // Bit fields are checked before the general compression test so that they get their own
    // message.
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        why = "BMP with bit fields is not supported";
        return false;
    }
    if (h.compression != 0) {
        why = "compressed BMP is not supported";
        return false;
    }
    if (h.bpp != 8 && h.bpp != 24 && h.bpp != 32) {
        why = "unsupported bit depth";
        return false;
    }
    Palette palette;
    if (h.bpp == 8) {
        // 0 or more than 256 colours means a full table of 256 entries; 16 means 16 entries read.
        const uint32_t n = (h.coloursUsed < 1 || h.coloursUsed > 256) ? 256 : h.coloursUsed;
        in.Seek(kFileHeader + uint64_t(headerSize));
        for (uint32_t i = 0; i < n; ++i) {
            // Entries past the end of the data are black, and cost no read.
            uint8_t e[4] = {};
            if (!in.AtEnd()) in.Read(e, h.core ? 3 : 4);
            // BMP table entries are stored blue, green, red, so the bytes are passed in reverse
            // order.
            palette.Add(e[2], e[1], e[0]);
        }
    }
    const bool topDown = h.height < 0;
    // The height came from an int32, so std::abs on the int64 cannot overflow.
    const int64_t rows = std::abs(h.height);
    if (!CheckSourceSize(h.width, rows, why)) return false;
    if (pixelOffset >= in.Size()) {
        why = "BMP pixel data missing";
        return false;
    }
    // rowBytes serves both for seeking straight to row r and for the size check against the bytes
    // after the pixel offset.
    const size_t rowBytes = DibStride(size_t(h.width), size_t(h.bpp));
    if (!CheckClaim(uint64_t(rows), rowBytes, in.Size() - pixelOffset, why)) return false;
    ReduceSampler sampler;
    if (!StartPicture(job, h.width, rows, h.xDpi, h.yDpi, img, sampler, why)) return false;
    // An info-only load stops after StartPicture, without reading any pixels.
    if (job.infoOnly) return true;

    std::vector<uint8_t> row(rowBytes);
    // The expansion buffer is needed only when 8-bit indices are turned into 24-bit pixels.
    std::vector<uint8_t> bgr(h.bpp == 8 ? size_t(h.width) * 3 : 0);
    const PixelFormat fmt = h.bpp == 32 ? PixelFormat::Bgrx32 : PixelFormat::Bgr24;
    const RowOrder order = topDown ? RowOrder::TopFirst : RowOrder::BottomFirst;
    for (int32_t r = 0; r < int32_t(rows); ++r) {
        if (StopsHere(in, why)) return false;
        // A row the sampler drops is neither sought nor read.
        const int32_t k = sampler.OutRowOf(r);
        if (k < 0) continue;
        // Each row is sought from the pixel offset rather than read in sequence, so skipped rows
        // cost nothing. A failed seek, once the data has run out, ends the loop with the remaining
        // rows unwritten.
        if (!in.Seek(uint64_t(pixelOffset) + uint64_t(r) * rowBytes)) break;
        in.Read(row.data(), rowBytes);
        if (h.bpp == 8) {
            palette.Expand(row.data(), size_t(h.width), bgr.data());
            sampler.PutRow(img, k, order, bgr.data(), PixelFormat::Bgr24);
        } else {
            sampler.PutRow(img, k, order, row.data(), fmt);
        }
    }
    return true;
}

}  // namespace OrbImgUt
