#pragma once
// The album inspector's output: every text of the album, and every page it reaches with its layout
// and its slots.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class TAlbum;

// The album's head: its texts, file names, folders, option blocks and page count.
QJsonObject DescribeAlbum(const TAlbum& album);

// Reads pages 1, 2, ... into the album's CurPage until PageCount or the first page that cannot
// be read; stop then says which page failed (empty when all were read).
QJsonArray DescribePages(TAlbum& album, QString& stop);
