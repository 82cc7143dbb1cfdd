// The album's background pattern and the gallery's surface pictures, loaded on first need and
// kept with the album so that the show, the photo window and the gallery share one copy.
#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"

using OrbImgUt::TDibImg;

namespace {

bool Valid(int which) { return which >= 0 && which <= TAlbum::kBkgTile; }

}  // namespace

QString TAlbum::PatternFile(int which) const {
    if (which == kBkgTile) return LocalPath(BkgPattern);
    if (!Valid(which)) return {};
    const auto surface = TAlbumOpts::Surface(which);
    if (!Opts.SurfPattern(surface)) return {};
    return LocalPath(Opts.SurfUseAlbum(surface) ? BkgPattern : SurfPatterns[size_t(which)]);
}

TDibImg* TAlbum::Pattern(int which) const {
    if (!Valid(which)) return nullptr;
    // A picture put in from elsewhere (the settings dialog's preview) stands whatever the album
    // names; a surface showing its colour has none.
    if (which != kBkgTile && !Opts.SurfPattern(TAlbumOpts::Surface(which))) return nullptr;
    TDibImg* img = which == kBkgTile ? BkgImg.get() : SurfImgs[size_t(which)].get();
    return img && img->HasPixels() ? img : nullptr;
}

bool TAlbum::PatternWanted(int which) const {
    if (!Valid(which) || Pattern(which)) return false;
    const QString file = PatternFile(which);
    return !file.isEmpty() && file != UnreadablePatterns[size_t(which)];
}

OrbImgUt::PreparedLoad TAlbum::PreparePattern(int which) const { return Core->PreparePattern(PatternFile(which)); }

bool TAlbum::PatternTiled(int which) const { return TAppCore::TilesPattern(PatternFile(which), which == kBkgTile); }

void TAlbum::TakePattern(int which, std::unique_ptr<TDibImg> img) {
    // A picture already in stays: a window may be drawing with it, and a second decode of the same
    // file (the show's and a photo window's) brings nothing new.
    if (!Valid(which) || Pattern(which)) return;
    if (!img || !img->HasPixels()) {
        img.reset();
        UnreadablePatterns[size_t(which)] = PatternFile(which);
    }
    (which == kBkgTile ? BkgImg : SurfImgs[size_t(which)]) = std::move(img);
}

namespace {

TDibImg* LoadHere(TAlbum& album, int which) {
    if (album.PatternWanted(which)) {
        std::unique_ptr<TDibImg> img;
        TAppCore::DecodePattern(album.PreparePattern(which), album.PatternTiled(which), img);
        album.TakePattern(which, std::move(img));
    }
    return album.Pattern(which);
}

}  // namespace

TDibImg* TAlbum::LoadBkgImg() { return LoadHere(*this, kBkgTile); }

TDibImg* TAlbum::LoadSurfImg(int i) { return i >= 0 && i < kBkgTile ? LoadHere(*this, i) : nullptr; }

void TAlbum::SetBkgPattern(const QByteArray& pattern) {
    if (pattern == BkgPattern) return;
    BkgPattern = pattern;
    BkgImg.reset();
    for (size_t i = 0; i < SurfImgs.size(); ++i)
        if (Opts.SurfUseAlbum(TAlbumOpts::Surface(i))) SurfImgs[i].reset();
}
