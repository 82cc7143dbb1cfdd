// The labyrinth plan: how much of it a photograph count uses, where pictures and walls go.
#include <gtest/gtest.h>

#include "gallery/labyrinth_plan.h"

using namespace gallery;

TEST(LabyrinthPlan, ExitRowAndWallCountPerPhotoCount) {
    struct Case {
        int n, exitRow, walls;
    };
    const Case cases[] = {{12, 15, 11}, {14, 17, 12}, {16, 20, 12}, {18, 23, 14}, {20, 25, 14},
                          {22, 28, 16}, {24, 30, 16}, {26, 32, 17}, {28, 34, 18}};
    for (const Case& c : cases) {
        EXPECT_EQ(LabyExitRow(c.n), c.exitRow) << c.n;
        const LabyLayout layout = LabyrinthLayout(c.n, 1, 3);
        EXPECT_EQ(layout.wallCount, c.walls) << c.n;
        const auto pieces = LabyBuiltPieces(c.n, layout.wallCount, 1, 3);
        ASSERT_EQ(int(pieces.size()), c.walls) << c.n;
        EXPECT_EQ(pieces.back().row, c.exitRow) << c.n;
    }
}

TEST(LabyrinthPlan, TwelvePhotographs) {
    const LabyLayout layout = LabyrinthLayout(12, 1, 3);
    // Plan x and z -1 .. 2, cells of 2 x Unit.
    EXPECT_FLOAT_EQ(layout.box.minX, -6);
    EXPECT_FLOAT_EQ(layout.box.maxX, 12);
    EXPECT_FLOAT_EQ(layout.box.minZ, -6);
    EXPECT_FLOAT_EQ(layout.box.maxZ, 12);
    std::vector<int> rows;
    for (const LabyPiece& p : LabyBuiltPieces(12, layout.wallCount, 1, 3)) rows.push_back(p.row);
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 5, 6, 8, 9, 11, 14, 15}));

    // Mirrored: plan z -1 .. 2 becomes -2 .. 1; x stays.
    const LabyLayout mirrored = LabyrinthLayout(12, -1, 3);
    EXPECT_FLOAT_EQ(mirrored.box.minX, -6);
    EXPECT_FLOAT_EQ(mirrored.box.minZ, -12);
    EXPECT_FLOAT_EQ(mirrored.box.maxZ, 6);
    const LabyLayout longest = LabyrinthLayout(28, 1, 3);
    EXPECT_FLOAT_EQ(longest.box.minX, -12);
    EXPECT_FLOAT_EQ(longest.box.maxZ, 12);
}

TEST(LabyrinthPlan, PicturePlacesAndSides) {
    // Row 1 (kind 3, x -1..0 at z 0) holds the first, row 2 (kind 4, x -1..1 at z -1) the next two.
    const auto first = LabyPicturePlace(1, 1, 3, 0.01f);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->side, 'n');
    EXPECT_FLOAT_EQ(first->x, -3);
    EXPECT_FLOAT_EQ(first->z, -0.01f);
    const auto second = LabyPicturePlace(2, 1, 3, 0.01f), third = LabyPicturePlace(3, 1, 3, 0.01f);
    ASSERT_TRUE(second && third);
    EXPECT_EQ(second->side, 'f');
    EXPECT_FLOAT_EQ(second->x, -3);
    EXPECT_FLOAT_EQ(third->x, 3);
    EXPECT_FLOAT_EQ(third->z, -6 + 0.01f);
    // Mirrored, the same piece is seen from the other side.
    EXPECT_EQ(LabyPicturePlace(2, -1, 3, 0.01f)->side, 'n');
    EXPECT_FLOAT_EQ(LabyPicturePlace(2, -1, 3, 0.01f)->z, 6 - 0.01f);
    // Row 9 (along z, z 0..2) runs up: its two photographs are the 8th and 9th.
    EXPECT_FLOAT_EQ(LabyPicturePlace(8, 1, 3, 0.01f)->z, 3);
    EXPECT_FLOAT_EQ(LabyPicturePlace(9, 1, 3, 0.01f)->z, 9);
    EXPECT_EQ(LabyPicturePlace(9, 1, 3, 0.01f)->side, 'r');
    EXPECT_FALSE(LabyPicturePlace(99, 1, 3, 0.01f));
}

TEST(LabyrinthPlan, RaysThroughTheEntranceCell) {
    const LabyStart start = LabyrinthStart(1, 3);
    EXPECT_FLOAT_EQ(start.tx, 3);
    EXPECT_FLOAT_EQ(start.tz, 3);
    EXPECT_FLOAT_EQ(start.heading, 270);
    EXPECT_FLOAT_EQ(LabyrinthStart(-1, 3).tz, -3);

    const auto pieces = LabyBuiltPieces(12, 11, 1, 3);
    // The eye in the entrance cell (-3, -3): points in the cell are seen.
    EXPECT_TRUE(LabyRaysClear(pieces, start.tx, start.tz, false, -2, -3, -4, -3));
    // Behind the wall z = -6 of row 2 both rays cross it.
    EXPECT_FALSE(LabyRaysClear(pieces, start.tx, start.tz, false, -3, -8, -2, -8));
    // The mirror flag takes the stored z negated: the same eye, the same wall.
    EXPECT_FALSE(LabyRaysClear(pieces, start.tx, -start.tz, true, -3, -8, -2, -8));
    EXPECT_TRUE(LabyRaysClear(pieces, start.tx, -start.tz, true, -2, -3, -4, -3));
}
