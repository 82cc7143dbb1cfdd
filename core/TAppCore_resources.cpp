// The core's resource images, background patterns and the gallery's texture caches.
#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "core/TAppCore.h"
#include "core/pattern_decodes.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/dib_draw.h"
#include "imglib/worker_pool.h"
#include "platform/random_source.h"

using OrbImgUt::TDibImg;

namespace {

constexpr int kFrameCount = 13;
constexpr int kDefaultDoorSide = 512;
const QString kTextureSearch = QStringLiteral("textures");

// "DOOR" and 3 give "DOOR03".
QString ResourceName(const char* stem, int number) {
    return QString::fromLatin1(stem) + (number < 10 ? QStringLiteral("0") : QString()) + QString::number(number);
}

// A decoded picture as the library's image: 24-bit rows bottom-up, with an alpha plane when the
// picture has transparency. False (image unusable) when the picture is empty or memory runs out.
bool QImageToDib(const QImage& picture, TDibImg& dib) {
    if (picture.isNull())
        return false;
    const int dpiX = picture.dotsPerMeterX() > 0 ? int(std::lround(picture.dotsPerMeterX() * 0.0254)) : 0;
    const int dpiY = picture.dotsPerMeterY() > 0 ? int(std::lround(picture.dotsPerMeterY() * 0.0254)) : 0;
    if (!dib.CreateDib(picture.width(), picture.height(), dpiX, dpiX > 0 ? dpiY : 0))
        return false;
    const bool alpha = picture.hasAlphaChannel();
    if (alpha && !dib.AllocAlpha())
        return false;
    const QImage argb = picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = dib.Width();
    for (int y = 0; y < dib.Height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint8_t* out = dib.TopRow(y);
        uint8_t* a = alpha ? dib.Alpha.data() + size_t(dib.Height() - 1 - y) * size_t(w) : nullptr;
        for (int x = 0; x < w; ++x) {
            out[3 * x] = uint8_t(qBlue(in[x]));
            out[3 * x + 1] = uint8_t(qGreen(in[x]));
            out[3 * x + 2] = uint8_t(qRed(in[x]));
            if (a)
                a[x] = uint8_t(qAlpha(in[x]));
        }
    }
    return true;
}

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

// The shared part of the door and border loaders: fill cache slot i and, with makeCurrent, make it the
// current one. True when it became current just now.
template <size_t N>
bool LoadCached(TAppCore& core, std::array<std::unique_ptr<TDibImg>, N>& cache, int& pick, TDibImg*& current,
                const char* stem, uint8_t number, bool makeCurrent) {
    const int i = PickIndex(core.Rng(), number, int(N));
    if (makeCurrent && pick == i && current)
        return false;
    if (!cache[size_t(i)])
        core.LoadResourceImage(cache[size_t(i)], ResourceName(stem, i + 1), false);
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

bool TAppCore::LoadResourceImage(std::unique_ptr<TDibImg>& slot, const QString& name, bool png) {
    slot.reset();
    // Found through the "textures" search path, which holds the program's resources (tests put a
    // folder of their own in front); decoded from memory, no file is written anywhere.
    if (QDir::searchPaths(kTextureSearch).isEmpty())
        QDir::addSearchPath(kTextureSearch, QStringLiteral(":/textures"));
    QFile resource(kTextureSearch + QLatin1Char(':') + name + (png ? QStringLiteral(".png") : QStringLiteral(".jpg")));
    if (!resource.open(QIODevice::ReadOnly))
        return false;
    const QImage picture = QImage::fromData(resource.readAll(), png ? "PNG" : "JPG");
    auto img = std::make_unique<TDibImg>();
    if (!QImageToDib(picture, *img))
        return false;
    img->SelBrush(0);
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
    LoadCached(*this, BorderImgs, BorderPick, CurBorder, "BORD", number, makeCurrent);
}

void TAppCore::LoadDoorImage(uint8_t number, bool makeCurrent) {
    if (LoadCached(*this, DoorImgs, DoorPick, CurDoor, "DOOR", number, makeCurrent))
        ComposeDoorImage();
}

void TAppCore::LoadFrameImage(uint8_t number, bool makeCurrent) {
    const int i = PickIndex(Rng(), number, kFrameCount);
    auto& corner = FrameCorners[size_t(i)];
    auto& side = FrameSides[size_t(i)];
    if (makeCurrent && FramePick == i && CurFrameCorner && CurFrameSide && corner && side)
        return;
    if (!corner || !side) {
        // A frame image is a square corner piece followed by a side piece of the same height.
        std::unique_ptr<TDibImg> whole;
        if (!LoadResourceImage(whole, ResourceName("FRAM", i + 1), false))
            return;
        const int w = whole->Width(), h = whole->Height();
        if (w <= h)
            return;
        if (!EnsureSize(corner, h, h) || !EnsureSize(side, w - h, h)) {
            corner.reset();
            side.reset();
            return;
        }
        OrbImgUt::DeviceContext(*corner).BitBlt(0, 0, h, h, *whole, 0, 0);
        OrbImgUt::DeviceContext(*side).BitBlt(0, 0, w - h, h, *whole, h, 0);
    }
    if (makeCurrent) {
        FramePick = i;
        CurFrameCorner = corner.get();
        CurFrameSide = side.get();
    }
}

void TAppCore::DropFrameImage(uint8_t number) {
    if (number < 1 || number > kFrameCount)
        return;
    const size_t i = size_t(number - 1);
    if (FrameCorners[i].get() == CurFrameCorner || FrameSides[i].get() == CurFrameSide)
        return;
    FrameCorners[i].reset();
    FrameSides[i].reset();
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
