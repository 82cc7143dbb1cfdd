#pragma once
// An album file on disk, written from a description, for tests that need one to open.
#include <QString>
#include <gtest/gtest.h>

#include "tools/lib/album_writer.h"

inline QString WriteTestAlbum(const QString& path, const albumfile::AlbumDesc& desc = {}) {
    albumfile::WrittenFile written;
    QString why;
    EXPECT_TRUE(albumfile::BuildAlbum(desc, written, why)) << why.toStdString();
    EXPECT_TRUE(albumfile::WriteFile(path, written.bytes, why)) << why.toStdString();
    return path;
}
