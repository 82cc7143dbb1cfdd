#pragma once
// Mouldings described as a cross-section of bands (bead, cove, ogee, ...) with ornaments that repeat
// along them, and the materials they are made of. Frames and border strips are built from these.
#include <vector>

#include "tools/lib/art_materials.h"

namespace art {

enum class Shape { Flat, Ramp, Bead, Ovolo, Cove, Ogee };
enum class Orn { None, Beads, BeadReel, Rope, Leaves, EggDart, Reeds, Dentils, Linen };

// One band of a moulding, outer edge to inner; heights are pixels at a moulding 256 pixels wide.
struct Segment {
    float width;
    Shape shape;
    float h0, h1;
    int material;
    Orn orn = Orn::None;
    int count = 0;  // ornaments per period, or reeds across the band
};

enum class MatKind { Gilt, Wood, Paint, Lacquer, Linen, Metal, Shadow, Marble, Granite, Plaster };
struct Material {
    MatKind kind;
    Rgb colour;
    WoodStyle wood = {};
    float wear = 0;  // gilt: clay showing; paint: wood showing on the high edges; wood: gloss
    MarbleStyle marble = {};
};

struct Profile {
    std::vector<Segment> segments;
    std::vector<Material> materials;
};

struct Px {
    float height = 0;
    Rgb albedo;
    Finish finish;
};

// The moulding at (u along, d across in pixels of a moulding `width` pixels wide); the ornaments and
// materials repeat every `period` pixels along it.
Px EvalProfile(const Profile& desc, const Noise& n, float u, float d, float width, int period);

Material GiltM(float wear = 0.5f);
Material SilverM(float wear = 0.4f);
Material ShadowM();
Material WoodM(WoodStyle w, float gloss);

}  // namespace art
