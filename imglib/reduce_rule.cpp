/*
 * Computes the reduced load size, the byte width of each source layout, and the sampler's column
 * table and the inverse of its row step.
 */
#include "imglib/reduce_rule.h"

#include <algorithm>
#include <climits>

namespace OrbImgUt {

ReducedSize ReduceToFit(int64_t w, int64_t h, int32_t maxW, int32_t maxH) {
    ReducedSize r{int32_t(std::clamp<int64_t>(w, 0, INT32_MAX)), int32_t(std::clamp<int64_t>(h, 0, INT32_MAX)), false};
    // No reduction when either maximum is zero or negative, or the picture already fits one side:
    // 4000 x 100 under 800 x 600 stays as it is.
    if (maxW <= 0 || maxH <= 0 || w <= maxW || h <= maxH) return r;
    const float a = float(w) / float(h);
    const float b = float(maxW) / float(maxH);
    // A picture relatively wider than the box fills its width: 4000 x 3000 into 800 x 600 gives
    // 800 and 800 / 1.333 + 0.5, so 600.
    if (a >= b) {
        r.w = maxW;
        r.h = int32_t(float(maxW) / a + 0.5f);
    } else {
        r.w = int32_t(float(maxH) * a + 0.5f);
        r.h = maxH;
    }
    // A very long, thin picture would otherwise round its short side to 0.
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
    r.reduced = true;
    return r;
}

int BytesPerPixel(PixelFormat f) {
    switch (f) {
        case PixelFormat::Bgr24:
        case PixelFormat::Rgb24: return 3;
        case PixelFormat::Bgrx32:
        case PixelFormat::Bgra32:
        case PixelFormat::Rgba32: return 4;
        case PixelFormat::Gray8: return 1;
        case PixelFormat::GrayAlpha16: return 2;
    }
    // Reached only for a value outside the listed enumerators.
    return 1;
}

ReduceSampler::ReduceSampler(int32_t srcW, int32_t srcH, int32_t outW, int32_t outH)
    : m_srcW(std::max(srcW, 1)),
      m_srcH(std::max(srcH, 1)),
      m_outW(std::clamp(outW, 1, m_srcW)),
      m_outH(std::clamp(outH, 1, m_srcH)) {
    // Columns are tabulated once here; rows are computed on each call.
    m_cols.resize(size_t(m_outW));
    for (int32_t j = 0; j < m_outW; ++j) m_cols[size_t(j)] = SourceCol(j);
}

int32_t ReduceSampler::OutRowOf(int32_t r) const {
    if (r < 0 || r >= m_srcH) return -1;
    // Only the neighbours of the proportional guess are tested. With srcH 10 and outH 4, rows 0,
    // 3, 5, 8 are sampled: r = 5 guesses 2 and finds it, r = 4 finds none and gives -1.
    const int32_t guess = int32_t(int64_t(r) * m_outH / m_srcH);
    for (int32_t k = std::max(guess - 1, 0); k <= std::min(guess + 1, m_outH - 1); ++k)
        if (SourceRow(k) == r) return k;
    return -1;
}

}  // namespace OrbImgUt
