/*
 * Provides the colour helpers and the Surface relief. Surface stores a height, an albedo and a
 * Finish per pixel, and maps out-of-range coordinates by wrapping or clamping per axis. Shade
 * lights the relief once. It takes a normal from central height differences, applies Lambert
 * diffuse with a cast shadow found by marching towards the light, and darkens hollows below a
 * blurred copy of the heights. It adds a half-vector highlight and, for metals, a reflected
 * bright-room term.
 */
#include "tools/lib/art_surface.h"

#include <algorithm>
#include <cmath>

namespace art {

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
// Each byte becomes 0..1: 0xff8000 gives (1, 0.502, 0).
Rgb Hex(unsigned rgb) {
    return {float((rgb >> 16) & 255) / 255.f, float((rgb >> 8) & 255) / 255.f, float(rgb & 255) / 255.f};
}
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float SmoothStep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

Surface::Surface(int width, int height, bool wrapX, bool wrapY)
    : m_w(width), m_h(height), m_wrapX(wrapX), m_wrapY(wrapY), m_height(size_t(width) * height, 0.0f),
      m_albedo(size_t(width) * height, Rgb{0.5f, 0.5f, 0.5f}), m_finish(size_t(width) * height) {}

int Surface::Index(int x, int y) const {
    // A wrapping axis folds negatives back, so x = -1 with width 64 becomes 63. A non-wrapping
    // axis repeats its edge pixel instead.
    x = m_wrapX ? (x % m_w + m_w) % m_w : std::clamp(x, 0, m_w - 1);
    y = m_wrapY ? (y % m_h + m_h) % m_h : std::clamp(y, 0, m_h - 1);
    return y * m_w + x;
}

std::vector<float> Surface::BlurredHeight(int radius) const {
    // Two passes of a box blur in each direction approximate a soft Gaussian.
    std::vector<float> a = m_height, b(a.size());
    // The divisor is fixed because Index always returns some pixel, wrapped or clamped, so every
    // tap contributes.
    const float n = float(2 * radius + 1);
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k)
                    s += a[Index(x + k, y)];
                b[size_t(y) * m_w + x] = s / n;
            }
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k)
                    s += b[Index(x, y + k)];
                a[size_t(y) * m_w + x] = s / n;
            }
    }
    return a;
}

QImage Surface::Shade(const Light& light) const {
    QImage out(m_w, m_h, QImage::Format_RGB32);
    const float ll = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    const float lx = light.x / ll, ly = light.y / ll, lz = light.z / ll;
    // Half vector between the light and a viewer straight in front.
    float hx = lx, hy = ly, hz = lz + 1;
    const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= hl, hy /= hl, hz /= hl;
    const std::vector<float> soft =
        BlurredHeight(light.cavityRadius > 0 ? light.cavityRadius : std::max(2, std::min(m_w, m_h) / 80));
    const float flat = std::sqrt(lx * lx + ly * ly);
    // Stepping by minus these values and subtracting from x and y moves the samples towards the
    // light. rise is the ray's height gained per pixel travelled: the default light gives about
    // 0.759 / 0.651 ≈ 1.17.
    const float stepX = flat > 0 ? -lx / flat : 0, stepY = flat > 0 ? -ly / flat : 0;
    const float rise = flat > 0 ? lz / flat : 0;
    for (int y = 0; y < m_h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < m_w; ++x) {
            const float gx = (HeightAt(x + 1, y) - HeightAt(x - 1, y)) * 0.5f;
            const float gy = (HeightAt(x, y + 1) - HeightAt(x, y - 1)) * 0.5f;
            const float nl = std::sqrt(gx * gx + gy * gy + 1);
            // Heights are in pixels, so the unnormalised normal is (-gx, -gy, 1).
            const float nx = -gx / nl, ny = -gy / nl, nz = 1 / nl;
            float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
            // Shadow: walk towards the light and see how far the relief rises above the ray.
            if (flat > 0 && light.shadow > 0) {
                const float h0 = HeightAt(x, y);
                float blocked = 0;
                for (int k = 1; k <= 48; ++k) {
                    const float above = HeightAt(x - int(std::lround(stepX * float(k))), y - int(std::lround(stepY * float(k)))) -
                                        (h0 + rise * float(k));
                    blocked = std::max(blocked, above);
                }
                // Relief rising 2 pixels or more above the ray applies the full shadow factor.
                // With the default light, 48 steps test up to about 56 pixels of rise.
                diffuse *= 1 - light.shadow * SmoothStep(0.0f, 2.0f, blocked);
            }
            const float nh = std::max(0.0f, nx * hx + ny * hy + nz * hz);
            const Finish& f = m_finish[size_t(y) * m_w + x];
            const Rgb& a = m_albedo[size_t(y) * m_w + x];
            const float hollow = std::max(0.0f, soft[size_t(y) * m_w + x] - HeightAt(x, y));
            // With cavity 0.9, a pixel 5 pixels below its blurred surroundings gets 1 / (1 + 0.54)
            // ≈ 0.65.
            const float occlusion = 1.0f / (1.0f + light.cavity * hollow * 0.12f);
            const float lit = (light.ambient * (1 - 0.4f * f.metal) + light.diffuse * diffuse * (1 - 0.35f * f.metal)) *
                              occlusion;
            // Metals mirror a bright room on the light's side: faces turned that way catch more of it.
            const float toward = Clamp01(0.35f + 1.2f * (nx * lx + ny * ly) / std::max(0.2f, std::sqrt(lx * lx + ly * ly)));
            const float sky = f.metal * 0.75f * std::pow(toward, 1.5f) * occlusion;
            const float highlight = f.specular * std::pow(nh, f.shine) * occlusion;
            const Rgb tint = Mix(Rgb{1, 1, 1}, Scale(a, 1.6f), f.metal);
            const float r = a.r * (lit + sky) + highlight * tint.r;
            const float g = a.g * (lit + sky) + highlight * tint.g;
            const float b = a.b * (lit + sky) + highlight * tint.b;
            row[x] = qRgb(int(Clamp01(r) * 255 + 0.5f), int(Clamp01(g) * 255 + 0.5f), int(Clamp01(b) * 255 + 0.5f));
        }
    }
    return out;
}

}  // namespace art
