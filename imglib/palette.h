#pragma once
// What the readers of indexed and deep-sample formats share: a colour table that turns a row of
// indices into blue-green-red, and the scaling of samples of any precision to 8 bits.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrbImgUt {

class Palette {
public:
    // An index past the table takes this colour: entry 0 of the table (BMP, TGA, Sun raster) or black
    // (PSD).
    enum class PastEnd { Entry0, Black };

    explicit Palette(PastEnd pastEnd = PastEnd::Entry0) : m_pastEnd(pastEnd) {}

    void Add(uint8_t r, uint8_t g, uint8_t b) { m_bgr.insert(m_bgr.end(), {b, g, r}); }
    // Entry i = (i, i, i) for i < n.
    static Palette Grey(size_t n, PastEnd pastEnd = PastEnd::Entry0) {
        Palette p(pastEnd);
        for (size_t i = 0; i < n; ++i) p.Add(uint8_t(i), uint8_t(i), uint8_t(i));
        return p;
    }
    size_t Size() const { return m_bgr.size() / 3; }

    // Three blue-green-red bytes for an index.
    const uint8_t* Bgr(size_t index) const {
        static constexpr uint8_t kBlack[3] = {0, 0, 0};
        if (index < Size()) return &m_bgr[index * 3];
        if (m_pastEnd == PastEnd::Entry0 && Size() > 0) return m_bgr.data();
        return kBlack;
    }
    // n indices to n blue-green-red pixels.
    void Expand(const uint8_t* indices, size_t n, uint8_t* bgr) const {
        for (size_t i = 0; i < n; ++i, bgr += 3) {
            const uint8_t* c = Bgr(indices[i]);
            bgr[0] = c[0], bgr[1] = c[1], bgr[2] = c[2];
        }
    }

private:
    std::vector<uint8_t> m_bgr;
    PastEnd m_pastEnd;
};

// A sample of 0..maxValue as 8 bits, rounded to the nearest step; values above maxValue count as it.
constexpr uint8_t ScaleTo8(uint64_t v, uint64_t maxValue) {
    if (maxValue == 0) return 0;
    if (maxValue == 255) return uint8_t(v > 255 ? 255 : v);
    if (v > maxValue) v = maxValue;
    return uint8_t((v * 255 + maxValue / 2) / maxValue);
}

}  // namespace OrbImgUt
