#pragma once
// Seeded gradient noise for the generated art. Every function can repeat with a period of whole
// lattice cells, so textures that tile (door panels, border strips, frame sides) have no seam.
#include <array>
#include <cstdint>

namespace art {

class Noise {
public:
    explicit Noise(uint32_t seed);

    // Gradient noise in about -1..1 at lattice coordinates (x, y); periods of 0 do not repeat.
    float At(float x, float y, int periodX = 0, int periodY = 0) const;
    // Octaves of At at doubling frequency and halving weight (times gain), normalised to about -1..1.
    float Fbm(float x, float y, int octaves, int periodX = 0, int periodY = 0, float gain = 0.5f) const;
    // Like Fbm but of |At|: billowy, 0..1, for veins and cracks.
    float Turbulence(float x, float y, int octaves, int periodX = 0, int periodY = 0) const;

private:
    float Grad(int ix, int iy, float dx, float dy) const;
    std::array<uint8_t, 256> m_perm;
};

// A repeatable hash of integers to 0..1, for per-board, per-brick and per-tile variation.
float Hash01(int a, int b = 0, int c = 0);

}  // namespace art
