/*
 * Widens blue-green-red rows to four bytes per pixel. Groups of four pixels go through three
 * 32-bit loads and four stores, with the fourth byte forced to 0xFF; a tail of up to three pixels
 * is copied byte by byte.
 */
#include "imglib/pixel_rows.h"

#include <cstring>

namespace OrbImgUt {

namespace {

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// Byte order is little-endian throughout: the first pixel's blue is the lowest byte.
void BgrToBgrxRow(const uint8_t* in, uint8_t* out, int n) {
    int x = 0;
    for (; x + 4 <= n; x += 4, in += 12, out += 16) {
        const uint32_t a = Load32(in), b = Load32(in + 4), c = Load32(in + 8);
        Store32(out, a | 0xFF000000u);
        // Pixel 1: a's top byte is its blue, and b shifted up supplies its green and red. Example:
        // bytes B1 G1 R1 become B1 G1 R1 FF.
        Store32(out + 4, (a >> 24) | (b << 8) | 0xFF000000u);
        Store32(out + 8, (b >> 16) | (c << 16) | 0xFF000000u);
        Store32(out + 12, (c >> 8) | 0xFF000000u);
    }
    for (; x < n; ++x, in += 3, out += 4) {
        std::memcpy(out, in, 3);
        out[3] = 0xFF;
    }
}

}  // namespace OrbImgUt
