#pragma once
// Drawing a picture into a box of any target: actual size, fit or fill, with centring, stretching,
// margins and mirroring. TImgCtx::DrawImg forwards here.
#include <cstdint>

#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"

namespace OrbImgUt {

// rect: on entry the box (GDI edges); on return the part the picture covers (left unchanged for stretch,
// a missing picture, a picture without pixels and a box without area). mode: 0 actual size, 1 fit,
// 2 and above fill. centre: centre the picture (actual size, fit) or the cropped part (fill).
// stretch: the whole picture over the whole box, aspect ignored. fillMargins: paint what the picture
// leaves uncovered between the target's origin and the box's right and bottom edges with the target's
// brush. mirror: 0 none, 1 horizontal, 2 vertical, 3 both. Scaled drawing is always halftoned.
void DrawImg(DeviceContext& target, const TDibImg* picture, TRect* rect, bool centre, int16_t mode,
             bool stretch, bool fillMargins, char mirror);

}  // namespace OrbImgUt
