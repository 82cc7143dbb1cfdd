#pragma once
// A grey mask: one byte per pixel, rows bottom-up like a DIB's, that draws a picture through a
// threshold.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrbImgUt {

class TDibImg;

class TImgMask {
public:
    // A 1 x 1 mask.
    TImgMask() = default;

    // New zeroed values of the given size; the drawing mask is rebuilt on the next draw. False for a
    // side below 1, one too large or no memory: the mask is then empty (0 x 0).
    bool Resize(int32_t width, int32_t height);
    // Sized like the image and filled from one channel: 1 red, 2 green, 3 blue, any other the integer
    // average of the three. A mode other than 100 is a contrast percentage applied to each byte first
    // (see TDibImg::Contrast); invert then turns each value v into 255 - v. Mean becomes the rounded
    // average of the rows' averages.
    bool FromImage(const TDibImg* image, bool invert, uint8_t mode, int32_t channel);
    // Stretches the given values (or the mask's own, when values is null or a side below 1) to the new
    // size with the area-averaging resampler and takes them as they come.
    bool ScaleFrom(int32_t newWidth, int32_t newHeight, const uint8_t* values, int32_t valuesWidth,
                   int32_t valuesHeight);
    // The other mask's size, values and mean; threshold and contrast stay.
    bool CopyFrom(const TImgMask* other);
    // Draws the source's top-left part, as large as both the mask and the source and clipped to the
    // target, at (x, y) of the target (y from the top). A pixel whose mask value (after the contrast
    // percentage, when not 100) is at or above the threshold shows the source; below it the target
    // keeps its own.
    void DrawMasked(const TDibImg* source, TDibImg* target, int32_t x, int32_t y);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Value at column x of memory row r (0 = bottom row).
    uint8_t& At(int32_t x, int32_t r) { return m_values[size_t(r) * size_t(m_width) + size_t(x)]; }
    const std::vector<uint8_t>& Values() const { return m_values; }

    int32_t Mean = 0;
    int16_t Threshold = 128;
    int16_t ContrastPct = 100;

private:
    int32_t m_width = 1;
    int32_t m_height = 1;
    std::vector<uint8_t> m_values = std::vector<uint8_t>(1);
    // Which pixels show the source, top row first, built on the first draw for this threshold and
    // contrast.
    std::vector<bool> m_shows;
    int16_t m_shownThreshold = 0;
    int16_t m_shownContrast = 0;
};

}  // namespace OrbImgUt
