#pragma once
// Loads that end before they return, for the tools, tests, benchmarks and fuzz targets that want a
// picture at once: each decodes on the calling thread, or waits there for the pool that decodes
// it. The program has none of them, so that nothing can make its event loop wait for a decode; it
// starts its decodes on its pools and takes them when they come.
#include <QByteArray>
#include <QString>
#include <memory>

class TAlbum;
class TAlbumPage;
class TAppCore;
class TGallery;
namespace OrbImgUt {
class TDibImg;
}

// Loads the slot's photo at most maxW x maxH (0: no limit), turned as the slot says, unless its
// bitmap is already the file's full size or reaches the size asked for. Nothing for a missing
// page, a slot outside 0..8 or a slot without a photo. May prompt (see LoadPhoto).
void LoadSlotPhoto(TAlbum& album, TAlbumPage* page, int slot, int maxW, int maxH);

// Loads a photo named as the album names it into slot, turned by the rotation letter; for 'r'
// and 'l' it is read within maxH x maxW before the turn. A photo missing on a removable or optical
// drive asks once per album object for the CD. False when the photo is not found or cannot be
// read: the slot is then empty, or keeps its bitmap when the file was not found.
bool LoadPhoto(TAlbum& album, std::unique_ptr<OrbImgUt::TDibImg>& slot, const QByteArray& file, int maxW, int maxH,
               char rotation);

// The album's background pattern as the show draws it, loaded into its BkgImg and reduced to a
// tile unless it holds it already. Null when the album names none or it cannot be loaded.
OrbImgUt::TDibImg* LoadBkgImg(TAlbum& album);

// The picture of gallery surface i (TAlbumOpts::Surface) as the gallery's meshes take it, loaded
// into its SurfImgs unless it holds it already. Null when the surface shows its colour, i is no
// surface, or its file names none or cannot be loaded.
OrbImgUt::TDibImg* LoadSurfImg(TAlbum& album, int i);

// Loads a pattern or background file; with reduce, a picture wider or taller than 256 pixels
// becomes exactly 256 x 256 (unless the path begins with "Brinde"). False when the load failed.
bool LoadPattern(TAppCore& core, std::unique_ptr<OrbImgUt::TDibImg>& slot, const QString& path, bool reduce);

// Hangs up to count further pictures of the gallery's current gallery (0: all) as its timer's
// ticks do, waiting for the look-ahead pool between them rather than for the next tick: it
// returns once count pictures hang or every picture does. The look-ahead pool must not be held.
void HangPictures(TGallery& gallery, int count);
