// The core's resource images, background patterns and the gallery's texture caches.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "core/TAppCore.h"
#include "core/resource_textures.h"
#include "core/pattern_decodes.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/dib_draw.h"
#include "imglib/worker_pool.h"
#include "platform/random_source.h"

using OrbImgUt::TDibImg;

namespace {

constexpr int kDefaultDoorSide = 512;

// Makes the image w x h unless it already is; false when it cannot be made.
bool EnsureSize(std::unique_ptr<TDibImg>& img, int w, int h) {
    if (!img)
        img = std::make_unique<TDibImg>();
    if (img->HasPixels() && img->Width() == w && img->Height() == h)
        return true;
    return img->CreateDib(w, h, 0, 0);
}

// The number's 0-based index in 1..count, or a random one when the number is outside it.
int PickIndex(platform::RandomSource& rng, uint8_t number, int count) {
    return number >= 1 && number <= count ? number - 1 : rng.Random(count);
}

// The shared part of the door and border loaders: fill cache slot i from the kept pictures and,
// with makeCurrent, make it the current one. True when it became current just now.
template <size_t N>
bool LoadCached(TAppCore& core, std::array<std::shared_ptr<const TDibImg>, N>& cache, int& pick,
                const TDibImg*& current, ResourceTextures::Key (*key)(int), uint8_t number, bool makeCurrent) {
    const int i = PickIndex(core.Rng(), number, int(N));
    if (makeCurrent && pick == i && current)
        return false;
    if (!cache[size_t(i)])
        cache[size_t(i)] = core.Textures().Get(key(i + 1)).whole;
    if (!cache[size_t(i)] || !makeCurrent)
        return false;
    pick = i;
    current = cache[size_t(i)].get();
    return true;
}

// Door pixel := the overlay pixel blended in by its alpha: above 250 it covers, below 5 it leaves the
// door, in between it is mixed (the mix truncated).
void BlendPixel(uint8_t* door, const uint8_t* overlay, uint8_t alpha) {
    if (alpha > 250) {
        door[0] = overlay[0];
        door[1] = overlay[1];
        door[2] = overlay[2];
        return;
    }
    if (alpha < 5)
        return;
    const float a = float(alpha) / 255.0f;
    for (int k = 0; k < 3; ++k)
        door[k] = uint8_t(float(door[k]) * (1.0f - a) + float(overlay[k]) * a);
}

// The tile: the whole picture stretched into the square, the aspect not kept.
bool MakeTile(const TDibImg& picture, std::unique_ptr<TDibImg>& slot) {
    auto square = std::make_unique<TDibImg>();
    if (!square->CreateDib(TAppCore::kTileSide, TAppCore::kTileSide, 0, 0)) return false;
    OrbImgUt::DeviceContext dc(*square);
    if (dc.GetStretchMode() != OrbImgUt::StretchMode::Halftone) dc.SetStretchMode(OrbImgUt::StretchMode::Halftone);
    dc.StretchBlt(0, 0, TAppCore::kTileSide, TAppCore::kTileSide, picture, 0, 0, picture.Width(), picture.Height());
    // A stopped job leaves rows of the square undone: half a tile must not pass for the pattern.
    if (OrbImgUt::JobStopped()) return false;
    slot = std::move(square);
    return true;
}

}  // namespace

ResourceTextures& TAppCore::Textures() {
    if (!m_textures) m_textures = std::make_shared<ResourceTextures>();
    return *m_textures;
}

bool TAppCore::LoadResourceImage(std::unique_ptr<TDibImg>& slot, const QString& name, bool png) {
    slot.reset();
    const ResourceTextures::Picture kept = Textures().Get(ResourceTextures::Named(name, png));
    if (!kept.whole) return false;
    auto img = std::make_unique<TDibImg>();
    if (!img->CopyFrom(kept.whole.get())) return false;
    slot = std::move(img);
    return true;
}

OrbImgUt::PreparedLoad TAppCore::PreparePattern(const QString& path, int side) const {
    OrbImgUt::PreparedLoad load = ImgCtx->PrepareLoad(path, std::max(side, 0), std::max(side, 0));
    load.job.infoOnly = false;
    return load;
}

bool TAppCore::TilesPattern(const QString& path, bool reduce) {
    return reduce && !path.startsWith(QStringLiteral("Brinde"));
}

int TAppCore::SurfacePatternSide() const { return GalOpts.Tiling() == 's' ? GalOpts.HalfTexSize() : 0; }

bool TAppCore::DecodePattern(const OrbImgUt::PreparedLoad& load, bool tile, std::unique_ptr<TDibImg>& slot) try {
    slot.reset();
    pattern_decodes::Picture picture;
    if (!pattern_decodes::Decode(load, load.job.maxW, picture)) return false;
    const TDibImg& source = picture.Get();
    if (tile && (source.Width() > kTileSide || source.Height() > kTileSide)) return MakeTile(source, slot);
    if (picture.own) {
        slot = std::move(picture.own);
    } else {
        slot = std::make_unique<TDibImg>();
        if (!slot->CopyFrom(picture.shared.get())) slot.reset();
    }
    if (slot && pattern_decodes::Reduce(slot, load.job.maxW)) return true;
    slot.reset();
    return false;
} catch (const std::bad_alloc&) {
    // Mostly on a worker thread, where the exception would end the program: as if unreadable.
    slot.reset();
    return false;
}

void TAppCore::LoadBorderImage(uint8_t number, bool makeCurrent) {
    LoadCached(*this, BorderImgs, BorderPick, CurBorder, ResourceTextures::Border, number, makeCurrent);
}

void TAppCore::LoadDoorImage(uint8_t number, bool makeCurrent) {
    if (LoadCached(*this, DoorImgs, DoorPick, CurDoor, ResourceTextures::Door, number, makeCurrent))
        ComposeDoorImage();
}

void TAppCore::LoadFrameImage(uint8_t number, bool makeCurrent) {
    const int i = PickIndex(Rng(), number, ResourceTextures::kFrames);
    auto& corner = FrameCorners[size_t(i)];
    auto& side = FrameSides[size_t(i)];
    if (makeCurrent && FramePick == i && CurFrameCorner && CurFrameSide && corner && side)
        return;
    if (!corner || !side) {
        // Kept as its two pieces; one that is not wider than tall has none.
        const ResourceTextures::Picture kept = Textures().Get(ResourceTextures::Frame(i + 1));
        if (!kept.corner || !kept.side)
            return;
        corner = kept.corner;
        side = kept.side;
    }
    if (makeCurrent) {
        FramePick = i;
        CurFrameCorner = corner.get();
        CurFrameSide = side.get();
    }
}

void TAppCore::ComposeDoorImage() {
    if (!DoorOverlay)
        return;
    const bool haveDoor = CurDoor && CurDoor->HasPixels();
    const int doorW = haveDoor ? CurDoor->Width() : kDefaultDoorSide;
    const int doorH = haveDoor ? CurDoor->Height() : kDefaultDoorSide;
    if (!EnsureSize(DoorImg, doorW, doorH) || !EnsureSize(DoorImgMirror, doorW, doorH))
        return;
    if (haveDoor) {
        OrbImgUt::DeviceContext(*DoorImg).BitBlt(0, 0, doorW, doorH, *CurDoor, 0, 0);
        OrbImgUt::DeviceContext(*DoorImgMirror).BitBlt(0, 0, doorW, doorH, *CurDoor, 0, 0);
    }
    const TDibImg& over = *DoorOverlay;
    const int w = over.Width(), h = over.Height();
    if (h <= 0 || !over.HasPixels())
        return;
    const bool alpha = over.HasAlpha();
    const int x0 = (doorW - w) / 2;
    // An overlay larger than the door is cut to the door: only the part inside it is drawn.
    for (int r = 0; r < std::min(h, doorH); ++r) {
        const uint8_t* src = over.Row(r);
        uint8_t* plain = DoorImg->Row(r);
        uint8_t* mirror = DoorImgMirror->Row(r);
        for (int c = 0; c < w; ++c) {
            const uint8_t a = alpha ? over.Alpha[size_t(r) * size_t(w) + size_t(c)] : 255;
            const int x = x0 + c, xm = x0 + w - 1 - c;
            if (x >= 0 && x < doorW)
                BlendPixel(plain + 3 * x, src + 3 * c, a);
            if (xm >= 0 && xm < doorW)
                BlendPixel(mirror + 3 * xm, src + 3 * c, a);
        }
    }
}
