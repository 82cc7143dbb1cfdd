#include "imglib/dib_draw.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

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

// Source positions and fixed-point weights (summing to kOne) of a run of outputs along one axis.
struct AxisTaps {
    std::vector<int32_t> start;  // per output: its first tap
    std::vector<int32_t> count;  // per output: number of taps
    std::vector<int32_t> index;  // per tap: source index
    std::vector<int16_t> weight;
    int32_t lo = INT32_MAX, hi = -1;  // source indices used

    void Add(int32_t i, int32_t w) {
        index.push_back(i);
        weight.push_back(int16_t(w));
        lo = std::min(lo, i);
        hi = std::max(hi, i);
    }
};

// Outputs o0..o1-1 of dn outputs that show the source run s0..s0+sn-1 of an axis limit long. Source
// indices outside the image repeat its edge. Smooth: an area average when shrinking, bilinear when
// growing; otherwise the nearest source pixel.
AxisTaps MakeTaps(int64_t s0, int64_t sn, int32_t limit, int64_t dn, int64_t o0, int64_t o1, bool smooth) {
    AxisTaps t;
    const size_t n = size_t(o1 - o0);
    t.start.reserve(n);
    t.count.reserve(n);
    t.index.reserve(n * 2);
    t.weight.reserve(n * 2);
    const auto at = [&](int64_t i) { return int32_t(std::clamp<int64_t>(s0 + i, 0, limit - 1)); };
    for (int64_t o = o0; o < o1; ++o) {
        const size_t begin = t.weight.size();
        if (!smooth) {
            t.Add(at(std::min(((2 * o + 1) * sn) / (2 * dn), sn - 1)), kOne);
        } else if (sn >= dn) {
            // Output o covers source [o*sn, (o+1)*sn) in units of 1/dn pixel.
            const int64_t a = o * sn, b = a + sn;
            int32_t sum = 0;
            size_t biggest = begin;
            for (int64_t i = a / dn; i <= (b - 1) / dn; ++i) {
                const int64_t cover = std::min(b, (i + 1) * dn) - std::max(a, i * dn);
                const int32_t w = int32_t((cover * kOne + sn / 2) / sn);
                t.Add(at(i), w);
                sum += w;
                if (t.weight.back() > t.weight[biggest]) biggest = t.weight.size() - 1;
            }
            t.weight[biggest] = int16_t(t.weight[biggest] + (kOne - sum));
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
            t.Add(at(i), kOne - w1);
            if (w1 > 0) t.Add(at(i + 1), w1);
        }
        t.start.push_back(int32_t(begin));
        t.count.push_back(int32_t(t.weight.size() - begin));
    }
    return t;
}

// Weighted sum of rows into 16-bit values with kMidBits extra bits.
#if defined(__x86_64__)
[[gnu::target_clones("avx2", "default")]]
#endif
void VerticalPass(const uint8_t* const* rows, const int16_t* w, int count, size_t n, int32_t* acc,
                  uint16_t* out) {
    if (count == 1) {
        const uint8_t* r = rows[0];
        for (size_t i = 0; i < n; ++i) out[i] = uint16_t(r[i] << kMidBits);
        return;
    }
    {
        const uint8_t* r = rows[0];
        const int32_t wk = w[0];
        for (size_t i = 0; i < n; ++i) acc[i] = wk * r[i];
    }
    for (int k = 1; k < count; ++k) {
        const uint8_t* r = rows[k];
        const int32_t wk = w[k];
        for (size_t i = 0; i < n; ++i) acc[i] += wk * r[i];
    }
    for (size_t i = 0; i < n; ++i) out[i] = uint16_t((acc[i] + (1 << (kVertShift - 1))) >> kVertShift);
}

// Weighted sums along the row; out receives one pixel per output, step bytes apart (negative mirrors).
void HorizontalPass(const uint16_t* mid, const AxisTaps& tx, const int32_t* offs, uint8_t* out, ptrdiff_t step) {
    const size_t n = tx.start.size();
    constexpr int32_t half = 1 << (kHorzShift - 1);
    for (size_t j = 0; j < n; ++j, out += step) {
        const int32_t s = tx.start[j], c = tx.count[j];
        const int16_t* w = &tx.weight[size_t(s)];
        const int32_t* off = offs + s;
        int32_t b = half, g = half, r = half;
        for (int32_t k = 0; k < c; ++k) {
            const uint16_t* p = mid + off[k];
            b += w[k] * p[0];
            g += w[k] * p[1];
            r += w[k] * p[2];
        }
        out[0] = uint8_t(b >> kHorzShift);
        out[1] = uint8_t(g >> kHorzShift);
        out[2] = uint8_t(r >> kHorzShift);
    }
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

// Scales the job's source out of src onto the part of its destination inside cx x cy of dst.
void Resample(const RowsView& src, const StretchJob& job, const RowsView& dst, Span cx, Span cy) {
    if (cx.Empty() || cy.Empty()) return;
    // Destination column c shows output c - dx, or dx + dw - 1 - c when mirrored; likewise rows.
    const int64_t ox0 = job.flipX ? job.dx + job.dw - cx.hi : cx.lo - job.dx;
    const int64_t oy0 = job.flipY ? job.dy + job.dh - cy.hi : cy.lo - job.dy;
    const int64_t nx = cx.hi - cx.lo, ny = cy.hi - cy.lo;
    const AxisTaps tx = MakeTaps(job.sx, job.sw, src.w, job.dw, ox0, ox0 + nx, job.smooth);
    const AxisTaps ty = MakeTaps(job.sy, job.sh, src.h, job.dh, oy0, oy0 + ny, job.smooth);

    const size_t n = size_t(tx.hi - tx.lo + 1) * 3;
    std::vector<int32_t> offs(tx.index.size());
    for (size_t k = 0; k < offs.size(); ++k) offs[k] = (tx.index[k] - tx.lo) * 3;
    std::vector<int32_t> acc(n);
    std::vector<uint16_t> mid(n);
    std::vector<const uint8_t*> rows;
    const ptrdiff_t step = job.flipX ? -3 : 3;
    const int64_t firstCol = job.flipX ? cx.hi - 1 : cx.lo;
    for (int64_t j = 0; j < ny; ++j) {
        const int32_t s = ty.start[size_t(j)], c = ty.count[size_t(j)];
        rows.clear();
        for (int32_t k = 0; k < c; ++k) rows.push_back(src.Row(ty.index[size_t(s + k)]) + size_t(tx.lo) * 3);
        VerticalPass(rows.data(), &ty.weight[size_t(s)], c, n, acc.data(), mid.data());
        const int64_t y = job.flipY ? cy.hi - 1 - j : cy.lo + j;
        HorizontalPass(mid.data(), tx, offs.data(), dst.Row(y) + firstCol * 3, step);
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
    // A cell height (ascent + descent): take the largest character height whose cell fits it.
    const int cell = font.height == 0 ? 16 : std::min(font.height, kMaxCellHeight);
    f.setPixelSize(256);
    const QFontMetricsF ref(f);
    const double perPixel = (ref.ascent() + ref.descent()) / 256.0;
    int px = std::max(1, int(cell / perPixel + 0.5));
    for (int tries = 0; tries < 4; ++tries) {
        f.setPixelSize(px);
        const int h = QFontMetrics(f).height();
        if (h > cell && px > 1)
            --px;
        else if (h < cell && [&] {
                     QFont g = f;
                     g.setPixelSize(px + 1);
                     return QFontMetrics(g).height() <= cell;
                 }())
            ++px;
        else
            break;
    }
    f.setPixelSize(px);
    return f;
}

QImage DibToQImage(const TDibImg& img) {
    if (!img.HasPixels()) return QImage();
    return CopyOut(img, 0, 0, img.Width(), img.Height());
}

DeviceContext::DeviceContext(TDibImg& img) : m_dib(&img), m_size(img.Width(), img.Height()), m_state(&img.Dc) {}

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
