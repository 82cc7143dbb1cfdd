#pragma once
// The reduction rule and the row/column sampler that fills a reduced picture while reading. Free of
// the program's libraries, so that the decoding child builds on the C++ library alone.
#include <cstdint>
#include <vector>

namespace OrbImgUt {

class TDibImg;

// Reduction rule: the size a w x h picture is loaded at under the maxima. Reduced only when both
// maxima are non-zero and the picture exceeds both; the aspect is kept and no side becomes 0.
struct ReducedSize {
    int32_t w = 0;
    int32_t h = 0;
    bool reduced = false;
};
ReducedSize ReduceToFit(int64_t w, int64_t h, int32_t maxW, int32_t maxH);

// Row order of a source, for where output row k lands in the bottom-up DIB.
enum class RowOrder { TopFirst, BottomFirst };

// Byte layouts of source pixels that PutRow converts; alpha-carrying ones also fill the alpha plane
// when the image has one.
enum class PixelFormat { Bgr24, Bgrx32, Bgra32, Rgb24, Rgba32, Gray8, GrayAlpha16 };
int BytesPerPixel(PixelFormat f);

// Nearest-sample reduction of a srcW x srcH source to outW x outH. Output column j takes source
// column trunc(j * srcW / outW + 0.5), computed exactly, and likewise for rows: the steps are even,
// strictly increasing, every output row and column is written exactly once and none reaches past
// the source. Without reduction it is the identity.
class ReduceSampler {
public:
    ReduceSampler() = default;
    // Output sides are clamped into 1..source side.
    ReduceSampler(int32_t srcW, int32_t srcH, int32_t outW, int32_t outH);

    int32_t SrcW() const { return m_srcW; }
    int32_t SrcH() const { return m_srcH; }
    int32_t OutW() const { return m_outW; }
    int32_t OutH() const { return m_outH; }
    bool Reduced() const { return m_outW != m_srcW || m_outH != m_srcH; }

    // The source column that fills output column j (0 <= j < OutW), and the source row of output row k.
    int32_t SourceCol(int32_t j) const { return Step(j, m_srcW, m_outW); }
    int32_t SourceRow(int32_t k) const { return Step(k, m_srcH, m_outH); }
    // For sources that deliver their rows in order: the output row that source row r fills, or -1 when
    // the row is skipped.
    int32_t OutRowOf(int32_t r) const;
    // The bottom-up DIB row that output row k goes to.
    int32_t DibRow(int32_t k, RowOrder order) const { return order == RowOrder::TopFirst ? m_outH - 1 - k : k; }

    // Samples one full source row of the given layout into output row k of `img` (sized OutW x OutH),
    // converting to blue-green-red, and into its alpha plane when it has one and the layout carries alpha.
    void PutRow(TDibImg& img, int32_t k, RowOrder order, const uint8_t* srcRow, PixelFormat fmt) const;

    // The source column of every output column, for loaders with layouts of their own (palettes, planes).
    const std::vector<int32_t>& Columns() const { return m_cols; }

private:
    static int32_t Step(int32_t i, int32_t src, int32_t out) {
        return int32_t((2 * int64_t(i) * src + out) / (2 * int64_t(out)));
    }
    int32_t m_srcW = 1, m_srcH = 1, m_outW = 1, m_outH = 1;
    std::vector<int32_t> m_cols{0};
};

}  // namespace OrbImgUt
