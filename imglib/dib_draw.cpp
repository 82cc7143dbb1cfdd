#include "imglib/dib_draw.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "imglib/pixel_rows.h"
#include "imglib/worker_pool.h"

namespace OrbImgUt {
namespace {

constexpr int kWeightBits = 14;
constexpr int32_t kOne = 1 << kWeightBits;
// Extra bits of precision the rows keep between the vertical and the horizontal pass.
constexpr int kMidBits = 6;
constexpr int kVertShift = kWeightBits - kMidBits;
constexpr int kHorzShift = kWeightBits + kMidBits;
// Fonts taller than this are drawn this tall; no caller needs more.
constexpr int kMaxCellHeight = 2000;

QColor ToQColor(COLORREF c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// A rectangle normalised to a non-negative size and clipped to 0..w x 0..h; empty when nothing is left.
struct Span {
    int64_t lo = 0, hi = 0;  // [lo, hi)
    bool Empty() const { return hi <= lo; }
};
Span ClipSpan(int64_t start, int64_t len, int64_t limit) {
    if (len < 0) {
        start += len;
        len = -len;
    }
    return Span{std::max<int64_t>(start, 0), std::min<int64_t>(start + len, limit)};
}

// Per output along one axis: a run of adjacent source indices and their fixed-point weights, kOne in
// all. Every output has `taps` weight entries; the entries past its own count hold zero.
struct AxisTaps {
    int32_t taps = 1;
    std::vector<int32_t> first;   // per output: its first source index
    std::vector<int32_t> count;   // per output: how many entries carry weight
    std::vector<int16_t> weight;  // per output: taps entries
    int32_t lo = INT32_MAX, hi = -1;  // source indices used
};

// Outputs o0..o1-1 of dn outputs that show the source run s0..s0+sn-1 of an axis limit long (the run
// lies in the image; an index rounding past its edge takes the edge pixel). Smooth: an area average when
// shrinking, bilinear when growing; otherwise the nearest source pixel.
AxisTaps MakeTaps(int64_t s0, int64_t sn, int32_t limit, int64_t dn, int64_t o0, int64_t o1, bool smooth) {
    const size_t n = size_t(o1 - o0);
    std::vector<int32_t> idx, wts, start;
    idx.reserve(n * 2);
    wts.reserve(n * 2);
    start.reserve(n + 1);
    int32_t begin = 0;
    // Indices clamped onto the same edge pixel merge, so every output's run stays contiguous.
    const auto add = [&](int64_t i, int32_t w) {
        const int32_t at = int32_t(std::clamp<int64_t>(s0 + i, 0, limit - 1));
        if (int32_t(idx.size()) > begin && idx.back() == at)
            wts.back() += w;
        else {
            idx.push_back(at);
            wts.push_back(w);
        }
    };
    for (int64_t o = o0; o < o1; ++o) {
        begin = int32_t(idx.size());
        start.push_back(begin);
        if (!smooth) {
            add(std::min(((2 * o + 1) * sn) / (2 * dn), sn - 1), kOne);
        } else if (sn >= dn) {
            // Output o covers source [o*sn, (o+1)*sn) in units of 1/dn pixel. Weights are differences of
            // the rounded running coverage, so they are never negative and sum to exactly kOne.
            const int64_t a = o * sn, b = a + sn;
            int64_t done = 0;
            int32_t given = 0;
            for (int64_t i = a / dn; i <= (b - 1) / dn; ++i) {
                done += std::min(b, (i + 1) * dn) - std::max(a, i * dn);
                const int32_t upto = int32_t((done * kOne + sn / 2) / sn);
                add(i, upto - given);
                given = upto;
            }
        } else {
            // Pixel centres: output o sits at source position ((2o+1)*sn - dn) / (2dn).
            const int64_t num = (2 * o + 1) * sn - dn, den = 2 * dn;
            int64_t i = num < 0 ? 0 : num / den;
            int32_t w1 = num < 0 ? 0 : int32_t(((num % den) * kOne + den / 2) / den);
            if (w1 == kOne) {
                ++i;
                w1 = 0;
            }
            if (i >= sn - 1) {
                i = sn - 1;
                w1 = 0;
            }
            add(i, kOne - w1);
            if (w1 > 0) add(i + 1, w1);
        }
    }
    start.push_back(int32_t(idx.size()));

    AxisTaps t;
    for (size_t j = 0; j < n; ++j) t.taps = std::max(t.taps, start[j + 1] - start[j]);
    t.first.resize(n);
    t.count.resize(n);
    t.weight.assign(n * size_t(t.taps), 0);
    for (size_t j = 0; j < n; ++j) {
        const int32_t s = start[j], c = start[j + 1] - s;
        t.first[j] = idx[size_t(s)];
        t.count[j] = c;
        for (int32_t k = 0; k < c; ++k) t.weight[j * size_t(t.taps) + size_t(k)] = int16_t(wts[size_t(s + k)]);
        t.lo = std::min(t.lo, idx[size_t(s)]);
        t.hi = std::max(t.hi, idx[size_t(s + c - 1)]);
    }
    return t;
}

// Weighted sum of rows into 16-bit values with kMidBits extra bits. Rows are taken two at a time, so the
// running sums are read and written half as often.
#if defined(__x86_64__)
[[gnu::target_clones("avx2", "default")]]
#endif
void VerticalPass(const uint8_t* const* rows, const int16_t* w, int count, size_t n, int32_t* acc,
                  uint16_t* out) {
    constexpr int32_t half = 1 << (kVertShift - 1);
    if (count == 1) {
        const uint8_t* r = rows[0];
        for (size_t i = 0; i < n; ++i) out[i] = uint16_t(r[i] << kMidBits);
        return;
    }
    if (count == 2) {
        const uint8_t *r0 = rows[0], *r1 = rows[1];
        const int32_t w0 = w[0], w1 = w[1];
        for (size_t i = 0; i < n; ++i) out[i] = uint16_t((w0 * r0[i] + w1 * r1[i] + half) >> kVertShift);
        return;
    }
    int k = 0;
    {
        const uint8_t *r0 = rows[0], *r1 = rows[1];
        const int32_t w0 = w[0], w1 = w[1];
        for (size_t i = 0; i < n; ++i) acc[i] = w0 * r0[i] + w1 * r1[i] + half;
        k = 2;
    }
    for (; k + 1 < count; k += 2) {
        const uint8_t *r0 = rows[k], *r1 = rows[k + 1];
        const int32_t w0 = w[k], w1 = w[k + 1];
        if (k + 2 == count) {
            for (size_t i = 0; i < n; ++i) out[i] = uint16_t((acc[i] + w0 * r0[i] + w1 * r1[i]) >> kVertShift);
            return;
        }
        for (size_t i = 0; i < n; ++i) acc[i] += w0 * r0[i] + w1 * r1[i];
    }
    const uint8_t* r = rows[k];
    const int32_t wk = w[k];
    for (size_t i = 0; i < n; ++i) out[i] = uint16_t((acc[i] + wk * r[i]) >> kVertShift);
}

// Weighted sums along a row of 3-channel values, N entries per output (N = 0: tx.taps); out receives one
// pixel per output, step elements apart (negative when mirrored), shifted down by Shift with rounding.
template <int N, typename In, typename Out, int Shift>
void HorizontalPass(const In* in, const AxisTaps& tx, Out* out, ptrdiff_t step) {
    const size_t n = tx.first.size();
    const int taps = N > 0 ? N : tx.taps;
    const int16_t* w = tx.weight.data();
    constexpr int32_t half = 1 << (Shift - 1);
    for (size_t j = 0; j < n; ++j, out += step, w += taps) {
        const In* p = in + size_t(tx.first[j] - tx.lo) * 3;
        int32_t b = half, g = half, r = half;
        for (int k = 0; k < taps; ++k, p += 3) {
            b += w[k] * p[0];
            g += w[k] * p[1];
            r += w[k] * p[2];
        }
        out[0] = Out(b >> Shift);
        out[1] = Out(g >> Shift);
        out[2] = Out(r >> Shift);
    }
}

template <typename In, typename Out, int Shift>
using HorizontalFn = void (*)(const In*, const AxisTaps&, Out*, ptrdiff_t);
template <typename In, typename Out, int Shift>
HorizontalFn<In, Out, Shift> PickHorizontal(int taps) {
    switch (taps) {
        case 1: return HorizontalPass<1, In, Out, Shift>;
        case 2: return HorizontalPass<2, In, Out, Shift>;
        case 3: return HorizontalPass<3, In, Out, Shift>;
        case 4: return HorizontalPass<4, In, Out, Shift>;
        case 5: return HorizontalPass<5, In, Out, Shift>;
        case 6: return HorizontalPass<6, In, Out, Shift>;
        default: return HorizontalPass<0, In, Out, Shift>;
    }
}

// Weighted sum of 16-bit rows (kMidBits extra bits) into bytes.
#if defined(__x86_64__)
[[gnu::target_clones("avx2", "default")]]
#endif
void VerticalFinish(const uint16_t* const* rows, const int16_t* w, int count, size_t n, int32_t* acc,
                    uint8_t* out) {
    {
        const uint16_t* r = rows[0];
        const int32_t wk = w[0];
        for (size_t i = 0; i < n; ++i) acc[i] = wk * r[i] + (1 << (kHorzShift - 1));
    }
    for (int k = 1; k < count; ++k) {
        const uint16_t* r = rows[k];
        const int32_t wk = w[k];
        for (size_t i = 0; i < n; ++i) acc[i] += wk * r[i];
    }
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(acc[i] >> kHorzShift);
}

// A top-down view of 24-bit rows; pitch is negative over a bottom-up image.
struct RowsView {
    uint8_t* top = nullptr;
    ptrdiff_t pitch = 0;
    int w = 0, h = 0;
    uint8_t* Row(int64_t y) const { return top + ptrdiff_t(y) * pitch; }
};
RowsView ViewOf(const TDibImg& img) {
    return RowsView{const_cast<uint8_t*>(img.TopRow(0)), -ptrdiff_t(img.Stride()), img.Width(), img.Height()};
}

struct StretchJob {
    int64_t dx, dw, dy, dh;  // destination rectangle, normalised
    int64_t sx, sw, sy, sh;  // source rectangle, normalised
    bool flipX, flipY, smooth;
};

// Cuts one axis of a job down to the part of the source inside the image, with the destination outputs
// that show it; the scale stays as near as whole pixels allow. False when nothing of the source is left.
bool ClipSourceAxis(int64_t& s0, int64_t& sn, int64_t limit, int64_t& d0, int64_t& dn, bool flip) {
    const int64_t lo = std::max<int64_t>(s0, 0), hi = std::min(s0 + sn, limit);
    if (hi <= lo) return false;
    if (lo == s0 && hi == s0 + sn) return true;
    // Outputs oa..ob-1 (in source order) show source lo..hi-1.
    const auto out = [&](int64_t at) { return int64_t(((__int128(at - s0) * 2 * dn) + sn) / (2 * sn)); };
    const int64_t oa = out(lo), ob = out(hi);
    if (ob <= oa) return false;
    d0 = flip ? d0 + dn - ob : d0 + oa;
    dn = ob - oa;
    s0 = lo;
    sn = hi - lo;
    return true;
}

// Output rows j0..j1-1 of a resampling whose taps are made; writes only those destination rows.
struct RowBand {
    const RowsView& src;
    const RowsView& dst;
    const AxisTaps& tx;
    const AxisTaps& ty;
    int64_t firstCol, rowLo, rowHi;
    bool flipX, flipY;

    // Rows first, then along each row: the cheaper order when the picture shrinks vertically.
    void RunVerticalFirst(int64_t j0, int64_t j1) const {
        const size_t n = size_t(tx.hi - tx.lo + 1) * 3;
        std::vector<int32_t> acc(n);
        std::vector<uint16_t> mid(n + size_t(tx.taps) * 3);  // zero-weight entries may reach past the last pixel
        std::vector<const uint8_t*> rows(size_t(ty.taps));
        const auto horizontal = PickHorizontal<uint16_t, uint8_t, kHorzShift>(tx.taps);
        const ptrdiff_t step = flipX ? -3 : 3;
        for (int64_t j = j0; j < j1; ++j) {
            const int32_t c = ty.count[size_t(j)];
            for (int32_t k = 0; k < c; ++k) rows[size_t(k)] = src.Row(ty.first[size_t(j)] + k) + size_t(tx.lo) * 3;
            VerticalPass(rows.data(), &ty.weight[size_t(j) * size_t(ty.taps)], c, n, acc.data(), mid.data());
            horizontal(mid.data(), tx, DestRow(j) + firstCol * 3, step);
        }
    }

    // Along each source row once, then rows: the cheaper order when the picture grows vertically.
    // Scaled source rows wait in a ring of ty.taps rows, enough for one output row's window.
    void RunHorizontalFirst(int64_t j0, int64_t j1) const {
        const size_t nx = tx.first.size(), n = nx * 3, ringSize = size_t(ty.taps);
        const size_t srcBytes = size_t(tx.hi - tx.lo + 1 + tx.taps) * 3;
        std::vector<uint8_t> padded(srcBytes);  // zero-weight entries may reach past the last pixel
        std::vector<uint16_t> ring(ringSize * n);
        std::vector<int64_t> held(ringSize, -1);
        std::vector<int32_t> acc(n);
        std::vector<const uint16_t*> rows(ringSize);
        const auto horizontal = PickHorizontal<uint8_t, uint16_t, kVertShift>(tx.taps);
        const size_t used = size_t(tx.hi - tx.lo + 1) * 3;
        for (int64_t j = j0; j < j1; ++j) {
            const int32_t c = ty.count[size_t(j)];
            for (int32_t k = 0; k < c; ++k) {
                const int64_t r = ty.first[size_t(j)] + k;
                const size_t slot = size_t(r) % ringSize;
                uint16_t* row = &ring[slot * n];
                if (held[slot] != r) {
                    std::memcpy(padded.data(), src.Row(r) + size_t(tx.lo) * 3, used);
                    // Mirroring happens here, so the row pass below runs straight.
                    horizontal(padded.data(), tx, flipX ? row + n - 3 : row, flipX ? -3 : 3);
                    held[slot] = r;
                }
                rows[size_t(k)] = row;
            }
            VerticalFinish(rows.data(), &ty.weight[size_t(j) * size_t(ty.taps)], c, n, acc.data(),
                           DestRow(j) + (flipX ? firstCol - int64_t(nx) + 1 : firstCol) * 3);
        }
    }

    uint8_t* DestRow(int64_t j) const { return dst.Row(flipY ? rowHi - 1 - j : rowLo + j); }
};

// Splits big jobs into bands of rows, as Qt's own smooth scaling does (RunRowBands).
void RunBands(const std::function<void(int64_t, int64_t)>& run, int64_t rows, int64_t work) {
    RunRowBands(run, rows, work >= (int64_t{1} << 22));
}

// Scales the job's source out of src onto the part of its destination inside cx x cy of dst.
void Resample(const RowsView& src, const StretchJob& job, const RowsView& dst, Span cx, Span cy) {
    if (cx.Empty() || cy.Empty()) return;
    // Destination column c shows output c - dx, or dx + dw - 1 - c when mirrored; likewise rows.
    const int64_t ox0 = job.flipX ? job.dx + job.dw - cx.hi : cx.lo - job.dx;
    const int64_t oy0 = job.flipY ? job.dy + job.dh - cy.hi : cy.lo - job.dy;
    const int64_t nx = cx.hi - cx.lo, ny = cy.hi - cy.lo;
    const AxisTaps tx = MakeTaps(job.sx, job.sw, src.w, job.dw, ox0, ox0 + nx, job.smooth);
    const AxisTaps ty = MakeTaps(job.sy, job.sh, src.h, job.dh, oy0, oy0 + ny, job.smooth);
    const RowBand band{src, dst, tx, ty, job.flipX ? cx.hi - 1 : cx.lo, cy.lo, cy.hi, job.flipX, job.flipY};
    const int64_t srcRows = ty.hi - ty.lo + 1, srcCols = tx.hi - tx.lo + 1;
    if (srcRows < ny) {
        const int64_t work = (srcRows * nx * tx.taps + ny * nx * ty.taps) * 3;
        RunBands([&](int64_t j0, int64_t j1) { band.RunHorizontalFirst(j0, j1); }, ny, work);
    } else {
        const int64_t work = (ny * srcCols * ty.taps + ny * nx * tx.taps) * 3;
        RunBands([&](int64_t j0, int64_t j1) { band.RunVerticalFirst(j0, j1); }, ny, work);
    }
}

// A top-down BGR888 copy of w x h pixels of img from (x, y); all inside the image.
QImage CopyOut(const TDibImg& img, int x, int y, int w, int h) {
    QImage out(w, h, QImage::Format_BGR888);
    for (int r = 0; r < h; ++r) std::memcpy(out.scanLine(r), img.TopRow(y + r) + size_t(x) * 3, size_t(w) * 3);
    return out;
}

void CopyIn(TDibImg& img, int x, int y, const QImage& from) {
    for (int r = 0; r < from.height(); ++r)
        std::memcpy(img.TopRow(y + r) + size_t(x) * 3, from.constScanLine(r), size_t(from.width()) * 3);
}

}  // namespace

TDibFont StockFont() {
    TDibFont f;
    f.face = QStringLiteral("Liberation Sans");
    f.height = 16;
    f.weight = 700;
    return f;
}

QFont MakeQFont(const TDibFont& font) {
    QFont f(font.face.isEmpty() ? QStringLiteral("Liberation Sans") : font.face);
    f.setWeight(font.weight <= 0 ? QFont::Normal : QFont::Weight(std::min(font.weight, 1000)));
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);
    f.setKerning(false);  // GDI's TextOut does not kern
    if (font.height < 0) {
        f.setPixelSize(std::min(-int64_t(font.height), int64_t(kMaxCellHeight)));
        return f;
    }
    // A cell height (ascent + descent): the largest character height whose cell fits, found from the
    // face's proportions and then stepped, as the rounded metrics move in whole pixels.
    const int cell = font.height == 0 ? 16 : std::min(font.height, kMaxCellHeight);
    const auto cellOf = [&f](int px) {
        f.setPixelSize(px);
        return QFontMetrics(f).height();
    };
    f.setPixelSize(256);
    const QFontMetricsF ref(f);
    int px = std::max(1, int(cell * 256.0 / (ref.ascent() + ref.descent()) + 0.5));
    for (int step = 0; step < 8 && px > 1 && cellOf(px) > cell; ++step) --px;
    for (int step = 0; step < 8 && cellOf(px + 1) <= cell; ++step) ++px;
    f.setPixelSize(px);
    return f;
}

QImage DibToQImage(const TDibImg& img) {
    if (!img.HasPixels()) return QImage();
    return CopyOut(img, 0, 0, img.Width(), img.Height());
}

void PaintDib(QPainter& painter, const TDibImg& img, QImage& screenRows) {
    if (!img.HasPixels()) return;
    static_assert(std::endian::native == std::endian::little, "Format_RGB32 lies in memory as B, G, R, X");
    // A band of rows at a time: a whole screen's worth would cost memory and leave the cache
    // before the painter reads it.
    constexpr int kBandRows = 64;
    const int w = img.Width(), h = img.Height(), band = std::min(h, kBandRows);
    if (screenRows.width() != w || screenRows.height() != band || screenRows.format() != QImage::Format_RGB32)
        screenRows = QImage(w, band, QImage::Format_RGB32);
    if (screenRows.isNull()) return;
    for (int top = 0; top < h; top += band) {
        const int rows = std::min(band, h - top);
        for (int y = 0; y < rows; ++y) BgrToBgrxRow(img.TopRow(top + y), screenRows.scanLine(y), w);
        painter.drawImage(QPoint(0, top), screenRows, QRect(0, 0, w, rows));
    }
}

void PaintDib(QPainter& painter, const TDibImg& img) {
    QImage rows;
    PaintDib(painter, img, rows);
}

DeviceContext::DeviceContext(TDibImg& img) : m_dib(&img), m_state(&img.Dc) {}

DeviceContext::DeviceContext(QPainter& painter, QSize size) : m_painter(&painter), m_size(size) {}

void DeviceContext::PatBlt(int x, int y, int w, int h) {
    const Span cx = ClipSpan(x, w, Width()), cy = ClipSpan(y, h, Height());
    if (cx.Empty() || cy.Empty()) return;
    const COLORREF c = m_state->brush.value_or(0xFFFFFF);
    if (m_painter) {
        m_painter->fillRect(QRect(int(cx.lo), int(cy.lo), int(cx.hi - cx.lo), int(cy.hi - cy.lo)), ToQColor(c));
        return;
    }
    if (!m_dib->HasPixels()) return;
    const size_t bytes = size_t(cx.hi - cx.lo) * 3;
    std::vector<uint8_t> line(bytes);
    for (size_t i = 0; i < bytes; i += 3) {
        line[i] = BlueOf(c);
        line[i + 1] = GreenOf(c);
        line[i + 2] = RedOf(c);
    }
    for (int64_t r = cy.lo; r < cy.hi; ++r) std::memcpy(m_dib->TopRow(int32_t(r)) + cx.lo * 3, line.data(), bytes);
}

void DeviceContext::BitBlt(int x, int y, int w, int h, const TDibImg& src, int sx, int sy) {
    if (!src.HasPixels() || w <= 0 || h <= 0) return;
    // Clip the destination to the target and the source to its image, keeping the two aligned.
    int64_t dx0 = x, dy0 = y, sx0 = sx, sy0 = sy, cw = w, ch = h;
    const auto clipStart = [](int64_t& a, int64_t& b, int64_t& len) {
        const int64_t cut = std::max<int64_t>({0, -a, -b});
        a += cut;
        b += cut;
        len -= cut;
    };
    clipStart(dx0, sx0, cw);
    clipStart(dy0, sy0, ch);
    cw = std::min({cw, int64_t(Width()) - dx0, int64_t(src.Width()) - sx0});
    ch = std::min({ch, int64_t(Height()) - dy0, int64_t(src.Height()) - sy0});
    if (cw <= 0 || ch <= 0) return;
    if (m_painter) {
        m_painter->drawImage(QPoint(int(dx0), int(dy0)), CopyOut(src, int(sx0), int(sy0), int(cw), int(ch)));
        return;
    }
    if (!m_dib->HasPixels()) return;
    const size_t bytes = size_t(cw) * 3;
    // Within one image, copy rows in the order that reads each source row before it is overwritten.
    const bool upwards = &src == m_dib && dy0 > sy0;
    for (int64_t i = 0; i < ch; ++i) {
        const int64_t r = upwards ? ch - 1 - i : i;
        std::memmove(m_dib->TopRow(int32_t(dy0 + r)) + dx0 * 3, src.TopRow(int32_t(sy0 + r)) + sx0 * 3, bytes);
    }
}

void DeviceContext::StretchBlt(int x, int y, int w, int h, const TDibImg& src, int sx, int sy, int sw, int sh) {
    if (!src.HasPixels() || w == 0 || h == 0 || sw == 0 || sh == 0) return;
    // Origin x with extent -w covers x - w + 1 .. x.
    const auto lowEdge = [](int64_t o, int64_t e) { return e > 0 ? o : o + e + 1; };
    StretchJob job;
    job.dx = lowEdge(x, w);
    job.dw = std::abs(int64_t(w));
    job.dy = lowEdge(y, h);
    job.dh = std::abs(int64_t(h));
    job.sx = lowEdge(sx, sw);
    job.sw = std::abs(int64_t(sw));
    job.sy = lowEdge(sy, sh);
    job.sh = std::abs(int64_t(sh));
    job.flipX = (w < 0) != (sw < 0);
    job.flipY = (h < 0) != (sh < 0);
    job.smooth = m_state->stretchMode == StretchMode::Halftone;
    if (!ClipSourceAxis(job.sx, job.sw, src.Width(), job.dx, job.dw, job.flipX) ||
        !ClipSourceAxis(job.sy, job.sh, src.Height(), job.dy, job.dh, job.flipY))
        return;
    const Span cx = ClipSpan(job.dx, job.dw, Width()), cy = ClipSpan(job.dy, job.dh, Height());
    if (cx.Empty() || cy.Empty()) return;
    if (m_painter) {
        QImage part(int(cx.hi - cx.lo), int(cy.hi - cy.lo), QImage::Format_BGR888);
        const RowsView view{part.bits(), ptrdiff_t(part.bytesPerLine()), part.width(), part.height()};
        job.dx -= cx.lo;
        job.dy -= cy.lo;
        Resample(ViewOf(src), job, view, Span{0, part.width()}, Span{0, part.height()});
        m_painter->drawImage(QPoint(int(cx.lo), int(cy.lo)), part);
        return;
    }
    if (!m_dib->HasPixels()) return;
    if (&src == m_dib) {
        TDibImg copy;
        if (!copy.CopyFrom(&src)) return;
        Resample(ViewOf(copy), job, ViewOf(*m_dib), cx, cy);
        return;
    }
    Resample(ViewOf(src), job, ViewOf(*m_dib), cx, cy);
}

void DeviceContext::Rectangle(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (right == left || bottom == top) return;
    const TDibPen pen = m_state->pen.value_or(TDibPen{});
    const int pw = std::max(1, pen.width);
    const auto fill = [this](int x, int y, int w, int h) {
        if (w > 0 && h > 0) PatBlt(x, y, w, h);
    };
    fill(left + 1, top + 1, right - left - 2, bottom - top - 2);
    // The pen is centred on the outline that runs through the outermost pixels of the rectangle.
    const std::optional<COLORREF> brush = m_state->brush;
    m_state->brush = pen.color;
    const int l = left - pw / 2, t = top - pw / 2, r = right - 1 - pw / 2, b = bottom - 1 - pw / 2;
    fill(l, t, r - l + pw, pw);
    fill(l, b, r - l + pw, pw);
    fill(l, t + pw, pw, b - t - pw);
    fill(r, t + pw, pw, b - t - pw);
    m_state->brush = brush;
}

QFont DeviceContext::CurrentFont() const { return MakeQFont(m_state->font.value_or(StockFont())); }

QSize DeviceContext::TextExtent(const QString& text) const {
    const QFontMetrics fm(CurrentFont());
    return QSize(fm.horizontalAdvance(text), fm.height());
}

void DeviceContext::TextOut(int x, int y, const QString& text) {
    const QFont font = CurrentFont();
    const QFontMetrics fm(font);
    const QRect cell(x, y, fm.horizontalAdvance(text), fm.height());
    const bool opaque = m_state->bkMode == BkMode::Opaque;
    const auto paint = [&](QPainter& p, QPoint shift) {
        if (opaque) p.fillRect(cell.translated(shift), ToQColor(m_state->bkColor));
        p.setFont(font);
        p.setPen(ToQColor(m_state->textColor));
        p.drawText(QPoint(x, y + fm.ascent()) + shift, text);
    };
    if (m_painter) {
        m_painter->save();
        paint(*m_painter, QPoint());
        m_painter->restore();
        return;
    }
    if (!m_dib->HasPixels()) return;
    // Glyphs may reach beyond the cell (italics, accents); paint a top-down copy of the area they can
    // touch and put it back, so the rows stay bottom-up.
    const QRect ink = fm.boundingRect(text).translated(x, y + fm.ascent()).adjusted(-2, -2, 2, 2);
    const QRect area = (opaque ? cell.united(ink) : ink).intersected(QRect(0, 0, Width(), Height()));
    if (area.isEmpty()) return;
    QImage part = CopyOut(*m_dib, area.x(), area.y(), area.width(), area.height());
    {
        QPainter p(&part);
        paint(p, -area.topLeft());
    }
    CopyIn(*m_dib, area.x(), area.y(), part);
}

}  // namespace OrbImgUt
