/*
 * Keeps a grey mask, one byte per pixel in bottom-up rows, and copies image pixels through it.
 * FromImage and ScaleFrom fill it; DrawMasked copies a source pixel wherever the contrast-adjusted
 * value reaches Threshold. Every refill passes through Resize, which empties DrawMasked's cached
 * show map.
 */
#include "imglib/TImgMask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>

#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "imglib/image_limits.h"
#include "imglib/img_extras.h"

namespace OrbImgUt {

// The mask is emptied before the check, so a refused size or failed allocation leaves it at 0 x 0.
bool TImgMask::Resize(int32_t width, int32_t height) {
    m_shows.clear();
    m_values.clear();
    m_width = m_height = 0;
    DibGeometry geom;
    std::string why;
    if (!CheckDibSize(width, height, 8, geom, why)) return false;
    try {
        m_values.assign(size_t(width) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

bool TImgMask::FromImage(const TDibImg* image, bool invert, uint8_t mode, int32_t channel) {
    if (!image || !image->HasPixels() || !Resize(image->Width(), image->Height())) return false;
    std::array<uint8_t, 256> level{};
    for (int v = 0; v < 256; ++v) level[size_t(v)] = mode == 100 ? uint8_t(v) : ContrastLevel(uint8_t(v), mode);
    // The DIB holds blue, green, red.
    const int byte = channel == 1 ? 2 : channel == 2 ? 1 : channel == 3 ? 0 : -1;
    double rowAverages = 0;
    for (int32_t r = 0; r < m_height; ++r) {
        const uint8_t* p = image->Row(r);
        uint64_t sum = 0;
        for (int32_t x = 0; x < m_width; ++x, p += 3) {
            // Channels 1, 2 and 3 pick red, green and blue; any other value averages the three
            // bytes, truncating, so 10, 20 and 31 give 20. Inverting maps v to 255 - v.
            uint8_t v = byte >= 0 ? level[p[byte]] : uint8_t((level[p[0]] + level[p[1]] + level[p[2]]) / 3);
            if (invert) v ^= 0xFF;
            At(x, r) = v;
            sum += v;
        }
        rowAverages += double(sum) / m_width;
    }
    // Rows share a width, so this equals the whole mean: row averages 10.0 and 11.0 give 10.5,
    // rounded to 11.
    Mean = int32_t(std::lround(rowAverages / m_height));
    return true;
}

bool TImgMask::ScaleFrom(int32_t newWidth, int32_t newHeight, const uint8_t* values, int32_t valuesWidth,
                         int32_t valuesHeight) {
    if (!values || valuesWidth < 1 || valuesHeight < 1) {
        values = m_values.data();
        valuesWidth = m_width;
        valuesHeight = m_height;
        if (m_values.empty()) return false;
    }
    TDibImg grey, scaled;
    // A failure here leaves the mask as it was. The values are copied into grey before FromImage
    // resizes the mask, which matters when they are the mask's own.
    if (!grey.CreateDib(valuesWidth, valuesHeight, 0, 0) || !scaled.CreateDib(newWidth, newHeight, 0, 0)) return false;
    for (int32_t r = 0; r < valuesHeight; ++r) {
        uint8_t* p = grey.Row(r);
        const uint8_t* v = values + size_t(r) * size_t(valuesWidth);
        for (int32_t x = 0; x < valuesWidth; ++x, p += 3) p[0] = p[1] = p[2] = v[x];
    }
    DeviceContext dc(scaled);
    dc.SetStretchMode(StretchMode::Halftone);
    dc.StretchBlt(0, 0, newWidth, newHeight, grey, 0, 0, valuesWidth, valuesHeight);
    return FromImage(&scaled, false, 100, 0);
}

bool TImgMask::CopyFrom(const TImgMask* other) {
    // A copy onto itself succeeds without work.
    if (!other || other == this) return other != nullptr;
    if (!Resize(other->m_width, other->m_height)) return false;
    m_values = other->m_values;
    Mean = other->Mean;
    return true;
}

void TImgMask::DrawMasked(const TDibImg* source, TDibImg* target, int32_t x, int32_t y) {
    if (!source || !target || !source->HasPixels() || !target->HasPixels() || m_values.empty()) return;
    // The copy is clipped to the mask, the source and the target's right and bottom edges. With x
    // = -2, an 8-wide mask and a 10-wide target, mask columns 2..7 land on target columns 0..5.
    const int64_t w = std::min<int64_t>(std::min(m_width, source->Width()), int64_t(target->Width()) - x);
    const int64_t h = std::min<int64_t>(std::min(m_height, source->Height()), int64_t(target->Height()) - y);
    if (w <= 0 || h <= 0) return;
    // The map is rebuilt only when Threshold or ContrastPct has changed. It is indexed top-down,
    // hence the flipped row.
    if (m_shows.empty() || m_shownThreshold != Threshold || m_shownContrast != ContrastPct) {
        m_shows.assign(m_values.size(), false);
        for (int32_t top = 0; top < m_height; ++top)
            for (int32_t c = 0; c < m_width; ++c) {
                const uint8_t raw = At(c, m_height - 1 - top);
                const uint8_t v = ContrastPct == 100 ? raw : ContrastLevel(raw, ContrastPct);
                m_shows[size_t(top) * size_t(m_width) + size_t(c)] = v >= Threshold;
            }
        m_shownThreshold = Threshold;
        m_shownContrast = ContrastPct;
    }
    for (int64_t r = std::max<int64_t>(0, -int64_t(y)); r < h; ++r) {
        const uint8_t* from = source->TopRow(int32_t(r));
        uint8_t* to = target->TopRow(int32_t(y + r));
        for (int64_t c = std::max<int64_t>(0, -int64_t(x)); c < w; ++c)
            if (m_shows[size_t(r) * size_t(m_width) + size_t(c)]) std::copy_n(from + c * 3, 3, to + (x + c) * 3);
    }
}

}  // namespace OrbImgUt
