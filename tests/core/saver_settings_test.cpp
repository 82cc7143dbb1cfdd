#include "core/TSaverSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::ConfigPaths;
using platform::ConfigStore;
using platform::Hive;

namespace {

struct TempStore {
    QTemporaryDir dir;
    ConfigStore store{ConfigPaths::InFolder(dir.path())};
    ConfigStore machine{ConfigPaths{store.Paths().machineFile, QString()}};

    QString MakeFile(const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    QString MakeDir(const QString& name) {
        EXPECT_TRUE(QDir(dir.path()).mkpath(name));
        return dir.filePath(name);
    }
    std::optional<QString> UserText(const char* name) const {
        return store.QueryString(Hive::CurrentUser, kSaverKey, name);
    }
};

TEST(SaverKey, ReadingCreatesTheUserKey) {
    TempStore t;
    ASSERT_FALSE(t.store.KeyExists(Hive::CurrentUser, kSaverKey));
    const SaverKeyValues v = ReadSaverKey(t.store);
    EXPECT_TRUE(t.store.KeyExists(Hive::CurrentUser, kSaverKey));
    EXPECT_TRUE(v.albumPath.isEmpty());
    EXPECT_FALSE(v.reset);
    EXPECT_FALSE(v.cfg || v.avCfg || v.galOpts || v.anClOpts);
}

TEST(SaverKey, UserPathsWinOnlyWhenTheyExist) {
    struct Case {
        const char* name;
        bool userExists;
        const char* wantAlbum;
        const char* wantHelp;
    };
    const Case cases[] = {{"user exists", true, "user.tvb", "user.chm"},
                          {"user missing", false, "machine.tvb", "machine.chm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore t;
        ASSERT_TRUE(t.machine.SetString(kSaverKey, "TavrFile", t.MakeFile("machine.tvb")));
        ASSERT_TRUE(t.machine.SetString(kSaverKey, "HlpFile", t.MakeFile("machine.chm")));
        const QString userAlbum = t.dir.filePath("user.tvb");
        const QString userHelp = t.dir.filePath("user.chm");
        if (c.userExists) {
            t.MakeFile("user.tvb");
            t.MakeFile("user.chm");
        }
        ASSERT_TRUE(t.store.SetString(kSaverKey, "TavrFile", userAlbum));
        ASSERT_TRUE(t.store.SetString(kSaverKey, "HlpFile", userHelp));
        const SaverKeyValues v = ReadSaverKey(t.store);
        EXPECT_EQ(QFileInfo(v.albumPath).fileName(), QString(c.wantAlbum));
        EXPECT_EQ(QFileInfo(v.helpPath).fileName(), QString(c.wantHelp));
    }
}

// The handed-over album moves to "TavrFile" for the next start; this start is unchanged.
TEST(SaverKey, HandOverOfAnExistingAlbum) {
    TempStore t;
    const QString current = t.MakeFile("current.tvb");
    const QString handed = t.MakeFile("handed.tvb");
    ASSERT_TRUE(t.store.SetString(kSaverKey, "TavrFile", current));
    ASSERT_TRUE(t.store.SetString(kSaverKey, "TavrKFil", handed));

    const SaverKeyValues first = ReadSaverKey(t.store);
    EXPECT_EQ(first.albumPath, current);
    EXPECT_FALSE(first.reset);
    EXPECT_EQ(t.UserText("TavrFile"), handed);
    EXPECT_EQ(t.store.QueryBinary(Hive::CurrentUser, kSaverKey, "SSCfgReset", 1), QByteArray(1, '\1'));
    EXPECT_FALSE(t.store.Query(Hive::CurrentUser, kSaverKey, "TavrKFil"));

    const SaverKeyValues next = ReadSaverKey(t.store);
    EXPECT_EQ(next.albumPath, handed);
    EXPECT_TRUE(next.reset);
}

TEST(SaverKey, HandOverOfAMissingAlbumOnlyDropsIt) {
    TempStore t;
    const QString current = t.MakeFile("current.tvb");
    ASSERT_TRUE(t.store.SetString(kSaverKey, "TavrFile", current));
    ASSERT_TRUE(t.store.SetString(kSaverKey, "TavrKFil", t.dir.filePath("gone.tvb")));

    const SaverKeyValues v = ReadSaverKey(t.store);
    EXPECT_EQ(v.albumPath, current);
    EXPECT_EQ(t.UserText("TavrFile"), current);
    EXPECT_FALSE(t.store.Query(Hive::CurrentUser, kSaverKey, "SSCfgReset"));
    EXPECT_FALSE(t.store.Query(Hive::CurrentUser, kSaverKey, "TavrKFil"));
}

// With the reset flag the screensaver's own background, records and play directory are not
// read; the gallery and colour options still are.
TEST(SaverKey, ResetFlagSkipsTheOwnSettings) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        TempStore t;
        const QString pattern = t.MakeFile("pattern.png");
        const QString music = t.MakeDir("music");
        ASSERT_TRUE(t.store.SetBinary(kSaverKey, "SSCfgReset", QByteArray(1, reset ? '\7' : '\0')));
        ASSERT_TRUE(t.store.SetString(kSaverKey, "BkgPFile", pattern));
        ASSERT_TRUE(t.store.SetBinary(kSaverKey, "TavSSCfg", TTavSSCfgRec::Defaults(440).ToBytes()));
        ASSERT_TRUE(t.store.SetBinary(kSaverKey, "TavAVCfg", TTavAVCfgRec::Defaults().ToBytes()));
        ASSERT_TRUE(t.store.SetString(kSaverKey, "AudPlayDir", music));
        ASSERT_TRUE(t.store.SetBinary(kSaverKey, "GalOpts", TGalOptsRec::Defaults().ToBytes()));
        ASSERT_TRUE(t.store.SetBinary(kSaverKey, "AnClOpts", TAnClOptsRec::Defaults().ToBytes()));

        const SaverKeyValues v = ReadSaverKey(t.store);
        EXPECT_EQ(v.reset, reset);
        EXPECT_EQ(v.bkgPattern, reset ? QString() : pattern);
        EXPECT_EQ(v.cfg.has_value(), !reset);
        EXPECT_EQ(v.avCfg.has_value(), !reset);
        EXPECT_EQ(v.playDir, reset ? QString() : music);
        EXPECT_TRUE(v.galOpts && v.anClOpts);
    }
}

TEST(SaverKey, RecordsAndPathsMustFit) {
    TempStore t;
    ASSERT_TRUE(t.store.SetBinary(kSaverKey, "TavSSCfg", QByteArray(29, '\1')));
    ASSERT_TRUE(t.store.SetBinary(kSaverKey, "TavAVCfg", QByteArray(15, '\1')));
    ASSERT_TRUE(t.store.SetString(kSaverKey, "AudPlayDir", t.MakeFile("not-a-folder")));
    ASSERT_TRUE(t.store.SetString(kSaverKey, "BkgPFile", t.dir.filePath("missing.png")));
    const SaverKeyValues v = ReadSaverKey(t.store);
    EXPECT_FALSE(v.cfg || v.avCfg);
    EXPECT_TRUE(v.playDir.isEmpty());
    EXPECT_TRUE(v.bkgPattern.isEmpty());
}

}  // namespace
