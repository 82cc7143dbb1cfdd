#include "d3d9/d3d9_formats.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <iterator>

#include "d3d9/d3d9_adapter.h"

namespace d3d9 {

namespace {

constexpr ColourLayout kColourLayouts[] = {
    // format          bytes  a      r      g      b      OpenGL's rows
    {D3DFMT_R8G8B8, 3, 0, 0, 8, 16, 8, 8, 8, 0, GL_BGR, GL_UNSIGNED_BYTE},
    {D3DFMT_A8R8G8B8, 4, 8, 24, 8, 16, 8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE},
    {D3DFMT_X8R8G8B8, 4, 0, 0, 8, 16, 8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE},
    {D3DFMT_R5G6B5, 2, 0, 0, 5, 11, 6, 5, 5, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {D3DFMT_X1R5G5B5, 2, 0, 0, 5, 10, 5, 5, 5, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {D3DFMT_A1R5G5B5, 2, 1, 15, 5, 10, 5, 5, 5, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {D3DFMT_A4R4G4B4, 2, 4, 12, 4, 8, 4, 4, 4, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
};


struct DepthLayout {
    D3DFORMAT format;
    GLenum gl;
};

// Stencil is never drawn with here, so formats with stencil bits get the depth precision alone.
// Depth of 24 bits and fewer is kept as a float: a Direct3D projection keeps depth between 0 and
// near/far, where a fixed-point buffer has too few steps to keep a picture in front of the frame
// or wall a hundredth of a unit behind it; a float is as fine as 24 fixed bits everywhere in
// 0..1 and far finer near 0, and keeps Direct3D's 0..w depth for the callers.
constexpr DepthLayout kDepthLayouts[] = {
    {D3DFMT_D16_LOCKABLE, GL_DEPTH_COMPONENT32F}, {D3DFMT_D16, GL_DEPTH_COMPONENT32F},
    {D3DFMT_D15S1, GL_DEPTH_COMPONENT32F},         {D3DFMT_D24S8, GL_DEPTH_COMPONENT32F},
    {D3DFMT_D24X8, GL_DEPTH_COMPONENT32F},         {D3DFMT_D24X4S4, GL_DEPTH_COMPONENT32F},
    {D3DFMT_D24FS8, GL_DEPTH_COMPONENT32F},        {D3DFMT_D32, GL_DEPTH_COMPONENT32},
    {D3DFMT_D32F_LOCKABLE, GL_DEPTH_COMPONENT32F},
};

uint32_t Widen(uint32_t value, int bits) {
    const uint32_t max = (1u << bits) - 1;
    return (value * 255 + max / 2) / max;
}

uint32_t Narrow(uint8_t value, int bits) {
    const uint32_t max = (1u << bits) - 1;
    return (uint32_t(value) * max + 127) / 255;
}

}  // namespace

const ColourLayout* FindColourLayout(D3DFORMAT format) {
    for (const ColourLayout& l : kColourLayouts)
        if (l.format == format) return &l;
    return nullptr;
}

bool IsDepthFormat(D3DFORMAT format) { return GlDepthFormat(format) != 0; }

unsigned GlDepthFormat(D3DFORMAT format) {
    for (const DepthLayout& l : kDepthLayouts)
        if (l.format == format) return l.gl;
    return 0;
}

Bgra Unpack(const ColourLayout& l, const uint8_t* pixel) {
    uint32_t v = 0;
    for (int i = 0; i < l.bytes; ++i) v |= uint32_t(pixel[i]) << (8 * i);
    auto channel = [v](int bits, int shift, uint8_t absent) {
        return bits ? uint8_t(Widen((v >> shift) & ((1u << bits) - 1), bits)) : absent;
    };
    return Bgra{channel(l.bBits, l.bShift, 0), channel(l.gBits, l.gShift, 0), channel(l.rBits, l.rShift, 0),
                channel(l.aBits, l.aShift, 255)};
}

void Pack(const ColourLayout& l, Bgra c, uint8_t* pixel) {
    // Bits of no channel (the X of X8R8G8B8) are written as ones.
    uint32_t v = l.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * l.bytes)) - 1;
    auto put = [&v](uint8_t value, int bits, int shift) {
        if (!bits) return;
        const uint32_t mask = ((1u << bits) - 1) << shift;
        v = (v & ~mask) | (Narrow(value, bits) << shift);
    };
    put(c.b, l.bBits, l.bShift);
    put(c.g, l.gBits, l.gShift);
    put(c.r, l.rBits, l.rShift);
    put(c.a, l.aBits, l.aShift);
    for (int i = 0; i < l.bytes; ++i) pixel[i] = uint8_t(v >> (8 * i));
}

void ToBgrRow(const ColourLayout& l, const uint8_t* src, uint8_t* bgr, int n) {
    if (l.bytes == 4) {
        // Four bytes a pixel, the fourth overwritten by the next pixel; the last pixel takes three.
        for (int x = 0; x < n - 1; ++x, src += 4, bgr += 3) std::memcpy(bgr, src, 4);
        if (n > 0) std::memcpy(bgr, src, 3);
        return;
    }
    if (l.bytes == 3) {
        std::memcpy(bgr, src, size_t(n) * 3);
        return;
    }
    for (int x = 0; x < n; ++x, src += l.bytes, bgr += 3) {
        const Bgra c = Unpack(l, src);
        bgr[0] = c.b;
        bgr[1] = c.g;
        bgr[2] = c.r;
    }
}

namespace {

// Rows of 24-bit BGR (kIn 3: each pixel keeps the alpha it had) or 8-bit BGRA (kIn 4) into the
// layout.
template <int kIn>
void FromRow(const ColourLayout& l, const uint8_t* in, uint8_t* dst, int n) {
    if (l.bytes == 3) {
        for (int x = 0; x < n; ++x, dst += 3, in += kIn) std::memcpy(dst, in, 3);
        return;
    }
    if (l.bytes == 4) {
        // The fourth byte: the alpha a 24-bit source keeps, opaque where the format has none.
        const uint32_t keep = kIn == 3 ? 0xFF000000u : 0, opaque = kIn == 4 && !l.aBits ? 0xFF000000u : 0;
        for (int x = 0; x < n; ++x, dst += 4, in += kIn) {
            uint32_t v = 0, old = 0;
            std::memcpy(&v, in, kIn == 4 || x + 1 < n ? 4 : 3);
            std::memcpy(&old, dst, 4);
            v = (v & ~keep) | (old & keep) | opaque;
            std::memcpy(dst, &v, 4);
        }
        return;
    }
    for (int x = 0; x < n; ++x, dst += l.bytes, in += kIn)
        Pack(l, Bgra{in[0], in[1], in[2], kIn == 4 ? in[kIn - 1] : Unpack(l, dst).a}, dst);
}

}  // namespace

void FromBgrRow(const ColourLayout& l, const uint8_t* bgr, uint8_t* dst, int n) { FromRow<3>(l, bgr, dst, n); }

void FromBgraRow(const ColourLayout& l, const uint8_t* bgra, uint8_t* dst, int n) { FromRow<4>(l, bgra, dst, n); }

}  // namespace d3d9

bool D3D9CanDrawFormat(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type) {
    if (usage & D3DUSAGE_DEPTHSTENCIL) return type == D3DRTYPE_SURFACE && d3d9::IsDepthFormat(format);
    return (type == D3DRTYPE_SURFACE || type == D3DRTYPE_TEXTURE) && d3d9::FindColourLayout(format);
}
