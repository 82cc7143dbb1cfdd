#pragma once
// Albums and companions written into a temporary folder for tests of TAlbum, on a test core.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextBrowser>  // test_core.h holds the help window, whose header only declares it
#include <gtest/gtest.h>

#include "core/TAlbum.h"
#include "tests/support/test_core.h"
#include "tools/lib/album_writer.h"

// Writes the album to path and opens it on a fresh core of t with a W x H screen, page n read;
// null, with the failure added to the test, when any step fails.
inline std::unique_ptr<TAlbum> OpenOnScreen(TestCore& t, const albumfile::AlbumDesc& desc, const QString& path, int W,
                                            int H, int n) {
    albumfile::WrittenFile written;
    QString why;
    if (!albumfile::BuildAlbum(desc, written, why) || !albumfile::WriteFile(path, written.bytes, why)) {
        ADD_FAILURE() << why.toStdString();
        return nullptr;
    }
    TAppCore& core = t.Make();
    core.ScreenW = W;
    core.ScreenH = H;
    auto album = std::make_unique<TAlbum>(&core);
    if (!album->Open(path) || !album->LoadPage(album->CurPage.get(), n)) {
        ADD_FAILURE() << "album " << path.toStdString() << " or its page " << n << " cannot be read";
        return nullptr;
    }
    return album;
}

class AlbumFixture : public ::testing::Test {
protected:
    void SetUp() override {
        core = &t.Make();
        albumDir = t.dir.path() + "/albums/";
        ASSERT_TRUE(QDir().mkpath(albumDir));
    }

    // Writes bytes to albumDir + name (or to an absolute path) and returns the path.
    QString Put(const QString& name, const QByteArray& bytes) {
        const QString path = QDir::isAbsolutePath(name) ? name : albumDir + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
        return path;
    }
    QString PutAlbum(const QString& name, const albumfile::AlbumDesc& d) {
        albumfile::WrittenFile w;
        QString why;
        EXPECT_TRUE(albumfile::BuildAlbum(d, w, why)) << why.toStdString();
        return Put(name, w.bytes);
    }
    QString PutCompanion(const QString& name, const albumfile::CompanionDesc& d) {
        albumfile::WrittenFile w;
        QString why;
        EXPECT_TRUE(albumfile::BuildCompanion(d, w, why)) << why.toStdString();
        return Put(name, w.bytes);
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Sets a file's modification time to a fixed base plus the given seconds.
    static void Age(const QString& path, int seconds) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0)).addSecs(seconds),
                                  QFileDevice::FileModificationTime));
    }
    std::vector<QString> Messages() const {
        std::vector<QString> texts;
        for (const auto& c : t.prompt.calls) texts.push_back(c.text);
        return texts;
    }

    TestCore t;
    TAppCore* core = nullptr;
    QString albumDir;
};
