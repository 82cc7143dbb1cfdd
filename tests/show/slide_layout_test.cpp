// The background tiling and the page layout, as pure functions over sizes.
#include <gtest/gtest.h>

#include "show/slide_compose.h"
#include "tests/imglib/dib_test_util.h"

using OrbImgUt::TDibImg;
using OrbImgUt::TRect;

namespace {

struct TileCase {
    const char* name;
    int extent, tile;
    std::vector<TTilePiece> pieces;
};

class CenteredTilesTest : public ::testing::TestWithParam<TileCase> {};

TEST_P(CenteredTilesTest, Pieces) {
    const TileCase& c = GetParam();
    EXPECT_EQ(CenteredTiles(c.extent, c.tile), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, CenteredTilesTest,
    ::testing::Values(
        TileCase{"w1000_over_300", 1000, 300, {{0, 250, 50}, {50, 0, 300}, {350, 0, 300}, {650, 0, 300}, {950, 0, 50}}},
        TileCase{"exact_multiple_has_no_first_piece", 600, 300, {{0, 0, 300}, {300, 0, 300}}},
        TileCase{"odd_rest", 8, 3, {{0, 2, 1}, {1, 0, 3}, {4, 0, 3}, {7, 0, 1}}},
        TileCase{"tile_as_wide_is_one_column", 300, 300, {{0, 0, 300}}},
        TileCase{"wider_tile_is_centred", 100, 300, {{0, 100, 100}}},
        TileCase{"no_tile", 100, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A pattern whose every pixel tells its own position, so each screen pixel shows which tile pixel
// reached it.
TEST(FillBackground, PatternTilesCentred) {
    TDibImg pattern, screen;
    dibtest::Paint(pattern, 30, 20, [](int x, int y) { return dibtest::Bgr{uint8_t(x), uint8_t(y), 77}; });
    dibtest::Paint(screen, 100, 50, [](int, int) { return dibtest::Bgr{1, 2, 3}; });
    FillBackground(screen, &pattern, 0x00FFFFFF);
    // 100 over 30: a first column of 5 pixels from x 25; 50 over 20: a first row of 5 from y 15.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            const int sx = (x + 25) % 30, sy = (y + 15) % 20;
            ASSERT_EQ(dibtest::Px(screen, x, y), (dibtest::Bgr{uint8_t(sx), uint8_t(sy), 77})) << x << "," << y;
        }
}

TEST(FillBackground, ColourWithoutPattern) {
    TDibImg screen, empty;
    dibtest::Paint(screen, 8, 6, [](int, int) { return dibtest::Bgr{1, 2, 3}; });
    empty.CreateDib(0, 0, 0, 0);  // fails: a pattern without pixels counts as none
    for (const TDibImg* pattern : {static_cast<const TDibImg*>(nullptr), static_cast<const TDibImg*>(&empty)}) {
        FillBackground(screen, pattern, OrbImgUt::Rgb(10, 20, 30));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(dibtest::Px(screen, x, y), (dibtest::Bgr{30, 20, 10}));
    }
}

// Sizes of slots (w x h) given as {slot, w, h}.
struct SlotSize {
    int slot, w, h;
};

TLayoutInput Input(char layout, std::initializer_list<SlotSize> sizes) {
    TLayoutInput in;
    in.layout = layout;
    for (const SlotSize& s : sizes) {
        in.w[size_t(s.slot)] = s.w;
        in.h[size_t(s.slot)] = s.h;
    }
    return in;
}

struct LayoutCase {
    const char* name;
    TLayoutInput in;
    int W, H, K0, pad;
    int K;                                  // on return
    std::vector<std::pair<int, TRect>> rects;  // every other slot stays (0, 0, 0, 0)
};

class LayoutPageTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutPageTest, Rects) {
    const LayoutCase& c = GetParam();
    std::array<TRect, 9> rects{};
    int K = c.K0;
    LayoutPage(c.in, c.W, c.H, K, 4, c.pad, rects);
    EXPECT_EQ(K, c.K);
    std::array<TRect, 9> want{};
    for (const auto& [slot, r] : c.rects) want[size_t(slot)] = r;
    for (int s = 0; s < 9; ++s) {
        const TRect& g = rects[size_t(s)];
        const TRect& w = want[size_t(s)];
        EXPECT_EQ(g, w) << "slot " << s << ": got (" << g.left << "," << g.top << "," << g.right << "," << g.bottom
                        << ") want (" << w.left << "," << w.top << "," << w.right << "," << w.bottom << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LayoutPageTest,
    ::testing::Values(
        // One photo, packed: one cell over the whole screen.
        LayoutCase{"M_single_photo", Input('M', {{0, 800, 600}}), 1000, 600, 0, 4, 1, {{0, {0, 0, 1000, 600}}}},
        // On the grid slot 4 keeps its place: the lower right cell of a 2 x 2 grid.
        LayoutCase{"G_slot4_alone", Input('G', {{4, 800, 600}}), 1000, 600, 0, 4, 2, {{4, {500, 300, 1000, 600}}}},
        // Packed, the same slot takes the whole screen.
        LayoutCase{"M_slot4_alone", Input('M', {{4, 800, 600}}), 1000, 600, 0, 4, 1, {{4, {0, 0, 1000, 600}}}},
        // Two columns beside a reserved title column; the wider column takes the narrow one's slack.
        LayoutCase{"M_two_columns_after_title",
                   Input('M', {{0, 400, 300}, {1, 400, 300}, {3, 300, 400}}), 1000, 600, 1, 4, 3,
                   {{0, {333, 0, 695, 300}}, {1, {333, 300, 695, 600}}, {3, {695, 0, 999, 600}}}},
        // Rows: slots 0, 3, 6 side by side in the first row, slot 1 alone in the second; the tall
        // second row takes what the first does not need.
        LayoutCase{"R_rows",
                   Input('R', {{0, 400, 300}, {3, 400, 300}, {6, 400, 300}, {1, 400, 300}}), 1000, 600, 0, 4, 3,
                   {{0, {0, 0, 333, 273}}, {3, {333, 0, 666, 273}}, {6, {666, 0, 999, 273}}, {1, {0, 273, 1000, 600}}}},
        // A marker slot (audio or video without a photo) is laid out at 100 x 100.
        LayoutCase{"G_marker_and_photo", Input('G', {{0, 100, 100}, {1, 400, 300}}), 900, 600, 0, 4, 1,
                   {{0, {0, 0, 900, 300}}, {1, {0, 300, 900, 600}}}},
        LayoutCase{"empty_page_keeps_K", Input('M', {}), 1000, 600, 1, 4, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tiny screens and huge caption pads give no negative or empty cells, whatever the layout.
TEST(LayoutPage, SmallScreensNeverGiveNegativeCells) {
    for (char layout : {'M', 'G', 'R'})
        for (int side : {1, 2, 5, 17})
            for (int pad : {4, 400}) {
                TLayoutInput in;
                in.layout = layout;
                for (int s = 0; s < 9; ++s) {
                    in.w[size_t(s)] = 4000 + 100 * s;
                    in.h[size_t(s)] = 3000 - 100 * s;
                }
                std::array<TRect, 9> rects{};
                int K = 1;
                LayoutPage(in, side, side, K, 4, pad, rects);
                for (int s = 0; s < 9; ++s) {
                    const TRect& r = rects[size_t(s)];
                    EXPECT_GE(r.Width(), 0) << layout << side << " " << pad << " slot " << s;
                    EXPECT_GE(r.Height(), 0) << layout << side << " " << pad << " slot " << s;
                    EXPECT_GE(r.left, 0);
                    EXPECT_GE(r.top, 0);
                }
            }
}

}  // namespace
