#pragma once
// A relief to be lit: per pixel a height, a base colour and how the surface reflects. The textures
// are drawn as reliefs and lit once, so mouldings, panels and grain read as depth in the gallery.
#include <QImage>
#include <vector>

namespace art {

struct Rgb {
    float r = 0, g = 0, b = 0;
};
Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb a, float k);
Rgb Hex(unsigned rgb);  // 0xRRGGBB

// How one pixel reflects light.
struct Finish {
    float specular = 0.1f;  // strength of the highlight
    float shine = 12.0f;    // highlight exponent: higher is glossier
    float metal = 0.0f;     // 1 tints the highlight with the base colour and dims the diffuse part
};

struct Light {
    float x = -0.35f, y = -0.55f, z = 0.76f;  // towards the light, image axes (y down)
    float ambient = 0.38f;
    float diffuse = 0.75f;
    float cavity = 0.9f;      // how much hollows below their surroundings darken
    int cavityRadius = 0;      // pixels; 0 picks one from the picture's size
    float shadow = 0.7f;       // how dark the shadows that reliefs cast are
};

class Surface {
public:
    Surface(int width, int height, bool wrapX, bool wrapY);
    int Width() const { return m_w; }
    int Height() const { return m_h; }

    float& H(int x, int y) { return m_height[Index(x, y)]; }
    Rgb& Albedo(int x, int y) { return m_albedo[Index(x, y)]; }
    Finish& Fin(int x, int y) { return m_finish[Index(x, y)]; }
    float HeightAt(int x, int y) const { return m_height[Index(x, y)]; }

    // Lit picture; heights are in pixels, so a slope of 1 is 45 degrees.
    QImage Shade(const Light& light) const;

private:
    int Index(int x, int y) const;
    std::vector<float> BlurredHeight(int radius) const;
    int m_w, m_h;
    bool m_wrapX, m_wrapY;
    std::vector<float> m_height;
    std::vector<Rgb> m_albedo;
    std::vector<Finish> m_finish;
};

float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);

}  // namespace art
