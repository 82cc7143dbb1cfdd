#pragma once
// The vertex data of a generated gallery: three surface batches, two border batches (in the
// Tower the second is the staircase), the doors and the door border strips. Plain data, built
// from the model; the engines upload it.
#include <array>
#include <cstdint>
#include <vector>

class TGallery;
namespace platform {
class RandomSource;
}

struct GalVertex {
    float x = 0, y = 0, z = 0;
    uint32_t argb = 0xFFFFFFFF;
    float u = 0, v = 0;
};

// A batch is drawn as runs of equal length: kind 1 every run is a quad (a fan of two
// triangles), kind 0 every run is one triangle strip.
struct GalBatch {
    std::vector<GalVertex> vertices;
    int runs = 0;
    int kind = 1;

    bool Empty() const { return vertices.empty(); }
    // Triangles as 16-bit indices, three per triangle.
    std::vector<uint16_t> TriangleIndices() const;
};

// What the meshes need to know of the textures the engine made for them.
struct GalMeshLooks {
    // Per surface batch (ceiling, walls, floor): textured, else drawn in its colour.
    std::array<bool, 3> textured{};
    std::array<uint32_t, 3> colour{};  // ARGB
    bool doorsTextured = false;
    bool bordersTextured = false;
    uint32_t borderColour = 0xFF000000;  // ARGB, for untextured borders
    float borderV = 1;                   // the border texture's v extent
};

struct GalMeshes {
    std::array<GalBatch, 3> surfaces;  // ceiling, walls, floor
    GalBatch bordersA, bordersB;       // drawn only with Show Borders (B is the Tower's staircase)
    GalBatch doors;                    // two quads: the entrance and the exit
    GalBatch doorBorders;              // left, right and top strip of each door
};

// The album's colour (COLORREF 0x00BBGGRR) as an opaque ARGB colour.
uint32_t OpaqueArgb(uint32_t colorRef);

// Builds the meshes of the gallery's current plan; the staircase draws its texture offsets from
// rng. The geometry is in the gallery's own axes.
GalMeshes BuildGalleryMeshes(const TGallery& g, bool borders, const GalMeshLooks& looks,
                             platform::RandomSource& rng);
