#pragma once
// Colour of natural and applied materials at a point. Coordinates are in pixels; "along" follows the
// grain or the brush. A period (in pixels, 0 for none) makes the pattern repeat without a seam.
#include "tools/lib/art_noise.h"
#include "tools/lib/art_surface.h"

namespace art {

// Noise coordinate for features of about `size` pixels, with whole cells in `period`.
struct Lattice {
    float perPixel;
    int cells;
};
Lattice MakeLattice(float size, int period);

struct WoodStyle {
    Rgb light, dark;
    float ringWidth = 14;  // pixels between growth rings across the grain
    float figure = 1.0f;   // how far the rings wander
    float pores = 0.25f;   // dark open pores (oak, walnut) versus closed grain (maple)
};
Rgb Wood(const Noise& n, const WoodStyle& s, float along, float across, int alongPeriod, float seed);

struct MarbleStyle {
    Rgb base, vein, cloud;
    float scale = 160;
};
Rgb Marble(const Noise& n, const MarbleStyle& s, float x, float y, int periodX, int periodY);

// Speckled stone: a base with dark, light and coloured crystals.
Rgb Granite(const Noise& n, Rgb base, Rgb dark, Rgb light, Rgb tint, float x, float y, int periodX, int periodY);

// A painted or plastered surface: the colour with low-frequency mottling and fine brush streaks.
Rgb Paint(const Noise& n, Rgb colour, float along, float across, int alongPeriod, float mottle, float seed);

// Leaf metal over red clay: `wear` 0..1 shows the clay where the leaf has rubbed off.
Rgb Gilt(const Noise& n, Rgb leaf, float along, float across, int alongPeriod, float wear);
Finish GiltFinish();
Finish WoodFinish(float gloss);

}  // namespace art
