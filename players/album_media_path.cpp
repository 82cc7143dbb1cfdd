/*
 * Finds the path here of a media file that an album names. It joins the name to the album's folder
 * unless the name is already full, then tries the entry as it stands and then its tail under the
 * folder. Without a match it returns the joined path.
 */
#include "players/album_media_path.h"

#include "core/TAlbum.h"
#include "platform/win_path.h"
#include "players/aud_play_common.h"

QString AlbumMediaPath(const TAlbum* album, const QByteArray& folder, const QByteArray& file) {
    const QString name = album ? album->LocalPath(file) : QString::fromLocal8Bit(file);
    const QString dir = album ? album->LocalPath(folder) : QString();
    // A leading slash, a leading backslash or a drive letter marks the name as full, so the folder
    // is not put in front.
    const bool full = name.startsWith('/') || name.startsWith('\\') || platform::HasDriveLetter(name);
    const QString joined = dir.isEmpty() || full ? name : audplay::WithSeparator(dir) + name;
    const QString found = platform::ResolveExisting(joined, platform::EntryKind::File);
    if (!found.isEmpty()) return found;
    QString tail = joined;
    if (!dir.isEmpty() && platform::FindByTail(tail, audplay::WithSeparator(dir), false)) return tail;
    return joined;
}
