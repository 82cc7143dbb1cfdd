#pragma once
// An open album: the head of a .tvb file (texts, photo names, option block, audio and video
// settings, where the pages start), the companion .tvv file read over it, and the album file kept
// open for the page reads. The album file is only ever read; the companion is the one file
// written, and only through WriteCompanion. Its pictures decode off the GUI thread (PreparePhoto,
// PreparePattern); loads that end before they return, which the program never makes, are in
// tools/lib/loads_here.h for the tools, tests, benchmarks and fuzz targets.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <array>
#include <memory>

#include "core/album_format.h"
#include "platform/removable_media.h"

class TAlbumPage;
class TAppCore;
namespace OrbImgUt {
class TDibImg;
class TImgCtx;
struct PreparedLoad;
}

class TAlbum : public TAlbumHead {
public:
    // mode: every caller passes 0.
    explicit TAlbum(TAppCore* core, int mode = 0);
    ~TAlbum();
    TAlbum(const TAlbum&) = delete;
    TAlbum& operator=(const TAlbum&) = delete;

    // The defaults of an empty album.
    void Reset();
    // Reads the album at path and then its companion. On false a message was shown where there
    // is one, and the album holds what was read before the failure.
    bool Open(const QString& path);
    // Reads the companion over the album; true also when there is none or it is older than the
    // album. A companion that cannot be read whole changes nothing.
    bool ReadCompanion();
    // Writes the companion atomically beside the album, or in the per-user folder when that
    // fails. Modified is cleared only when the write succeeded.
    bool WriteCompanion();

    // The str encoding; a failed read shows "String Read failure! len=..." and returns false.
    bool ReadString(AlbumReader& in, QByteArray& out);
    bool WriteString(QIODevice& out, const QByteArray& text);

    // Opens path for reading, or the per-user copy of the album when that is at least as new;
    // path becomes the file opened. Null when there is no such file or it cannot be opened.
    std::unique_ptr<QFile> OpenAlbumFile(QString& path);
    // Repairs a stored path that does not name an existing entry here (true when path was
    // replaced): another case or separator, else the path's tail under the album's known folders.
    bool FixPath(QByteArray& path, const QString& albumDir, bool isFolder);
    // path := base + the shortest tail of path that exists there (true when found).
    bool FindByTail(QByteArray& path, const QString& base, bool isFolder);

    // The companion's path beside the album: its ".tvb" extension (in any case) becomes ".tvv"
    // in the same case. Empty when the album has no such extension: the companion would
    // otherwise be the album itself.
    QString CompanionPath() const;
    // The folder of Path, ending in a separator.
    QString AlbumDir() const;
    // An album text decoded for display, and a stored path as a path here.
    QString Text(const QByteArray& raw) const;
    QString LocalPath(const QByteArray& raw) const;

    // Pages and their photos (core/album_page_load.cpp).
    // Reads page n (1-based) into page, following the chain of page offsets only as far as n.
    // False, with page unchanged, when the album has no such page or it cannot be read whole (the
    // first cut text of a page is reported, once per album); a chain that loops or leaves the
    // file ends there.
    bool LoadPage(TAlbumPage* page, int n);
    // A photo's load, in two halves, the second for decoding elsewhere than on the GUI thread.
    // FindPhotoFile: the file a photo named as the album names it (under PicDir, or a full path
    // with either separator, a drive letter, names in another case) is here, or empty. A photo
    // missing on a removable or optical drive asks once per album object for the CD, unless
    // mayAsk is false; inside a widget's paint it is not asked for, and the next call outside it
    // asks. PreparePhoto: its load at most maxW x maxH (0: no limit) for the rotation letter, with
    // the image options of now; for 'r' and 'l' it is read within maxH x maxW before the turn.
    // DecodePhoto, safe on any thread: runs the load into slot and turns it; on false (memory
    // running out too) the slot is empty, and the reason, unless the load was stopped, goes to
    // standard error the first time this run meets it.
    QString FindPhotoFile(const QByteArray& file, bool mayAsk = true);
    OrbImgUt::PreparedLoad PreparePhoto(const QString& path, int maxW, int maxH, char rotation) const;
    static bool DecodePhoto(const OrbImgUt::PreparedLoad& load, char rotation,
                            std::unique_ptr<OrbImgUt::TDibImg>& slot);
    // A decode of file (a photo or a pattern) that has not come within the decode limit, limitMs,
    // and is drawn as one that does not load: said as DecodePhoto says its reasons.
    static void SayNotDecodedInTime(const QString& file, int limitMs);

    // Patterns (core/album_patterns.cpp): the background's tile in BkgImg, the gallery surfaces'
    // pictures in SurfImgs and, whole, in SurfBackdrops, each loaded once, on a worker from
    // PreparePattern and handed back with TakePattern. One that could not be loaded is not tried
    // again while its file stays the same.
    // Which pattern: 0..2 the picture of that gallery surface (TAlbumOpts::Surface) as its texture
    // needs it, the tile, or the surface's whole picture that the photo window tiles behind a
    // photo (kSurfBackdrop + the surface).
    static constexpr int kBkgTile = 3;
    static constexpr int kSurfBackdrop = 4;
    static constexpr int kPatternCount = 7;
    // The file the pattern comes from: BkgPattern for the tile; for a surface nothing when it
    // shows its colour, else the album's pattern file when it uses that, else its own. Empty
    // when there is none, or `which` is none of the patterns.
    QString PatternFile(int which) const;
    // The pattern as loaded; null when it has not been (yet), could not be, or has no file. A
    // surface's backdrop is its texture's picture when that was decoded whole.
    OrbImgUt::TDibImg* Pattern(int which) const;
    // It has a file and has been neither loaded nor found unreadable: a load is due.
    bool PatternWanted(int which) const;
    // The side both sides of its picture keep (TAppCore::PreparePattern): the tile's for the
    // tile, the texture's (TAppCore::SurfacePatternSide) for a surface, 0 (whole) for a backdrop
    // or a file not made into a tile.
    int PatternSide(int which) const;
    // Its load, with the image options of now and its side, to run anywhere with
    // TAppCore::DecodePattern, which makes the background's tile of it when PatternTiled.
    OrbImgUt::PreparedLoad PreparePattern(int which) const;
    bool PatternTiled(int which) const;
    // The load's outcome becomes the pattern: the picture, or with null one that is not tried again.
    void TakePattern(int which, std::unique_ptr<OrbImgUt::TDibImg> img);
    // BkgPattern names another file: the pictures loaded from the old one are dropped.
    void SetBkgPattern(const QByteArray& pattern);
    // Surface i's file or look changed: its pictures are dropped. DropPatterns drops them all.
    void DropSurfacePattern(int i);
    void DropPatterns();

    std::unique_ptr<TAlbumPage> CurPage;
    std::unique_ptr<OrbImgUt::TDibImg> BkgImg;
    std::array<std::unique_ptr<OrbImgUt::TDibImg>, 3> SurfImgs;
    std::array<std::unique_ptr<OrbImgUt::TDibImg>, 3> SurfBackdrops;
    // The file each pattern (by which) could not be loaded from.
    std::array<QString, kPatternCount> UnreadablePatterns;
    // The CD prompt was shown; never cleared.
    bool CdAsked = false;
    // A page's cut text was reported; cleared when another album is opened.
    bool PageFailureReported = false;
    // Tells which drives are removable or optical; tests put their own.
    const platform::RemovableMedia* Media = &platform::RemovableMedia::System();

    TAppCore* Core = nullptr;
    OrbImgUt::TImgCtx* ImgCtx = nullptr;
    bool Modified = false;
    QString Path;
    std::unique_ptr<QFile> File;
    int OptsSize = TAlbumOpts::kSize;
    int AVSize = TTavAVCfgRec::kSize;

private:
    void ReportStringFailure(const StrFailure& failure);
    bool RepairPath(QByteArray& path, const QString& albumDir, bool isFolder, const QByteArray& picDir);
    // Repairs the stored paths in the file's order; a play folder found nowhere becomes the audio
    // folder.
    void RepairPaths(TCompanionFields& fields, const QString& albumDir);
    bool OutsideUserDir(const QString& path) const;
    char PageSizeForWorkArea() const;
};
