#pragma once
// The textures of a gallery's meshes as either engine makes them: the three surface patterns
// (after the role shift), the door and its mirrored twin, and the border.
#include <array>
#include <memory>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "gallery/gallery_meshes.h"

// Fills looks and makes the textures with make(bitmap, kind), which answers null when it
// cannot; false when a texture whose bitmap exists cannot be made. The surfaces' pictures are the
// album's as decoded on a worker before the gallery is built: nothing is decoded here, and a
// surface whose picture has not come (or did not decode) shows its colour.
template <class Tex, class Make>
bool MakeMeshTextures(const TAlbum& album, TAppCore& core, int roleShift, Make make,
                      std::array<std::unique_ptr<Tex>, 3>& surfaces, std::array<std::unique_ptr<Tex>, 2>& doors,
                      std::unique_ptr<Tex>& border, GalMeshLooks& looks) {
    const TAlbumOpts& opts = album.Opts;
    for (int i = 0; i < 3; ++i) {
        const int surface = (i + roleShift) % 3;
        looks.colour[size_t(i)] = OpaqueArgb(opts.SurfColor(TAlbumOpts::Surface(surface)));
        if (const OrbImgUt::TDibImg* bitmap = album.Pattern(surface)) {
            surfaces[size_t(i)] = make(bitmap, 's');
            if (!surfaces[size_t(i)]) return false;
            looks.textured[size_t(i)] = true;
        }
    }
    if (core.DoorImg && core.DoorImgMirror) {
        doors[0] = make(core.DoorImg.get(), 't');
        doors[1] = make(core.DoorImgMirror.get(), 't');
        if (!doors[0] || !doors[1]) return false;
        looks.doorsTextured = true;
    }
    looks.borderColour = OpaqueArgb(opts.BordersColor());
    if (opts.ShowBorders() && core.CurBorder) {
        border = make(core.CurBorder, 'b');
        if (!border) return false;
        looks.bordersTextured = true;
        looks.borderV = border->VExtent();
    }
    return true;
}
