#pragma once
// Size caps and checked arithmetic shared by every reader and by TDibImg: the one place where numbers
// from outside become a buffer size.
#include <cstddef>
#include <cstdint>
#include <string>

namespace OrbImgUt {

constexpr int64_t kMaxSide = 30000;
constexpr size_t kMaxDibBytes = size_t{kMaxSide} * kMaxSide * 3;
// Sides of a source that is read row by row and never held whole; its one-row buffers are sized from it.
constexpr int64_t kMaxSourceSide = int64_t{1} << 20;
// A file cut short still loads with its missing rows black, but it may not claim a picture more than
// this many times larger than the pixel data it holds: the claim is checked before anything is allocated.
constexpr uint64_t kMaxClaimFactor = 4;
// Largest metadata block (ICC, image resources, XMP, EXIF, comment) an image keeps.
constexpr size_t kMaxMetaBytes = size_t{64} << 20;
// Most bytes a size-only read may read (what it seeks past costs nothing): room for a camera file's
// metadata before its size, such as a JPEG's EXIF, ICC and extended XMP segments or a TIFF's first
// directory with its tag values; a header that has not ended by then is refused. Size-only reads run
// where a caller waits for them, so this also bounds how long one takes.
constexpr uint64_t kMaxHeaderBytes = uint64_t{16} << 20;

inline bool MulOk(size_t a, size_t b, size_t& out) { return !__builtin_mul_overflow(a, b, &out); }
inline bool AddOk(size_t a, size_t b, size_t& out) { return !__builtin_add_overflow(a, b, &out); }

// Bytes per row of a DIB: bits rounded up to whole 32-bit words.
constexpr size_t DibStride(size_t width, size_t bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

struct DibGeometry {
    size_t rowBytes = 0;
    size_t total = 0;
};

// Accepts a picture of w x h pixels at bpp bits only when both sides are 1..kMaxSide and the pixel
// memory stays within kMaxDibBytes; otherwise says why.
inline bool CheckDibSize(int64_t w, int64_t h, int bpp, DibGeometry& g, std::string& why) {
    if (w <= 0 || h <= 0) {
        why = "image has no pixels";
        return false;
    }
    if (w > kMaxSide || h > kMaxSide || bpp <= 0 || bpp > 64) {
        why = "image too large";
        return false;
    }
    g.rowBytes = DibStride(size_t(w), size_t(bpp));
    if (!MulOk(g.rowBytes, size_t(h), g.total) || g.total > kMaxDibBytes) {
        why = "image too large";
        return false;
    }
    return true;
}

// Accepts the sides of a source that is streamed, not allocated: 1..kMaxSourceSide.
inline bool CheckSourceSize(int64_t w, int64_t h, std::string& why) {
    if (w <= 0 || h <= 0) {
        why = "image has no pixels";
        return false;
    }
    if (w > kMaxSourceSide || h > kMaxSourceSide) {
        why = "image too large";
        return false;
    }
    return true;
}

// rows x rowBytes, the least the file must hold for its pixels in the most compact form its format
// allows, against the bytes it has from where the pixels start; refused when the claim is out of
// proportion (kMaxClaimFactor) to what is there.
inline bool CheckClaim(uint64_t rows, uint64_t rowBytes, uint64_t have, std::string& why) {
    const uint64_t most = have > UINT64_MAX / kMaxClaimFactor ? UINT64_MAX : have * kMaxClaimFactor;
    if (rowBytes != 0 && rows > most / rowBytes) {
        why = "file too short for its picture";
        return false;
    }
    return true;
}

}  // namespace OrbImgUt
