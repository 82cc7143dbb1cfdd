/*
 * Builds seeded gradient noise from a shuffled 256-entry permutation. At blends the dot products
 * of four corner gradients with a quintic fade, and wraps the lattice indices by the requested
 * periods so the result tiles. Fbm and Turbulence sum octaves of At, signed or absolute, doubling
 * the periods along with the frequency. Hash01 is a separate integer hash with no state.
 */
#include "tools/lib/art_noise.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace art {
namespace {

// A non-positive period returns the index unchanged, but Grad still masks it to 0..255, so the
// lattice repeats every 256 cells anyway. For i = -1 and period 4, -1 % 4 is -1, giving 3.
int Wrap(int i, int period) {
    if (period <= 0)
        return i;
    const int m = i % period;
    return m < 0 ? m + period : m;
}

float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

// A given seed yields the same table with a given standard library, but std::shuffle's exact steps
// differ between libraries.
Noise::Noise(uint32_t seed) {
    std::iota(m_perm.begin(), m_perm.end(), 0);
    std::mt19937 engine(seed);
    std::shuffle(m_perm.begin(), m_perm.end(), engine);
}

float Noise::Grad(int ix, int iy, float dx, float dy) const {
    const int h = m_perm[(m_perm[ix & 255] + iy) & 255];
    // Eight directions at equal angles keep the noise free of axis streaks.
    static const float kDirs[8][2] = {{1, 0},          {0.7071f, 0.7071f}, {0, 1},  {-0.7071f, 0.7071f},
                                      {-1, 0},         {-0.7071f, -0.7071f}, {0, -1}, {0.7071f, -0.7071f}};
    return kDirs[h & 7][0] * dx + kDirs[h & 7][1] * dy;
}

float Noise::At(float x, float y, int periodX, int periodY) const {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float dx = x - fx, dy = y - fy;
    const int x0 = Wrap(ix, periodX), x1 = Wrap(ix + 1, periodX);
    const int y0 = Wrap(iy, periodY), y1 = Wrap(iy + 1, periodY);
    const float u = Fade(dx), v = Fade(dy);
    const float a = Grad(x0, y0, dx, dy), b = Grad(x1, y0, dx - 1, dy);
    const float c = Grad(x0, y1, dx, dy - 1), d = Grad(x1, y1, dx - 1, dy - 1);
    const float top = a + (b - a) * u, bottom = c + (d - c) * u;
    return (top + (bottom - top) * v) * 1.4142f;
}

// The periods double with the coordinates, so every octave tiles over the same span: period 4 at
// octave 0 becomes 8 at octave 1. With three octaves and gain 0.5, norm is 1.75. octaves must be
// at least 1, or norm stays 0.
float Noise::Fbm(float x, float y, int octaves, int periodX, int periodY, float gain) const {
    float sum = 0, weight = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * At(x, y, periodX, periodY);
        norm += weight;
        weight *= gain;
        x *= 2;
        y *= 2;
        periodX *= 2;
        periodY *= 2;
    }
    return sum / norm;
}

float Noise::Turbulence(float x, float y, int octaves, int periodX, int periodY) const {
    float sum = 0, weight = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * std::fabs(At(x, y, periodX, periodY));
        norm += weight;
        weight *= 0.5f;
        x *= 2;
        y *= 2;
        periodX *= 2;
        periodY *= 2;
    }
    return sum / norm;
}

float Hash01(int a, int b, int c) {
    uint32_t h = uint32_t(a) * 0x8da6b343u ^ uint32_t(b) * 0xd8163841u ^ uint32_t(c) * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The low 24 bits divided by 2^24 give a value in [0, 1) that never reaches 1, in steps a
    // float holds exactly.
    return float(h & 0xffffff) / float(0x1000000);
}

}  // namespace art
