/*
 * Loads pictures in a blocking way, on top of the album's and the app core's prepare-then-decode
 * pairs, storing the result in the caller's unique_ptr or in the album's own pattern store.
 * LoadSlotPhoto checks the slot, skips a reload that KeepLoadedPhoto accepts, and otherwise hands
 * off to LoadPhoto. The background and surface loaders share one helper that decodes only when the
 * album says the pattern is wanted. HangPictures calls the gallery's own HangPictures over and
 * over, waiting on the look-ahead pool between calls.
 */
#include "tools/lib/loads_here.h"

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "core/album_page_photo.h"
#include "core/decode_pool.h"
#include "gallery/TGallery.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"

void LoadSlotPhoto(TAlbum& album, TAlbumPage* page, int slot, int maxW, int maxH) {
    if (!page || slot < 0 || slot >= kPageSlots || page->Attr[size_t(slot)][kAttrPhoto].isEmpty()) return;
    std::unique_ptr<OrbImgUt::TDibImg>& img = page->Imgs[size_t(slot)];
    // A bitmap already in the slot is kept when KeepLoadedPhoto accepts it for this size limit, so
    // no decode happens.
    if (img && KeepLoadedPhoto(*img, maxW, maxH)) return;
    LoadPhoto(album, img, page->Attr[size_t(slot)][kAttrPhoto], maxW, maxH, page->Slots[size_t(slot)].Rotation());
}

bool LoadPhoto(TAlbum& album, std::unique_ptr<OrbImgUt::TDibImg>& slot, const QByteArray& file, int maxW, int maxH,
               char rotation) {
    const QString path = album.FindPhotoFile(file);
    if (path.isEmpty()) return false;
    // The same rotation goes to both steps, so the size limit applied while preparing fits the
    // turned picture.
    return TAlbum::DecodePhoto(album.PreparePhoto(path, maxW, maxH, rotation), rotation, slot);
}

namespace {

OrbImgUt::TDibImg* LoadAlbumPattern(TAlbum& album, int which) {
    // When the album does not want the pattern, whatever it already holds is returned, which may
    // be null.
    if (album.PatternWanted(which)) {
        std::unique_ptr<OrbImgUt::TDibImg> img;
        TAppCore::DecodePattern(album.PreparePattern(which), album.PatternTiled(which), img);
        album.TakePattern(which, std::move(img));
    }
    return album.Pattern(which);
}

}  // namespace

OrbImgUt::TDibImg* LoadBkgImg(TAlbum& album) { return LoadAlbumPattern(album, TAlbum::kBkgTile); }

OrbImgUt::TDibImg* LoadSurfImg(TAlbum& album, int i) {
    // Surface indices lie below kBkgTile; the background's own index and anything outside that
    // range give null.
    return i >= 0 && i < TAlbum::kBkgTile ? LoadAlbumPattern(album, i) : nullptr;
}

bool LoadPattern(TAppCore& core, std::unique_ptr<OrbImgUt::TDibImg>& slot, const QString& path, bool reduce) {
    // The tile decision is made once, and both PreparePattern (side kTileSide, or 0 for no tile)
    // and DecodePattern use it.
    const bool tile = TAppCore::TilesPattern(path, reduce);
    return TAppCore::DecodePattern(core.PreparePattern(path, tile ? TAppCore::kTileSide : 0), tile, slot);
}

void HangPictures(TGallery& gallery, int count) {
    int hung = 0;
    for (;;) {
        const int before = gallery.HungCount;
        // It asks only for what is still owed: with count 5 and 3 already hung, the next call asks
        // for 2. A count of 0 keeps asking for all.
        gallery.HangPictures(count == 0 ? 0 : count - hung);
        // Progress is measured as the change in HungCount, not taken from any return value.
        hung += gallery.HungCount - before;
        if (gallery.AllHung || (count != 0 && hung >= count)) return;
        // A call that returns short has its next photograph on the pool, queued or under way.
        LookAheadPool().WaitForDone();
    }
}
