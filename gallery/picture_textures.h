#pragma once
// The textures of a hung picture as either engine gives them: the photo's, shared with an
// earlier hung picture of the same photograph turned the same way (an album may name one file in
// several slots, and a gallery with more places than the album has photos hangs some twice), and
// its frame image's two pieces, shared by every picture in that frame. A texture that another
// picture holds is never written again: a changed picture takes a new one.
#include <array>
#include <cstdint>
#include <memory>
#include <tuple>

#include "core/TAppCore.h"
#include "gallery/TGallery.h"
#include "imglib/TDibImg.h"

// The corner and side piece of each frame image, made on first use and freed with the last
// picture that holds them.
template <class Tex>
class FramePieceTextures {
public:
    // Gives corner and side the pieces of frame image n (1..13), the core's kept ones (which the
    // show has decoded on a worker before it builds a gallery). A frame image that cannot be had
    // gives textures without an image.
    template <class Make>
    void Give(TAppCore& core, uint8_t n, Make make, std::shared_ptr<Tex>& corner, std::shared_ptr<Tex>& side) {
        const size_t i = size_t(n - 1);
        std::shared_ptr<Tex> c = m_corner[i].lock(), s = m_side[i].lock();
        const int quality = core.GalOpts.Quality();
        if (!c || !s || c->Quality() != quality || s->Quality() != quality) {
            c = make();
            s = make();
            if (!core.FrameCorners[i] || !core.FrameSides[i]) core.LoadFrameImage(n, false);
            if (core.FrameCorners[i] && core.FrameSides[i] && c->SetImage(core.FrameCorners[i].get(), 'f') &&
                s->SetImage(core.FrameSides[i].get(), 'f')) {
                m_corner[i] = c;
                m_side[i] = s;
            }
        }
        corner = std::move(c);
        side = std::move(s);
    }

private:
    static constexpr size_t kImages = std::tuple_size_v<decltype(TAppCore::FrameCorners)>;
    std::array<std::weak_ptr<Tex>, kImages> m_corner, m_side;
};

// Gives the picture its frame pieces and its photo texture of `side` (shared with twin when
// that one's fits), uploaded from the photo's ready pixels or else fitted from the decoded photo;
// make() answers a new, empty texture. An upload that fails drops the photo texture and answers
// false, unless hangUntextured keeps the picture without its photo.
template <class Pict, class Tex, class Make>
bool GivePictureTextures(TAppCore& core, Pict& p, const Pict* twin, HangingPhoto photo, int side,
                         FramePieceTextures<Tex>& frames, Make make, bool hangUntextured) {
    const int quality = core.GalOpts.Quality();
    auto fits = [&](const std::shared_ptr<Tex>& t) { return t && t->Fit().side == side && t->Quality() == quality; };
    if (p.photoTex && (!fits(p.photoTex) || (p.Changed && p.photoTex.use_count() > 1))) p.photoTex.reset();
    const uint8_t n = p.FrameImage;
    if (n >= 1 && n <= core.FrameCorners.size()) frames.Give(core, n, make, p.cornerTex, p.sideTex);
    if (twin && fits(twin->photoTex) && (!p.photoTex || p.Changed)) {
        p.photoTex = twin->photoTex;
    } else if (!p.photoTex || p.Changed) {
        // Without a decode of its own the picture has only its twin's texture to show.
        if (!photo.img && !photo.pixels) {
            p.photoTex.reset();
            return false;
        }
        if (!p.photoTex) p.photoTex = make();
        const bool uploaded =
            photo.pixels ? p.photoTex->SetPhotoPixels(*photo.pixels) : p.photoTex->SetPhoto(photo.img, side);
        if (!uploaded && !hangUntextured) {
            p.photoTex.reset();
            return false;
        }
    }
    p.PhotoU = p.photoTex->UExtent();
    p.PhotoV = p.photoTex->VExtent();
    return true;
}
