// The album's background pattern and the gallery's surface pictures, loaded on first need and
// kept with the album so that the show, the photo window and the gallery share one copy.
#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "imglib/TDibImg.h"

using OrbImgUt::TDibImg;

namespace {

// A load that fails leaves no picture rather than a part of one.
TDibImg* LoadOnce(TAppCore& core, std::unique_ptr<TDibImg>& slot, const QString& path, bool reduce) {
    if (slot && slot->HasPixels()) return slot.get();
    if (path.isEmpty() || !core.LoadPattern(slot, path, reduce) || !slot || !slot->HasPixels()) slot.reset();
    return slot.get();
}

}  // namespace

TDibImg* TAlbum::LoadBkgImg() { return LoadOnce(*Core, BkgImg, LocalPath(BkgPattern), true); }

TDibImg* TAlbum::LoadSurfImg(int i) {
    if (i < 0 || i >= int(SurfImgs.size())) return nullptr;
    const auto surface = TAlbumOpts::Surface(i);
    if (!Opts.SurfPattern(surface)) return nullptr;
    const QByteArray& source = Opts.SurfUseAlbum(surface) ? BkgPattern : SurfPatterns[size_t(i)];
    return LoadOnce(*Core, SurfImgs[size_t(i)], LocalPath(source), false);
}

void TAlbum::SetBkgPattern(const QByteArray& pattern) {
    if (pattern == BkgPattern) return;
    BkgPattern = pattern;
    BkgImg.reset();
    for (size_t i = 0; i < SurfImgs.size(); ++i)
        if (Opts.SurfUseAlbum(TAlbumOpts::Surface(i))) SurfImgs[i].reset();
}
