#pragma once
// The geometry of one hung picture: its size from the photo's aspect, the photo quad, the frame
// (four corner squares, four bars, and for a free-standing picture its stand) and the caption
// quad. Plain arithmetic in the Direct3D axes (y up); the OpenGL renderer mirrors the heights.
#include <array>
#include <cstdint>

#include "gallery/TGallery.h"
#include "gallery/TGalTex.h"
#include "gallery/gallery_meshes.h"

namespace gallery {

// Sets the placement's width and height from a photo of w x h (the longer side 2 units) and
// raises a landscape photo to the middle of the 2-unit band above y. False for an empty side.
bool SizeFromAspect(GalPlacement& p, int w, int h);

// The side of a photo texture for the options' texture size on a frame of w x h: no larger than
// the smallest power of two that reaches the frame's longer side.
int CappedPhotoSide(int texSize, int w, int h);

// The frame image a Vary By Photo frame uses for the slot.
uint8_t VaryByPhotoFrame(int page, int slot, int frameBase);

// How many times the side piece repeats along a bar of the length.
int BarRepeats(float length, float frameScale);

struct PictureLook {
    float gap = 0.01f;         // the photo's distance in front of its wall or frame
    float frameScale = 0;      // the core's FrameScale
    bool showFrames = false;   // the album's Show Picture Frames
    bool framesTextured = false;
    uint32_t frameArgb = 0xFF000000;  // the frame colour, opaque
    float uExt = 1, vExt = 1;         // of the photo texture
    float floorY = -1.5f;
};

struct PictureGeometry {
    GalBatch photo;     // one quad
    GalBatch corners;   // four quads in the corner piece, or empty without frames
    GalBatch bars;      // four quads in the side piece
    GalBatch stand;     // three untextured quads, side "s" only
    // bottom A, bottom B, top A, top B; A carries the left edge as the viewer sees it.
    std::array<Vec3, 4> photoCorners{};
};

PictureGeometry BuildPicture(const GalPlacement& p, const PictureLook& look);

// Where a caption bitmap of w x h lands in a square of side, keeping its aspect; the texture
// holds only that part (Trimmed).
TexFit CaptionFit(int w, int h, int side);

struct CaptionSize {
    float width = 0, height = 0;
};
// The quad of a caption whose fit (CaptionFit) fills `fill` of its square's height.
CaptionSize CaptionQuadSize(float fill);

// The caption quad below the photo of the placement (its y the photo's bottom, the corners'
// x and z its ends), sized and mapped by the caption's fit; radius is the gallery's MaxZ for
// the round rooms.
GalBatch BuildCaption(const GalPlacement& p, const std::array<Vec3, 4>& photoCorners, int style, float radius,
                      float gap, float frameScale, const TexFit& fit);

// Mirrors every height (the OpenGL axes).
void MirrorHeights(GalBatch& b);

}  // namespace gallery
