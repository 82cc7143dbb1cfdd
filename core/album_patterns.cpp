// The album's background pattern and the gallery's surface pictures, loaded on first need and
// kept with the album so that the show, the photo window and the gallery share one copy.
#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"

using OrbImgUt::TDibImg;

namespace {

bool Valid(int which) { return which >= 0 && which < TAlbum::kPatternCount; }

// The gallery surface a pattern other than the tile belongs to.
int SurfaceOf(int which) { return which >= TAlbum::kSurfBackdrop ? which - TAlbum::kSurfBackdrop : which; }

bool Whole(const TDibImg& img) { return img.Width() == img.FileWidth && img.Height() == img.FileHeight; }

}  // namespace

QString TAlbum::PatternFile(int which) const {
    if (which == kBkgTile) return LocalPath(BkgPattern);
    if (!Valid(which)) return {};
    const int i = SurfaceOf(which);
    const auto surface = TAlbumOpts::Surface(i);
    if (!Opts.SurfPattern(surface)) return {};
    return LocalPath(Opts.SurfUseAlbum(surface) ? BkgPattern : SurfPatterns[size_t(i)]);
}

TDibImg* TAlbum::Pattern(int which) const {
    if (!Valid(which)) return nullptr;
    // A picture put in from elsewhere (the settings dialog's preview) stands whatever the album
    // names; a surface showing its colour has none.
    if (which != kBkgTile && !Opts.SurfPattern(TAlbumOpts::Surface(SurfaceOf(which)))) return nullptr;
    const auto has = [](const std::unique_ptr<TDibImg>& img) { return img && img->HasPixels() ? img.get() : nullptr; };
    if (which == kBkgTile) return has(BkgImg);
    if (which < kBkgTile) return has(SurfImgs[size_t(which)]);
    if (TDibImg* own = has(SurfBackdrops[size_t(SurfaceOf(which))])) return own;
    // A texture's picture that was not reduced (a small file, or one the texture repeats) is
    // the whole picture already.
    TDibImg* texture = has(SurfImgs[size_t(SurfaceOf(which))]);
    return texture && Whole(*texture) ? texture : nullptr;
}

bool TAlbum::PatternWanted(int which) const {
    if (!Valid(which) || Pattern(which)) return false;
    const QString file = PatternFile(which);
    if (file.isEmpty() || file == UnreadablePatterns[size_t(which)]) return false;
    // A surface's file that did not read for its texture does not for its backdrop either.
    if (which == kBkgTile) return true;
    const int other = which < kBkgTile ? which + kSurfBackdrop : which - kSurfBackdrop;
    return file != UnreadablePatterns[size_t(other)];
}

int TAlbum::PatternSide(int which) const {
    if (which == kBkgTile) return PatternTiled(which) ? TAppCore::kTileSide : 0;
    return which >= 0 && which < kBkgTile ? Core->SurfacePatternSide() : 0;
}

OrbImgUt::PreparedLoad TAlbum::PreparePattern(int which) const {
    return Core->PreparePattern(PatternFile(which), PatternSide(which));
}

bool TAlbum::PatternTiled(int which) const { return TAppCore::TilesPattern(PatternFile(which), which == kBkgTile); }

void TAlbum::TakePattern(int which, std::unique_ptr<TDibImg> img) {
    // A picture already in stays: a window may be drawing with it, and a second decode of the same
    // file (the show's and a photo window's) brings nothing new.
    if (!Valid(which) || Pattern(which)) return;
    if (!img || !img->HasPixels()) {
        img.reset();
        UnreadablePatterns[size_t(which)] = PatternFile(which);
    }
    const size_t i = size_t(SurfaceOf(which));
    (which == kBkgTile ? BkgImg : which < kBkgTile ? SurfImgs[i] : SurfBackdrops[i]) = std::move(img);
}

void TAlbum::SetBkgPattern(const QByteArray& pattern) {
    if (pattern == BkgPattern) return;
    BkgPattern = pattern;
    BkgImg.reset();
    for (int i = 0; i < kBkgTile; ++i)
        if (Opts.SurfUseAlbum(TAlbumOpts::Surface(i))) DropSurfacePattern(i);
}

void TAlbum::DropSurfacePattern(int i) {
    if (i < 0 || i >= kBkgTile) return;
    SurfImgs[size_t(i)].reset();
    SurfBackdrops[size_t(i)].reset();
}

void TAlbum::DropPatterns() {
    BkgImg.reset();
    for (int i = 0; i < kBkgTile; ++i) DropSurfacePattern(i);
    for (QString& file : UnreadablePatterns) file.clear();
}
