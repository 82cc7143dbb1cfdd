// The page layout: up to nine photos in a 3 x 3 scheme (slot = 3 x column + row), as columns
// stacked downwards ("M" packed, "G" on a grid) or as rows side by side ("R"). Sizes are shared
// out in whole pixels; what one cell does not need is handed to the cells that want more.
#include <algorithm>
#include <cmath>

#include "show/slide_compose.h"

using OrbImgUt::TRect;

namespace {

// Single-precision truncation toward zero that never turns a value out of range into garbage.
int TruncF(float v) {
    if (!(v == v)) return 0;
    return int(std::clamp(v, -1.0e9f, 1.0e9f));
}

bool Counted(const TLayoutInput& in, int s) { return in.w[size_t(s)] > 0 && in.h[size_t(s)] > 0; }

// How long a cell that wanted `length` becomes once the slack of the cells that wanted less than
// `unit` is shared out among those that wanted more, in proportion to what they wanted beyond it.
int SharedLength(int length, int unit, int slack, int excess) {
    if (excess == 0 || slack == 0) return unit;
    if (length > unit) return unit + TruncF(float(length - unit) / float(excess) * float(slack));
    if (length == unit) return unit;
    return length;
}

// Slack and excess of a set of wanted lengths against a unit, and what each is over it.
struct Balance {
    int slack = 0, excess = 0;
    std::array<int, 3> over{};
    void Add(int i, int wanted, int unit) {
        if (wanted < unit) {
            slack += unit - wanted;
        } else {
            excess += wanted - unit;
            over[size_t(i)] = wanted - unit;
        }
    }
};

// The length that column or row i finally gets, from what it wanted and the balance of all.
int GroupLength(int wanted, int unit, int over, const Balance& b) {
    if (over != 0 && b.excess != 0) return b.slack != 0 ? unit + TruncF(float(over) / float(b.excess) * float(b.slack)) : unit;
    if (b.slack == 0 || b.excess == 0) return unit;
    return wanted;
}

// When the excess is smaller than the slack, the difference is shared among the groups below the unit.
void ShareOut(std::array<int, 3>& lengths, const std::array<int, 3>& present, int unit, int divisor, Balance& b) {
    if (!(b.excess > 0 && b.excess < b.slack) || divisor <= 0) return;
    const int share = (b.slack - b.excess) / divisor;
    for (size_t i = 0; i < 3; ++i) {
        if (present[i] == 0 || lengths[i] >= unit) continue;
        lengths[i] += share;
        b.slack -= share;
    }
}

// A length scaled to a new size of its cross dimension, as a photo of (along x across) keeps
// its aspect when `across` becomes `cell`; at least 1 so a placed photo never has no size.
int Scaled(int cell, int across, int along) {
    if (cell >= across) return along;
    return std::max(1, TruncF(float(cell) / float(across) * float(along)));
}

void LayoutColumns(const TLayoutInput& in, int W, int H, int K0, int U, int N, const std::array<int, 3>& c,
                   int gap, int pad, std::array<TRect, 9>& rects) {
    const bool grid = in.layout == 'G';
    const int unitW = TruncF(float(W) / float(U));
    std::array<int, 3> colW{};
    Balance cols;
    for (int g = 0; g < 3; ++g) {
        if (c[size_t(g)] == 0) continue;
        int sumH = 0, maxW = 0;
        for (int p = 0; p < 3; ++p) {
            sumH += in.h[size_t(3 * g + p)];
            maxW = std::max(maxW, in.w[size_t(3 * g + p)]);
        }
        const int avail = std::max(0, H - c[size_t(g)] * pad);
        if (avail < sumH) maxW = TruncF(float(avail) / float(sumH) * float(maxW) + 0.5f);
        colW[size_t(g)] = maxW + gap;
        cols.Add(g, colW[size_t(g)], unitW);
    }
    ShareOut(colW, c, unitW, U, cols);

    int x = K0 * unitW;
    for (int g = 0; g < 3; ++g) {
        const int count = c[size_t(g)];
        if (count == 0) continue;
        int rowUnit = 0;
        if (grid) {
            colW[size_t(g)] = unitW;
            x = (K0 + g) * unitW;
            rowUnit = H / N;
        } else {
            colW[size_t(g)] = GroupLength(colW[size_t(g)], unitW, cols.over[size_t(g)], cols);
            rowUnit = H / count;
        }
        const int width = colW[size_t(g)];
        std::array<int, 3> ph{};
        std::array<int, 3> placed{};
        Balance rows;
        for (int p = 0; p < 3; ++p) {
            const int s = 3 * g + p;
            if (!Counted(in, s)) continue;
            rects[size_t(s)].left = x;
            rects[size_t(s)].right = x + width;
            ph[size_t(p)] = Scaled(width, in.w[size_t(s)], in.h[size_t(s)]);
            placed[size_t(p)] = 1;
            rows.Add(p, ph[size_t(p)], rowUnit);
        }
        ShareOut(ph, placed, rowUnit, count, rows);
        int y = 0;
        for (int p = 0; p < 3; ++p) {
            if (ph[size_t(p)] == 0) continue;
            TRect& r = rects[size_t(3 * g + p)];
            if (grid) {
                r.top = p * rowUnit;
                r.bottom = (p + 1) * rowUnit;
            } else {
                r.top = y;
                y += SharedLength(ph[size_t(p)], rowUnit, rows.slack, rows.excess);
                r.bottom = y;
            }
        }
        x += width;
    }
}

void LayoutRows(const TLayoutInput& in, int W, int H, int K0, int U, int G, const std::array<int, 3>& r,
                int gap, int pad, std::array<TRect, 9>& rects) {
    const int unitH = TruncF(float(H) / float(G));
    const int reservedX = K0 >= 1 ? W / U : 0;
    std::array<int, 3> rowH{};
    Balance rows;
    for (int i = 0; i < 3; ++i) {
        if (r[size_t(i)] == 0) continue;
        int sumW = 0, maxH = 0;
        for (int k = 0; k < 3; ++k) {
            sumW += in.w[size_t(i + 3 * k)];
            maxH = std::max(maxH, in.h[size_t(i + 3 * k)]);
        }
        const int avail = std::max(0, W - r[size_t(i)] * gap - reservedX);
        if (avail < sumW) maxH = TruncF(float(avail) / float(sumW) * float(maxH) + 0.5f);
        rowH[size_t(i)] = maxH + pad;
        rows.Add(i, rowH[size_t(i)], unitH);
    }
    ShareOut(rowH, r, unitH, G, rows);

    int y = 0;
    for (int i = 0; i < 3; ++i) {
        const int count = r[size_t(i)];
        if (count == 0) continue;
        const int height = GroupLength(rowH[size_t(i)], unitH, rows.over[size_t(i)], rows);
        const int cellW = (W - reservedX) / count;
        std::array<int, 3> pw{};
        std::array<int, 3> placed{};
        Balance cells;
        for (int k = 0; k < 3; ++k) {
            const int s = i + 3 * k;
            if (!Counted(in, s)) continue;
            rects[size_t(s)].top = y;
            rects[size_t(s)].bottom = y + height;
            pw[size_t(k)] = Scaled(height, in.h[size_t(s)], in.w[size_t(s)]);
            placed[size_t(k)] = 1;
            cells.Add(k, pw[size_t(k)], cellW);
        }
        ShareOut(pw, placed, cellW, count, cells);
        int x = reservedX;
        for (int k = 0; k < 3; ++k) {
            if (pw[size_t(k)] == 0) continue;
            TRect& rect = rects[size_t(i + 3 * k)];
            rect.left = x;
            x += SharedLength(pw[size_t(k)], cellW, cells.slack, cells.excess);
            rect.right = x;
        }
        y += height;
    }
}

}  // namespace

void LayoutPage(const TLayoutInput& in, int W, int H, int& K, int gap, int pad, std::array<TRect, 9>& rects) {
    if (W <= 0 || H <= 0) return;
    std::array<int, 3> c{}, r{};
    std::array<int, 3> lastRow{};  // per column: highest counted position + 1
    for (int s = 0; s < 9; ++s) {
        if (!Counted(in, s)) continue;
        ++c[size_t(s / 3)];
        ++r[size_t(s % 3)];
        lastRow[size_t(s / 3)] = std::max(lastRow[size_t(s / 3)], s % 3 + 1);
    }
    int G = 0, N = 0;
    switch (in.layout) {
    case 'G':
        for (int g = 0; g < 3; ++g)
            if (c[size_t(g)] > 0) G = g + 1;
        N = *std::max_element(lastRow.begin(), lastRow.end());
        break;
    case 'R':
        G = int(std::count_if(r.begin(), r.end(), [](int n) { return n > 0; }));
        N = *std::max_element(r.begin(), r.end());
        break;
    default:  // 'M'
        G = int(std::count_if(c.begin(), c.end(), [](int n) { return n > 0; }));
        N = *std::max_element(c.begin(), c.end());
        break;
    }
    if (G == 0 || N == 0) return;
    const int K0 = K;
    K = K0 + (in.layout == 'R' ? N : G);
    if (in.layout == 'R')
        LayoutRows(in, W, H, K0, K, G, r, gap, pad, rects);
    else
        LayoutColumns(in, W, H, K0, K, N, c, gap, pad, rects);
}
