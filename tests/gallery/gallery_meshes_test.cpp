// The meshes of every style: batch sizes, colours and the staircase, built without OpenGL.
#include <map>

#include "gallery/gallery_meshes.h"
#include "gallery/mesh_textures.h"
#include "tests/gallery/gallery_fixture.h"
#include "tools/lib/loads_here.h"

namespace {

using GalleryMeshes = GalleryFixture;

struct BatchSize {
    size_t vertices;
    int runs;
};

struct MeshCase {
    int style;
    BatchSize ceiling, walls, floor, bordersA, bordersB;
};

void ExpectSize(const GalBatch& b, BatchSize want, const char* name) {
    EXPECT_EQ(b.vertices.size(), want.vertices) << name;
    EXPECT_EQ(b.runs, want.runs) << name;
    if (b.runs > 0) {
        EXPECT_EQ(b.vertices.size() % size_t(b.runs), 0u) << name;
        EXPECT_FALSE(b.TriangleIndices().empty()) << name;
    }
}

struct NoTexture {
    float VExtent() const { return 1; }
};

}  // namespace

// The meshes take a surface's picture only as the album holds it, decoded before the gallery is
// built: one not decoded, or that did not decode, shows its colour, and nothing is decoded for it
// here.
TEST_F(GalleryMeshes, ASurfaceTakesItsPictureOnlyOnceDecoded) {
    SavePhotos({"weave.png"});
    SaveUnreadable("broken.png");
    enum class Held { Nothing, Decoded, Failed, Colour };
    struct Case {
        const char* name;
        const char* file;
        Held held;
    };
    const Case cases[] = {
        {"not decoded", "weave.png", Held::Nothing},
        {"decoded", "weave.png", Held::Decoded},
        {"did not decode", "broken.png", Held::Failed},
        {"set to its colour", "weave.png", Held::Colour},
    };
    const auto walls = TAlbumOpts::kWalls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAlbum(ThreePages());
        album->SurfPatterns[walls] = (albumDir + c.file).toUtf8();
        album->Opts.SetSurfPattern(walls, c.held != Held::Colour);
        album->Opts.SetSurfUseAlbum(walls, false);
        album->Opts.SetSurfColor(walls, 0x00123456);
        if (c.held == Held::Decoded) ASSERT_TRUE(LoadSurfImg(*album, walls));
        if (c.held == Held::Failed) ASSERT_FALSE(LoadSurfImg(*album, walls));
        const bool wantedBefore = album->PatternWanted(walls);
        ASSERT_EQ(wantedBefore, c.held == Held::Nothing);

        std::vector<std::pair<const OrbImgUt::TDibImg*, char>> made;
        auto make = [&made](const OrbImgUt::TDibImg* bitmap, char kind) {
            made.emplace_back(bitmap, kind);
            return std::make_unique<NoTexture>();
        };
        std::array<std::unique_ptr<NoTexture>, 3> surfaces;
        std::array<std::unique_ptr<NoTexture>, 2> doors;
        std::unique_ptr<NoTexture> border;
        GalMeshLooks looks;
        ASSERT_TRUE(MakeMeshTextures(*album, *core, 0, make, surfaces, doors, border, looks));

        const bool textured = c.held == Held::Decoded;
        EXPECT_EQ(looks.textured[walls], textured);
        EXPECT_EQ(surfaces[walls] != nullptr, textured);
        EXPECT_EQ(looks.colour[walls], OpaqueArgb(0x00123456));
        using Made = decltype(made);
        const Made expected = textured ? Made{{album->SurfImgs[walls].get(), 's'}} : Made{};
        EXPECT_EQ(made, expected);
        EXPECT_EQ(album->PatternWanted(walls), wantedBefore) << "the meshes decoded the picture";
        EXPECT_EQ(album->SurfImgs[walls] != nullptr, textured);
    }
}

TEST_F(GalleryMeshes, VertexAndRunCountsPerStyle) {
    // 12 photographs: labyrinth walls 11; the Tower 13 wall bands and 74 steps; S + 1 = 49.
    const MeshCase cases[] = {
        {1, {4, 1}, {16, 4}, {4, 1}, {32, 8}, {0, 0}},
        {2, {4, 1}, {16, 4}, {4, 1}, {32, 8}, {0, 0}},
        {3, {24 * 49, 1}, {2 * 49, 1}, {12 * 49, 1}, {4 * 49, 2}, {0, 0}},
        {4, {4, 1}, {44, 11}, {4, 1}, {88, 22}, {0, 0}},
        {5, {600, 12}, {8, 2}, {100, 2}, {200, 4}, {32, 8}},
        {6, {8 * 49, 1}, {2 * 49 * 13, 13}, {8 * 49, 1}, {4 * 49, 2}, {16 * 74, 4 * 74}},
    };
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style);
        auto g = Started(c.style, 12);
        platform::ScriptedRandom rng({0});
        const GalMeshes m = BuildGalleryMeshes(*g, true, GalMeshLooks{}, rng);
        ExpectSize(m.surfaces[0], c.ceiling, "ceiling");
        ExpectSize(m.surfaces[1], c.walls, "walls");
        ExpectSize(m.surfaces[2], c.floor, "floor");
        ExpectSize(m.bordersA, c.bordersA, "borders A");
        ExpectSize(m.bordersB, c.bordersB, "borders B");
        ExpectSize(m.doors, {8, 2}, "doors");
        ExpectSize(m.doorBorders, {24, 6}, "door borders");
    }
}

TEST_F(GalleryMeshes, ColoursWallHeightsAndTheStaircase) {
    auto g = Started(6, 12);
    GalMeshLooks looks;
    looks.colour = {OpaqueArgb(0x373737), OpaqueArgb(0x788AA7), OpaqueArgb(0x212C42)};
    looks.borderColour = OpaqueArgb(0x554433);
    platform::ScriptedRandom rng({37, 2});
    const GalMeshes m = BuildGalleryMeshes(*g, true, looks, rng);
    EXPECT_EQ(m.surfaces[1].vertices[0].argb, 0xFFA78A78u);
    EXPECT_EQ(m.surfaces[2].vertices[0].argb, 0xFF422C21u);
    // Walls stop short of ceiling and floor by the border strips.
    float top = -1e9f, bottom = 1e9f;
    for (const GalVertex& v : m.surfaces[1].vertices) top = std::max(top, v.y), bottom = std::min(bottom, v.y);
    EXPECT_NEAR(top, g->CeilY - 0.08f, 1e-4f);
    EXPECT_NEAR(bottom, g->FloorY + 0.12f, 1e-4f);
    // Each step: two darker upright halves, then two lighter tread halves; u from the draws.
    const auto& stairs = m.bordersB.vertices;
    EXPECT_EQ(stairs[0].argb, 0xFF161D25u);  // 0x334455 x 0.44
    EXPECT_EQ(stairs[8].argb, 0xFF273441u);  // x 0.77
    EXPECT_FLOAT_EQ(stairs[0].u, 0.37f);
    EXPECT_FLOAT_EQ(stairs[5].u, 6.37f);
    EXPECT_NEAR(stairs[3].y, g->FloorY, 1e-5f);
    EXPECT_NEAR(stairs[0].y, g->FloorY + g->StepRise, 1e-5f);
    // Black doors without door images.
    EXPECT_EQ(m.doors.vertices[0].argb, 0xFF000000u);

    // The OpenGL axes mirror every height: the ceiling batch lies at FloorY, the floor at CeilY.
    auto gl = Started(6, 12, gallery::Axes::OpenGL);
    const GalMeshes mg = BuildGalleryMeshes(*gl, true, looks, rng);
    EXPECT_NEAR(mg.surfaces[0].vertices[0].y, gl->FloorY, 1e-4f);
    EXPECT_NEAR(mg.surfaces[2].vertices[0].y, gl->CeilY, 1e-4f);
}

// The Tower's wall bands continue one another's texture: v grows downwards, the same where two
// bands meet, from 0 at the top to half the repeat at the bottom, in both engines.
TEST_F(GalleryMeshes, TowerWallTextureRunsOnAcrossBands) {
    GalMeshLooks looks;
    platform::ScriptedRandom rng({0});
    for (gallery::Axes axes : {gallery::Axes::Direct3D, gallery::Axes::OpenGL}) {
        SCOPED_TRACE(axes == gallery::Axes::Direct3D ? "Direct3D" : "OpenGL");
        auto g = Started(6, 12, axes);
        const GalMeshes m = BuildGalleryMeshes(*g, false, looks, rng);
        // v at each height of the walls; the OpenGL batch lies upside down, so height is |y|
        // measured from the top of the walls.
        const float sign = axes == gallery::Axes::Direct3D ? 1.0f : -1.0f;
        std::map<int, float> vAt;
        float topY = -1e9f;
        for (const GalVertex& v : m.surfaces[1].vertices) topY = std::max(topY, sign * v.y);
        for (const GalVertex& v : m.surfaces[1].vertices) {
            const int depth = int(std::lround((topY - sign * v.y) * 1000));
            const auto [at, fresh] = vAt.emplace(depth, v.v);
            if (!fresh) ASSERT_NEAR(at->second, v.v, 1e-4f) << "two v at depth " << depth / 1000.0f;
        }
        ASSERT_EQ(vAt.size(), size_t(g->WallBands + 1));
        float last = -1;
        for (const auto& [depth, v] : vAt) {
            EXPECT_GT(v, last) << "at depth " << depth / 1000.0f;
            last = v;
        }
        EXPECT_NEAR(vAt.begin()->second, 0, 1e-5f);
        EXPECT_NEAR(last, g->RepY * 0.5f, 1e-3f);
    }
}
