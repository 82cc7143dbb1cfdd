/*
 * Opens an album file, reads its head, and then reads the companion file over it when the
 * companion is at least as new as the album. It also writes the companion back. After each read,
 * the stored paths are repaired: first for a different case or separator, then by finding the
 * path's tail under a list of known folders. When the album lies outside the per-user folder, a
 * same-named copy in that folder is preferred if it is at least as new. Writes fall back to that
 * folder when writing beside the album fails. Path must be set (by Open) before the companion
 * calls, since both the companion's name and the album folder come from it.
 */
#include "core/TAlbum.h"

#include <QDir>
#include <QFileInfo>

#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "core/album_text.h"
#include "imglib/TDibImg.h"
#include "platform/atomic_save.h"
#include "platform/prompt.h"
#include "platform/win_path.h"

namespace {

// A folder with a separator at its end; either separator counts, as albums store both.
QString EndWithSeparator(const QString& folder) {
    // An empty folder stays empty rather than becoming "/", so RepairPath's loop still skips an
    // empty base.
    if (folder.isEmpty() || platform::IsPathSeparator(folder.back())) return folder;
    return folder + '/';
}

// ResolveExisting gives an empty string when no entry of that kind matches, possibly under another
// case.
bool ExistsAs(const QString& path, platform::EntryKind kind) {
    return !platform::ResolveExisting(path, kind).isEmpty();
}

}  // namespace

TAlbum::TAlbum(TAppCore* core, int /*mode*/) : Core(core), ImgCtx(core->ImgCtx.get()) {
    Version = core->VerNo;
    Reset();
}

TAlbum::~TAlbum() = default;

// 'l' only when the work area is known, wider than 920 and taller than 720. For example, 1920x1040
// gives 'l', while 1024x700 gives 'n' because 700-60=640 is not over 660. An unknown work area
// gives 'n'.
char TAlbum::PageSizeForWorkArea() const {
    const std::optional<QSize> work = Core->WorkArea();
    return work && work->width() > 920 && work->height() - 60 > 660 ? 'l' : 'n';
}

void TAlbum::Reset() {
    // Version is kept across the head reset so an emptied album keeps the version it already had
    // (the core's, from the constructor).
    const int version = Version;
    ResetAlbumHead(*this, PageSizeForWorkArea());
    Version = version;
    // The page object is made once with layout 'M' and then reused; Open clears it for each album.
    if (!CurPage) CurPage = std::make_unique<TAlbumPage>(Core, 'M');
    PageFailureReported = false;
    // The pattern files were reset with the head: what was loaded from them no longer applies.
    DropPatterns();
}

bool TAlbum::OutsideUserDir(const QString& path) const {
    // With no user folder, nothing counts as outside it. The test is a case-insensitive substring
    // match, not a prefix match.
    return !Core->UserDir.isEmpty() && !path.contains(Core->UserDir, Qt::CaseInsensitive);
}

QString TAlbum::AlbumDir() const {
    // Scans back to the last separator or ':', so "C:album.tvb" gives "C:". A path with neither
    // gives an empty folder.
    for (qsizetype i = Path.size() - 1; i >= 0; --i)
        if (platform::IsPathSeparator(Path[i]) || Path[i] == ':') return Path.left(i + 1);
    return {};
}

QString TAlbum::Text(const QByteArray& raw) const { return AlbumDisplayText(raw, Opts.CaptionCharset()); }

QString TAlbum::LocalPath(const QByteArray& raw) const { return AlbumPathText(raw, Opts.CaptionCharset()); }

std::unique_ptr<QFile> TAlbum::OpenAlbumFile(QString& path) {
    QString chosen = platform::ResolveExisting(path, platform::EntryKind::File);
    if (chosen.isEmpty()) return nullptr;
    // Only a resolved file outside the user folder is compared with the user-folder file of the
    // same last name. The copy wins when its modification time is equal or later. path is changed
    // only after the open succeeds.
    if (OutsideUserDir(chosen)) {
        const QString copy =
            platform::ResolveExisting(Core->UserDir + platform::LastComponent(chosen), platform::EntryKind::File);
        if (!copy.isEmpty() && QFileInfo(copy).lastModified() >= QFileInfo(chosen).lastModified()) chosen = copy;
    }
    auto file = std::make_unique<QFile>(chosen);
    if (!file->open(QIODevice::ReadOnly)) return nullptr;
    path = chosen;
    return file;
}

bool TAlbum::Open(const QString& path) {
    // Reset restores the core's version; Open then zeroes it, so a failed read does not leave that
    // version in place.
    Reset();
    Version = 0;
    // The previous album's file is closed before the next one is looked up.
    File.reset();

    QString opened = path;
    File = OpenAlbumFile(opened);
    if (!File) {
        Core->Prompts().Info(path + " could not be opened!");
        return false;
    }
    Path = opened;
    const QString albumDir = AlbumDir();

    AlbumReader in(*File, Core->IntSize);
    const HeadRead result = ReadAlbumHead(in, *this);
    // A page of the album opened before must not stay on show as this album's.
    CurPage->DefLayout = Opts.DefLayout();
    CurPage->Clear();
    // A bad header also drops the file, so no page can be read from it. Other incomplete reads
    // keep File and whatever fields were read.
    if (result == HeadRead::BadHeader) {
        Core->Prompts().Info(Path + " is not a valid Album!");
        File.reset();
        return false;
    }
    Modified = false;

    // Fields not read yet are empty, and an empty path is left alone, so the repairs can follow
    // the read in the file's order whether or not it completed.
    RepairPaths(*this, albumDir);

    // Only a cut string gets a message here; a short int or record read returns false silently.
    if (result == HeadRead::StringFailed) ReportStringFailure(in.Failure());
    if (result != HeadRead::Complete) return false;

    // The companion's result is ignored: a companion that cannot be read leaves the album as read,
    // and Open still returns true.
    ReadCompanion();
    return true;
}

QString TAlbum::CompanionPath() const {
    if (!Path.endsWith(QStringLiteral(".tvb"), Qt::CaseInsensitive)) return {};
    QString companion = Path;
    QChar& last = companion[companion.size() - 1];
    // Only the last letter changes, and its case is kept: "a.TVB" becomes "a.TVV", and "a.tvb"
    // becomes "a.tvv".
    last = last == 'B' ? QChar('V') : QChar('v');
    return companion;
}

bool TAlbum::ReadCompanion() {
    const QString beside = CompanionPath();
    if (beside.isEmpty()) return true;
    QString chosen = platform::ResolveExisting(beside, platform::EntryKind::File);
    // Unlike OpenAlbumFile, this tests the album's location. The user-folder candidate wins when
    // there is no companion beside the album, or when the candidate is at least as new.
    if (OutsideUserDir(Path)) {
        const QString candidate =
            platform::ResolveExisting(Core->UserDir + platform::LastComponent(beside), platform::EntryKind::File);
        if (!candidate.isEmpty() &&
            (chosen.isEmpty() || QFileInfo(candidate).lastModified() >= QFileInfo(chosen).lastModified()))
            chosen = candidate;
    }
    if (chosen.isEmpty()) return true;
    // A companion older than the album is skipped without error.
    if (QFileInfo(chosen).lastModified() < QFileInfo(Path).lastModified()) return true;

    QFile file(chosen);
    if (!file.open(QIODevice::ReadOnly)) return false;
    AlbumReader in(file, Core->IntSize);
    // The companion is read into separate data, so a partial read leaves the album untouched; only
    // a complete read is copied over.
    TCompanionData data;
    const CompanionRead result = ReadCompanionData(in, data);
    if (result == CompanionRead::StringFailed) ReportStringFailure(in.Failure());
    if (result != CompanionRead::Complete) return false;

    RepairPaths(data, AlbumDir());
    // A companion that carries no surface patterns keeps the album's own after the copy.
    if (!data.HasSurfPatterns) data.SurfPatterns = SurfPatterns;
    // Only the TCompanionFields part of the album is assigned; the head's other fields stay as
    // read.
    static_cast<TCompanionFields&>(*this) = data;
    return true;
}

bool TAlbum::WriteCompanion() {
    const QString beside = CompanionPath();
    if (beside.isEmpty()) return false;

    // The bytes are built once and used for both possible targets.
    const QByteArray bytes = CompanionBytes(Core->VerTag, *this, Core->IntSize);

    // Replace a companion that differs from ours only in case rather than adding a second one.
    const QString existing = platform::ResolveExisting(beside, platform::EntryKind::File);
    bool written = platform::SaveAtomically(existing.isEmpty() ? beside : existing, bytes);
    // The fallback applies only to albums outside the user folder. The folder is created when
    // needed, and a same-named file there in another case is replaced rather than duplicated.
    if (!written && OutsideUserDir(Path)) {
        if (QDir().mkpath(Core->UserDir)) {
            const QString target = Core->UserDir + platform::LastComponent(beside);
            const QString other = platform::ResolveExisting(target, platform::EntryKind::File);
            written = platform::SaveAtomically(other.isEmpty() ? target : other, bytes);
        }
    }
    if (written) Modified = false;
    return written;
}

bool TAlbum::ReadString(AlbumReader& in, QByteArray& out) {
    if (in.Str(out)) return true;
    ReportStringFailure(in.Failure());
    return false;
}

bool TAlbum::WriteString(QIODevice& out, const QByteArray& text) {
    return WriteAlbumString(out, text, Core->IntSize);
}

void TAlbum::ReportStringFailure(const StrFailure& failure) {
    Core->Prompts().Info("String Read failure! len=" + QString::number(failure.len) + " str=" + Text(failure.text));
}

bool TAlbum::FixPath(QByteArray& path, const QString& albumDir, bool isFolder) {
    return RepairPath(path, albumDir, isFolder, PicDir);
}

// The path is converted to local text for the search and converted back only on success, so a miss
// leaves path as it was.
bool TAlbum::FindByTail(QByteArray& path, const QString& base, bool isFolder) {
    QString text = LocalPath(path);
    if (!platform::FindByTail(text, base, isFolder)) return false;
    path = AlbumPathBytes(text);
    return true;
}

bool TAlbum::RepairPath(QByteArray& path, const QString& albumDir, bool isFolder, const QByteArray& picDir) {
    // An empty path means "none" and is never repaired.
    if (path.isEmpty()) return false;
    const QString text = LocalPath(path);
    const QString found =
        platform::ResolveExisting(text, isFolder ? platform::EntryKind::Folder : platform::EntryKind::Any);
    if (!found.isEmpty()) {
        // The exact name exists, so nothing needs repairing.
        if (QFileInfo::exists(text)) return false;
        // It exists under another case or with "\" as separator: store the name it has here.
        const bool slash = isFolder && platform::IsPathSeparator(text.back());
        path = AlbumPathBytes(slash ? EndWithSeparator(found) : found);
        return true;
    }

    // Bases are searched in order: common folder, album folder, then (for files only) both
    // Patterns subfolders, the picture folder and its Patterns subfolder, and last the program
    // folder. The first base that holds the tail wins.
    QStringList bases = {Core->CommonDir, albumDir};
    if (!isFolder) {
        bases << Core->CommonDir + "Patterns/" << albumDir + "Patterns/";
        if (!picDir.isEmpty()) {
            const QString pics = EndWithSeparator(LocalPath(picDir));
            bases << pics << pics + "Patterns/";
        }
    }
    bases << EndWithSeparator(Core->Folders().programDir);
    for (const QString& base : bases)
        if (!base.isEmpty() && FindByTail(path, base, isFolder)) return true;
    return false;
}

void TAlbum::RepairPaths(TCompanionFields& f, const QString& albumDir) {
    // PicDir is repaired first, so the file repairs below search the repaired picture folder. For
    // folders the picDir argument is not used.
    RepairPath(f.PicDir, albumDir, true, f.PicDir);
    RepairPath(f.AudioDir, albumDir, true, f.PicDir);
    RepairPath(f.VideoDir, albumDir, true, f.PicDir);
    RepairPath(f.PlayDir, albumDir, true, f.PicDir);
    // If the audio folder is empty too, the play folder becomes empty.
    if (!f.PlayDir.isEmpty() && !ExistsAs(LocalPath(f.PlayDir), platform::EntryKind::Folder)) f.PlayDir = f.AudioDir;
    RepairPath(f.BkgPattern, albumDir, false, f.PicDir);
    for (QByteArray& p : f.SurfPatterns) RepairPath(p, albumDir, false, f.PicDir);
}
