#pragma once
// The album inspector's page output: every page it reaches with its layout and its slots.
#include <QJsonArray>
#include <QString>

class TAlbum;

// Reads pages 1, 2, ... into the album's CurPage until PageCount or the first page that cannot
// be read; stop then says which page failed (empty when all were read).
QJsonArray DescribePages(TAlbum& album, QString& stop);
