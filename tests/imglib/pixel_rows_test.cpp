// The row conversion from 24-bit BGR into 32-bit BGRX, against a pixel-by-pixel reading of the
// layouts, at widths around the four-pixel steps (the leftover pixels take another path), and
// never writing past the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imglib/pixel_rows.h"

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr int kWidths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 1921};

uint8_t Byte(int x, int channel) { return uint8_t(x * 37 + channel * 101 + 11); }

TEST(PixelRows, BgrToBgrxKeepsTheColoursAndMakesThemOpaque) {
    for (const int n : kWidths) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> in(size_t(n) * 3), out(size_t(n) * 4 + 4, kGuard);
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c) in[size_t(x) * 3 + size_t(c)] = Byte(x, c);
        OrbImgUt::BgrToBgrxRow(in.data(), out.data(), n);
        int wrong = 0;
        for (int x = 0; x < n; ++x) {
            for (int c = 0; c < 3; ++c) wrong += out[size_t(x) * 4 + size_t(c)] != Byte(x, c);
            wrong += out[size_t(x) * 4 + 3] != 0xFF;
        }
        EXPECT_EQ(wrong, 0);
        for (size_t i = size_t(n) * 4; i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << "past the row at " << i;
    }
}

}  // namespace
