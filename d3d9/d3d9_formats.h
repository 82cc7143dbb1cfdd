#pragma once
// The formats this layer draws and how their pixels convert to and from 8-bit BGRA.
#include <cstddef>
#include <cstdint>

#include "d3d9/d3d9.h"

namespace d3d9 {

struct Bgra {
    uint8_t b = 0, g = 0, r = 0, a = 255;
};

// A colour format: bytes a pixel, each channel's width and place in the little-endian pixel
// value (width 0: the format has no such channel), and how OpenGL reads its rows.
struct ColourLayout {
    D3DFORMAT format;
    int bytes;
    uint8_t aBits, aShift, rBits, rShift, gBits, gShift, bBits, bShift;
    unsigned glFormat, glType;
};

// The colour format's layout; null for a depth or unknown format.
const ColourLayout* FindColourLayout(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
// The OpenGL internal format of a depth format's buffer; 0 when not a depth format.
unsigned GlDepthFormat(D3DFORMAT format);

Bgra Unpack(const ColourLayout& layout, const uint8_t* pixel);
void Pack(const ColourLayout& layout, Bgra colour, uint8_t* pixel);

// Rows of n pixels: to and from 24-bit BGR (each pixel written keeps its alpha), and from 8-bit
// BGRA.
void ToBgrRow(const ColourLayout& layout, const uint8_t* src, uint8_t* bgr, int n);
void FromBgrRow(const ColourLayout& layout, const uint8_t* bgr, uint8_t* dst, int n);
void FromBgraRow(const ColourLayout& layout, const uint8_t* bgra, uint8_t* dst, int n);

// A D3DCOLOR (0xAARRGGBB) as channels.
inline Bgra FromD3dColour(D3DCOLOR c) {
    return Bgra{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
}

}  // namespace d3d9
