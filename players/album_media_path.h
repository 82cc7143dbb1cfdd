#pragma once
// Where a media file that an album names lies here.
#include <QByteArray>
#include <QString>

class TAlbum;

// The name joined to the album's folder for that kind of media (unless it is a full path, with
// or without a drive letter), then found as the album's paths are: another case, "\" for "/",
// or its tail under the folder. Without a match the joined path, so that messages can name it.
// Without an album the name as a local path.
QString AlbumMediaPath(const TAlbum* album, const QByteArray& folder, const QByteArray& file);
