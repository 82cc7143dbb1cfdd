/*
 * Builds the vertex batches of one hung picture: the photo, its frame's four corners and four
 * bars, a stand for free-standing pictures, and a caption quad below it. PlanEnds turns a
 * placement into floor-plan end points for the photo and the frame's outer edge; BuildPicture and
 * BuildCaption raise those points into quads through Quad. The other helpers size a photo from its
 * aspect, cap texture sides and fit captions. MirrorHeights negates every y for axes whose heights
 * run the other way.
 */
#include "gallery/gallery_pictures.h"

#include <algorithm>
#include <cmath>

namespace gallery {

namespace {

struct Xz {
    float x = 0, z = 0;
};

struct Uv {
    float u = 0, v = 0;
};

constexpr float kCaptionHeight = 0.14f;
constexpr float kCaptionMaxWidth = 2.0f;
constexpr float kStandPlate = 0.25f;

// A quad between two points of the floor plan and two heights; uv in the order (p, lo), (q, lo),
// (q, hi), (p, hi).
void Quad(GalBatch& b, Xz p, Xz q, float lo, float hi, uint32_t argb, const std::array<Uv, 4>& uv) {
    const GalVertex v[4] = {{p.x, lo, p.z, argb, uv[0].u, uv[0].v},
                            {q.x, lo, q.z, argb, uv[1].u, uv[1].v},
                            {q.x, hi, q.z, argb, uv[2].u, uv[2].v},
                            {p.x, hi, p.z, argb, uv[3].u, uv[3].v}};
    b.vertices.insert(b.vertices.end(), std::begin(v), std::end(v));
    // Each call adds one run of four vertices and sets kind 1, so a batch filled only through Quad
    // is drawn as quads.
    b.runs += 1;
    b.kind = 1;
}

Xz OnCircle(float angle, float r) { return {std::sin(angle) * r, std::cos(angle) * r}; }

float SafeAsin(float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)); }

// The photo's ends A, B and the frame's outer ends A', B' in the floor plan.
struct Ends {
    Xz a, b, fa, fb;
};

// fw is the frame width and g the photo's offset out from the wall. On 'r' the sign s flips, so A
// and B swap ends compared with 'l'.
Ends PlanEnds(const GalPlacement& p, float fw, bool framed, float g) {
    const float hw = p.width / 2;
    Ends e;
    switch (p.side) {
    case 'l':
    case 'r': {
        const float s = p.side == 'l' ? 1.0f : -1.0f;
        e.a = {p.x + s * g, p.z - s * hw};
        e.b = {p.x + s * g, p.z + s * hw};
        e.fa = {p.x, p.z - s * (hw + fw)};
        e.fb = {p.x, p.z + s * (hw + fw)};
        break;
    }
    case 'c': {
        const float r = p.x;
        // The chord of photo plus frame gives the half angle; for example r 5, width 2, fw 0.5
        // gives asin(0.3), about 0.305 rad. r 0 is guarded against division, and the asin is
        // clamped when the chord is wider than the diameter.
        const float h = r == 0 ? 0 : SafeAsin((p.width + 2 * fw) / (2 * r));
        e.fa = OnCircle(p.angle - h, r);
        e.fb = OnCircle(p.angle + h, r);
        e.a = e.fa;
        e.b = e.fb;
        if (framed) {
            // A framed photo lies on a chord d from the centre, g inside the frame's chord, so its
            // ends sit at radius r2 and half angle k.
            const float d = r * std::cos(h) - g;
            const float k = d == 0 ? 0 : std::atan(hw / d);
            const float r2 = std::sqrt(hw * hw + d * d);
            e.a = OnCircle(p.angle - k, r2);
            e.b = OnCircle(p.angle + k, r2);
        }
        break;
    }
    case 's': {
        const float sa = std::sin(p.angle), ca = std::cos(p.angle), f = float(p.facing);
        e.fa = {p.x - sa * (hw + fw) * f, p.z + ca * (hw + fw) * f};
        e.fb = {p.x + sa * (hw + fw) * f, p.z - ca * (hw + fw) * f};
        e.a = e.fa;
        e.b = e.fb;
        if (framed) {
            // The photo moves 2g back along the normal (ca, sa)·f, which is perpendicular to the
            // bar direction (-sa, ca)·f.
            const Xz c{p.x - 2 * g * ca * f, p.z - 2 * g * sa * f};
            e.a = {c.x - sa * hw * f, c.z + ca * hw * f};
            e.b = {c.x + sa * hw * f, c.z - ca * hw * f};
        }
        break;
    }
    default: {
        // The front and back walls: s orders the ends, and the photo sits g off the wall towards
        // the room.
        const float s = p.side == 'f' ? -1.0f : 1.0f;
        const float z = p.z + (p.side == 'f' ? g : -g);
        e.a = {p.x - s * hw, z};
        e.b = {p.x + s * hw, z};
        e.fa = {e.a.x - s * fw, p.z};
        e.fb = {e.b.x + s * fw, p.z};
        break;
    }
    }
    return e;
}

}  // namespace

// The longer side becomes 2. A landscape photo is raised by half the height it lacks, so it stays
// centred: 400×300 gives 2×1.5 with y += 0.25. On a zero or negative size, p is left untouched.
bool SizeFromAspect(GalPlacement& p, int w, int h) {
    if (w <= 0 || h <= 0) return false;
    if (w < h) {
        p.width = 2.0f * float(w) / float(h);
        p.height = 2.0f;
    } else {
        p.width = 2.0f;
        p.height = 2.0f * float(h) / float(w);
        p.y += (2.0f - p.height) / 2;
    }
    return true;
}

// Gives the smallest power of two that reaches the longer side, never above texSize. With texSize
// 1024, 600×400 gives 1024; an empty size gives 1.
int CappedPhotoSide(int texSize, int w, int h) {
    const int longer = std::max({w, h, 1});
    int cap = 1;
    while (cap < longer && cap < texSize) cap *= 2;
    return std::min(texSize, cap);
}

uint8_t VaryByPhotoFrame(int page, int slot, int frameBase) {
    // For non-negative inputs this is 1..13; page 2, slot 1, frameBase 0 gives 6.
    return uint8_t((slot * 3 + frameBase + page) % 13 + 1);
}

int BarRepeats(float length, float frameScale) {
    if (frameScale <= 0) return 0;
    // Rounds to the nearest whole count; length 2 and scale 0.25 give 4.
    return int(std::floor(length / (2 * frameScale) + 0.5f));
}

PictureGeometry BuildPicture(const GalPlacement& p, const PictureLook& look) {
    const bool roundOrStanding = p.side == 'c' || p.side == 's';
    // Only round and standing placements use fw to place an unframed photo's ends, so there it
    // drops to 0. Wall pictures keep the frame width.
    const float fw = roundOrStanding && !look.showFrames ? 0 : look.frameScale;
    // A frame scale under 0.01 counts as no frame.
    const bool framed = look.showFrames && look.frameScale >= 0.01f;
    const Ends e = PlanEnds(p, fw, framed, look.gap);
    const float yb = p.y, yt = p.y + p.height;

    PictureGeometry g;
    // The order bottom A, bottom B, top A, top B is what picking reads as two triangles.
    g.photoCorners = {Vec3{e.a.x, yb, e.a.z}, Vec3{e.b.x, yb, e.b.z}, Vec3{e.a.x, yt, e.a.z}, Vec3{e.b.x, yt, e.b.z}};
    // Only uExt × vExt of the texture holds the photo; v runs from vExt at the bottom to 0 at the
    // top.
    Quad(g.photo, e.a, e.b, yb, yt, 0xFFFFFFFF, {Uv{0, look.vExt}, Uv{look.uExt, look.vExt}, Uv{look.uExt, 0}, Uv{0, 0}});
    if (!framed) return g;

    // Textured frames are drawn white so the texture's own colours show.
    const uint32_t colour = look.framesTextured ? 0xFFFFFFFF : look.frameArgb;
    const float top = yt + fw, bottom = yb - fw;
    // The corner piece's (0, 0) at the frame's outer corner, (1, 1) at the photo's, turned a
    // quarter further clockwise at each corner going round.
    Quad(g.corners, e.fa, e.a, yt, top, colour, {Uv{0, 1}, Uv{1, 1}, Uv{1, 0}, Uv{0, 0}});
    Quad(g.corners, e.b, e.fb, yt, top, colour, {Uv{1, 1}, Uv{1, 0}, Uv{0, 0}, Uv{0, 1}});
    Quad(g.corners, e.b, e.fb, bottom, yb, colour, {Uv{1, 0}, Uv{0, 0}, Uv{0, 1}, Uv{1, 1}});
    Quad(g.corners, e.fa, e.a, bottom, yb, colour, {Uv{0, 0}, Uv{0, 1}, Uv{1, 1}, Uv{1, 0}});

    // Along a bar u counts side pieces clockwise round the frame; across it v runs from the outer
    // edge to the photo.
    const float across = look.framesTextured ? 0.5f : 0;
    // These are the repeat counts of the side piece along the horizontal bars (nw) and the
    // vertical bars (nh).
    const float nw = float(BarRepeats(p.width, fw)), nh = float(BarRepeats(p.height, fw));
    Quad(g.bars, e.a, e.b, yt, top, colour, {Uv{0, across}, Uv{nw, across}, Uv{nw, 0}, Uv{0, 0}});
    Quad(g.bars, e.b, e.fb, yb, yt, colour, {Uv{nh, across}, Uv{nh, 0}, Uv{0, 0}, Uv{0, across}});
    Quad(g.bars, e.a, e.b, bottom, yb, colour, {Uv{nw, 0}, Uv{0, 0}, Uv{0, across}, Uv{nw, across}});
    Quad(g.bars, e.fa, e.a, yb, yt, colour, {Uv{0, 0}, Uv{0, across}, Uv{nh, across}, Uv{nh, 0}});

    // Two legs under the frame's outer strips reach from the floor to the frame's bottom, and a
    // plate kStandPlate high runs under the photo. The stand always uses the plain frame colour
    // with zero uv.
    if (p.side == 's') {
        const std::array<Uv, 4> none{};
        Quad(g.stand, e.fa, e.a, look.floorY, bottom, look.frameArgb, none);
        Quad(g.stand, e.b, e.fb, look.floorY, bottom, look.frameArgb, none);
        Quad(g.stand, e.a, e.b, bottom - kStandPlate, bottom, look.frameArgb, none);
    }
    return g;
}

TexFit CaptionFit(int w, int h, int side) {
    TexFit f;
    f.side = side;
    f.usedW = f.usedH = side;
    if (w <= 0 || h <= 0) return Trimmed(f);
    // The longer side fills the texture side and the shorter scales, rounded: side 256 and 300×100
    // give usedH 85. Both stay at least 1.
    if (w > h) f.usedH = int(float(h) / float(w) * float(side) + 0.5f);
    else f.usedW = int(float(w) / float(h) * float(side) + 0.5f);
    f.usedW = std::max(1, f.usedW);
    f.usedH = std::max(1, f.usedH);
    return Trimmed(f);
}

CaptionSize CaptionQuadSize(float fill) {
    CaptionSize s{0.5f, kCaptionHeight};
    if (fill <= 0) return s;
    // The width keeps the caption's aspect, since fill is its height over width. A fill of 0.05
    // asks for 2.8, which is capped to 2 with height 0.1.
    s.width = kCaptionHeight / fill;
    if (s.width > kCaptionMaxWidth) {
        s.width = kCaptionMaxWidth;
        s.height = kCaptionMaxWidth * fill;
    }
    return s;
}

GalBatch BuildCaption(const GalPlacement& p, const std::array<Vec3, 4>& photo, int style, float radius, float gap,
                      float frameScale, const TexFit& fit) {
    const CaptionSize size = CaptionQuadSize(fit.side > 0 ? float(fit.usedH) / float(fit.side) : 0);
    const float uExt = fit.uExt(), vExt = fit.vExt();
    const float q = size.width / 2;
    Xz a, b;
    if (style == TGallery::kBillboards) {
        const float sa = std::sin(p.angle), ca = std::cos(p.angle), f = float(p.facing);
        // Three gaps out, one more than the photo, so the caption stands in front of it.
        const Xz c{p.x - 3 * gap * ca * f, p.z - 3 * gap * sa * f};
        a = {c.x - sa * q * f, c.z + ca * q * f};
        b = {c.x + sa * q * f, c.z - ca * q * f};
    } else if (style == TGallery::kRotunda || style == TGallery::kTower) {
        const float k = radius == 0 ? 0 : SafeAsin(q / radius);
        // The caption is pulled 0.04 inside the wall's radius.
        a = OnCircle(p.angle - k, radius - 0.04f);
        b = OnCircle(p.angle + k, radius - 0.04f);
    } else if (p.side == 'l' || p.side == 'r') {
        const float s = p.side == 'l' ? 1.0f : -1.0f;
        // The caption is centred under the photo's midpoint and sits a further gap out from the
        // photo's plane.
        const float m = (photo[0].z + photo[1].z) / 2, x = photo[0].x + s * gap;
        a = {x, m - s * q};
        b = {x, m + s * q};
    } else {
        const float s = p.side == 'f' ? -1.0f : 1.0f;
        const float m = (photo[0].x + photo[1].x) / 2, z = photo[0].z + (p.side == 'f' ? gap : -gap);
        a = {m - s * q, z};
        b = {m + s * q, z};
    }
    // The caption hangs 0.02 below the frame's bottom edge.
    const float top = p.y - frameScale - 0.02f;
    GalBatch out;
    Quad(out, a, b, top - size.height, top, 0xFFFFFFFF, {Uv{0, vExt}, Uv{uExt, vExt}, Uv{uExt, 0}, Uv{0, 0}});
    return out;
}

void MirrorHeights(GalBatch& b) {
    for (GalVertex& v : b.vertices) v.y = -v.y;
}

}  // namespace gallery
