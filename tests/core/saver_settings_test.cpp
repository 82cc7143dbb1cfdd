/*
 * Tests for the screensaver's settings. ReadSaverKey reads the per-user key, falling back to the
 * machine file, and moves a handed-over album into place. A TSaverSettings holder loads everything
 * when it is constructed, and only Save writes back. ApplyToAlbum lays the holder's values over
 * the open album. Each test runs on a fresh TestCore, which supplies the config store, temporary
 * folder, prompt and folders. The fixture's helpers create the files, folders and albums that the
 * settings point at.
 */
#include "core/TSaverSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/TAlbum.h"
#include "imglib/TImgCtx.h"
#include "tests/support/album_file.h"
#include "tests/support/test_core.h"
#include "tools/lib/album_writer.h"

using platform::ConfigPaths;
using platform::ConfigStore;
using platform::Hive;

namespace {

// Renders bytes as space-separated hex so that a failed byte-for-byte comparison prints a readable
// difference.
std::string Hex(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }
// A folder as the album's path repair may leave it, with or without its final separator.
QString Folder(const QString& path) { return QDir::cleanPath(path); }

// Each test gets its own TestCore, so stores and files never leak between tests.
class SaverTest : public ::testing::Test {
protected:
    // The settings holder on the test's store, folders and a work area of 1280 x 1024.
    std::unique_ptr<TSaverSettings> Make() {
        // Each call builds a new holder, which reads the store as it is at that moment. That is
        // why tests write the store first and call Make afterwards.
        return std::make_unique<TSaverSettings>(
            nullptr, TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders,
                              [] { return std::optional<QSize>(QSize(1280, 1024)); }});
    }
    // Opening for writing creates an empty file that QFile closes on scope exit. The result is
    // enough wherever only existence is checked, and it is an album that will not open.
    QString File(const QString& name) {
        QFile f(t.dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }
    // mkpath also creates any missing parents. Returns the full path under the test folder.
    QString Dir(const QString& name) {
        EXPECT_TRUE(QDir(t.dir.path()).mkpath(name));
        return t.dir.filePath(name);
    }
    // Writes a real album file from desc, for tests that need the album to open.
    QString Album(const QString& name, const albumfile::AlbumDesc& desc = {}) {
        return WriteTestAlbum(t.dir.filePath(name), desc);
    }
    // Queries the current-user hive only, so a machine-wide value cannot stand in for a missing
    // user value.
    std::optional<QString> UserText(const char* name) const {
        return t.config.QueryString(Hive::CurrentUser, kSaverKey, name);
    }

    TestCore t;
    // A second store whose only file is t.config's machine file, so its writes appear as the
    // machine-wide values that t.config falls back to.
    ConfigStore machine{ConfigPaths{t.config.Paths().machineFile, QString()}};
};

// A start only reads: no key is made, no settings file appears.
TEST_F(SaverTest, ReadingWritesNothing) {
    // Precondition: a fresh TestCore has no user settings file yet.
    ASSERT_FALSE(QFileInfo::exists(t.config.Paths().userFile));
    const SaverKeyValues v = ReadSaverKey(t.config);
    EXPECT_FALSE(QFileInfo::exists(t.config.Paths().userFile));
    // Checks that the key is not created at all, not merely that nothing reached the disk.
    EXPECT_FALSE(t.config.KeyExists(Hive::CurrentUser, kSaverKey));
    EXPECT_TRUE(v.albumPath.isEmpty());
    EXPECT_FALSE(v.reset);
    // None of the four optional records is present when nothing is stored.
    EXPECT_FALSE(v.cfg || v.avCfg || v.galOpts || v.anClOpts);
}

// User paths to files that do not exist are skipped in favour of the machine's existing ones. Once
// the files are created, the user's paths win.
TEST_F(SaverTest, UserPathsWinOnlyWhenTheyExist) {
    ASSERT_TRUE(machine.SetString(kSaverKey, "TavrFile", File("machine.tvb")));
    ASSERT_TRUE(machine.SetString(kSaverKey, "HlpFile", File("machine.chm")));
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", t.dir.filePath("user.tvb")));
    ASSERT_TRUE(t.config.SetString(kSaverKey, "HlpFile", t.dir.filePath("user.chm")));
    SaverKeyValues v = ReadSaverKey(t.config);
    EXPECT_EQ(QFileInfo(v.albumPath).fileName(), "machine.tvb");
    EXPECT_EQ(QFileInfo(v.helpPath).fileName(), "machine.chm");

    // Only now do the user's files exist; the stored values are unchanged.
    File("user.tvb");
    File("user.chm");
    v = ReadSaverKey(t.config);
    EXPECT_EQ(QFileInfo(v.albumPath).fileName(), "user.tvb");
    EXPECT_EQ(QFileInfo(v.helpPath).fileName(), "user.chm");
}

// The handed-over album moves to "TavrFile" for the next start; this start is unchanged.
TEST_F(SaverTest, HandOverOfAnExistingAlbum) {
    const QString current = File("current.tvb");
    const QString handed = File("handed.tvb");
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", current));
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrKFil", handed));

    // The first read still returns the current album. As a side effect it writes the handed album
    // into "TavrFile", sets the one-byte reset flag and deletes "TavrKFil".
    const SaverKeyValues first = ReadSaverKey(t.config);
    EXPECT_EQ(first.albumPath, current);
    EXPECT_FALSE(first.reset);
    EXPECT_EQ(UserText("TavrFile"), handed);
    EXPECT_EQ(t.config.QueryBinary(Hive::CurrentUser, kSaverKey, "SSCfgReset", 1), QByteArray(1, '\1'));
    EXPECT_FALSE(t.config.Query(Hive::CurrentUser, kSaverKey, "TavrKFil"));

    // The next read picks up the album moved in by the first read, together with the reset flag.
    const SaverKeyValues next = ReadSaverKey(t.config);
    EXPECT_EQ(next.albumPath, handed);
    EXPECT_TRUE(next.reset);
}

// A hand-over naming a missing file is deleted and nothing else changes: "TavrFile" stays as it
// was and no reset flag is written.
TEST_F(SaverTest, HandOverOfAMissingAlbumOnlyDropsIt) {
    const QString current = File("current.tvb");
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", current));
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrKFil", t.dir.filePath("gone.tvb")));

    const SaverKeyValues v = ReadSaverKey(t.config);
    EXPECT_EQ(v.albumPath, current);
    EXPECT_EQ(UserText("TavrFile"), current);
    EXPECT_FALSE(t.config.Query(Hive::CurrentUser, kSaverKey, "SSCfgReset"));
    EXPECT_FALSE(t.config.Query(Hive::CurrentUser, kSaverKey, "TavrKFil"));
}

// A 29-byte settings record and a 15-byte AV record are rejected for their length. A play folder
// that is a file, and a pattern that does not exist, come back empty.
TEST_F(SaverTest, RecordsAndPathsMustFit) {
    ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavSSCfg", QByteArray(29, '\1')));
    ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavAVCfg", QByteArray(15, '\1')));
    ASSERT_TRUE(t.config.SetString(kSaverKey, "AudPlayDir", File("not-a-folder")));
    ASSERT_TRUE(t.config.SetString(kSaverKey, "BkgPFile", t.dir.filePath("missing.png")));
    const SaverKeyValues v = ReadSaverKey(t.config);
    EXPECT_FALSE(v.cfg || v.avCfg);
    EXPECT_TRUE(v.playDir.isEmpty());
    EXPECT_TRUE(v.bkgPattern.isEmpty());
}

// Everything Save writes comes back from the next Load, bytes nothing interprets included.
TEST_F(SaverTest, SaveThenLoadIsByteExact) {
    const QString album = Album("trip.tvb");
    const QString pattern = File("pattern.png");
    const QString music = Dir("music");
    auto first = Make();
    first->AlbumPath = album;
    first->BkgPatternFile = pattern;
    first->PlayDir = music;
    first->Cfg.SetShowType(2);
    first->Cfg.SetSequence(1);
    first->Cfg.SetShowSecs(17);
    first->Cfg.SetAnimBkg(true);
    first->Cfg.SetOwnBkg(true);
    first->Cfg.SetBkgColor(0x123456);
    first->Cfg.SetColorSecs(200);
    first->Cfg.SetI32(24, -1);  // reserved: written as 0
    first->Cfg.SetVersion(0);   // stamped with the current version
    // Bytes 9 to 15 get distinct values 0xA9 to 0xAF, which only a byte-exact round trip can
    // preserve.
    for (size_t i = 9; i < 16; ++i) first->AVCfg.SetU8(i, uint8_t(0xA0 + i));
    first->AVCfg.SetAudioSource('C');
    // A stale hand-over and a set reset flag, which Save is expected to clear (checked below).
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrKFil", t.dir.filePath("gone.tvb")));
    ASSERT_TRUE(t.config.SetBinary(kSaverKey, "SSCfgReset", QByteArray(1, '\1')));
    ASSERT_TRUE(first->Save());

    // Taken from first after Save, because Save stamps the version and zeroes the reserved field
    // in the holder's own record.
    TTavSSCfgRec expected = first->Cfg;
    EXPECT_EQ(expected.I32(24), 0);
    EXPECT_EQ(expected.Version(), 440);
    // 28 is the record length that a stored settings record must have.
    const auto storedCfg = t.config.QueryBinary(Hive::CurrentUser, kSaverKey, "TavSSCfg", 28);
    ASSERT_TRUE(storedCfg);
    EXPECT_EQ(Hex(*storedCfg), Hex(expected.ToBytes()));
    EXPECT_EQ(t.config.QueryBinary(Hive::CurrentUser, kSaverKey, "SSCfgReset", 1), QByteArray(1, '\0'));
    EXPECT_FALSE(t.config.Query(Hive::CurrentUser, kSaverKey, "TavrKFil"));

    // A fresh holder, so every value checked here comes from the store.
    auto second = Make();
    EXPECT_EQ(Hex(second->Cfg.ToBytes()), Hex(expected.ToBytes()));
    EXPECT_EQ(Hex(second->AVCfg.ToBytes()), Hex(first->AVCfg.ToBytes()));
    EXPECT_EQ(second->AlbumPath, album);
    EXPECT_EQ(second->BkgPatternFile, pattern);
    EXPECT_EQ(second->PlayDir, music);
    // The album named by the stored path is also opened on load.
    EXPECT_EQ(second->Album->Path, album);
}

// A holder made and gone writes nothing, not even the image library's defaulted options; the
// first Save stores those along with its own values.
TEST_F(SaverTest, OnlySaveWrites) {
    // Constructs a holder and destroys it at once, without calling Save.
    Make().reset();
    EXPECT_FALSE(QFileInfo::exists(t.config.Paths().userFile));

    auto s = Make();
    // Construction leaves the image library's options marked dirty, because they were only
    // defaulted.
    ASSERT_TRUE(s->Core->ImgCtx->ImgOptsDirty);
    ASSERT_TRUE(s->Save());
    EXPECT_TRUE(t.config.QueryBinary(Hive::CurrentUser, kSaverKey, "TavSSCfg", 28));
    // Save also writes under the product key, storing both the 36-byte image options and
    // "SavePrfx".
    EXPECT_TRUE(t.config.QueryBinary(Hive::CurrentUser, kProductKey, "ImgOpts", 36));
    EXPECT_TRUE(t.config.QueryString(Hive::CurrentUser, kProductKey, "SavePrfx"));
    // A successful Save clears the dirty mark.
    EXPECT_FALSE(s->Core->ImgCtx->ImgOptsDirty);
}

TEST_F(SaverTest, SaveReportsAStoreThatCannotBeWritten) {
    // A folder where the settings file should be: nothing can be read or written there.
    ASSERT_TRUE(QDir().mkpath(t.config.Paths().userFile));
    auto s = Make();
    s->AlbumPath = File("a.tvb");
    EXPECT_FALSE(s->Save());
    // After a failed Save, the image options stay marked dirty.
    EXPECT_TRUE(s->Core->ImgCtx->ImgOptsDirty) << "options that were not stored count as stored";
}

// With no "TavrFile" under the saver key, the product's "AutoAlbum" is opened, and the user is not
// prompted.
TEST_F(SaverTest, ProductAutoAlbumIsShownWhenTheKeyNamesNone) {
    const QString album = Album("auto.tvb");
    ASSERT_TRUE(t.config.SetString(kProductKey, "AutoAlbum", album));
    auto s = Make();
    EXPECT_EQ(s->AlbumPath, album);
    EXPECT_EQ(s->Album->Path, album);
    EXPECT_TRUE(t.prompt.calls.empty());
}

TEST_F(SaverTest, AnAlbumThatDoesNotOpenLeavesAnEmptyOne) {
    // An empty file is not a valid album.
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", File("broken.tvb")));
    auto s = Make();
    // The holder still gets an album object, but an empty one with no path and no pages. The
    // prompt records that the user was told.
    ASSERT_TRUE(s->Album);
    EXPECT_TRUE(s->Album->Path.isEmpty());
    EXPECT_EQ(s->Album->PageCount, 0);
    EXPECT_FALSE(t.prompt.calls.empty());
}

// The album's own settings apply when nothing of the screensaver's is stored, and under the
// reset flag even when it is.
TEST_F(SaverTest, AlbumSettingsApplyUnlessTheKeyHoldsItsOwn) {
    // The album's own settings use values different from the stored ones (9 against 42 seconds,
    // own background off), so the assertions can tell which source won.
    albumfile::AlbumDesc desc;
    albumfile::Put32(&desc.opts[12], 0);   // album pages
    albumfile::Put32(&desc.opts[16], 2);   // random
    albumfile::Put32(&desc.opts[20], 9);   // show seconds
    desc.opts[24] = 1;                     // animate photos
    desc.opts[28] = 1;                     // titles
    albumfile::Put32(&desc.opts[32], 0x0000FF);
    albumfile::Put16(&desc.opts[38], 30);
    desc.av = {};
    desc.av[0] = 1;
    desc.av[5] = 'P';
    desc.av[6] = 'C';
    const QString albumMusic = Dir("album-music");
    const QString albumPattern = File("album-pattern.png");
    desc.playDir = albumMusic.toUtf8();
    desc.bkgPattern = albumPattern.toUtf8();
    const QString album = Album("own.tvb", desc);

    TTavSSCfgRec stored = TTavSSCfgRec::Defaults(440);
    stored.SetShowSecs(42);
    stored.SetOwnBkg(true);
    TTavAVCfgRec storedAV = TTavAVCfgRec::Defaults();
    const QString ownPattern = File("own-pattern.png");
    const QString ownMusic = Dir("own-music");

    // The same stored values are loaded with the reset flag clear and then set.
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        // Rewritten on each pass so that both passes start from the same store.
        ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", album));
        ASSERT_TRUE(t.config.SetBinary(kSaverKey, "SSCfgReset", QByteArray(1, reset ? '\1' : '\0')));
        ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavSSCfg", stored.ToBytes()));
        ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavAVCfg", storedAV.ToBytes()));
        ASSERT_TRUE(t.config.SetString(kSaverKey, "BkgPFile", ownPattern));
        ASSERT_TRUE(t.config.SetString(kSaverKey, "AudPlayDir", ownMusic));
        auto s = Make();
        if (!reset) {
            EXPECT_EQ(Hex(s->Cfg.ToBytes()), Hex(stored.ToBytes()));
            EXPECT_EQ(Hex(s->AVCfg.ToBytes()), Hex(storedAV.ToBytes()));
            EXPECT_EQ(s->BkgPatternFile, ownPattern);
            EXPECT_EQ(s->PlayDir, ownMusic);
        } else {
            // Under the reset flag, every setting comes from the album's options: pages, random
            // order, 9 seconds, animated photos, titles, blue, and 30 colour seconds.
            EXPECT_EQ(s->Cfg.ShowType(), 0);
            EXPECT_EQ(s->Cfg.Sequence(), 2);
            EXPECT_EQ(s->Cfg.ShowSecs(), 9);
            EXPECT_TRUE(s->Cfg.AnimImage());
            EXPECT_FALSE(s->Cfg.AnimBkg());
            EXPECT_TRUE(s->Cfg.ShowTitles());
            EXPECT_EQ(s->Cfg.BkgColor(), 0x0000FFu);
            EXPECT_EQ(s->Cfg.ColorSecs(), 30);
            EXPECT_FALSE(s->Cfg.OwnBkg());
            // The AV record is the album's as a whole, including the timing byte read back below.
            EXPECT_EQ(Hex(s->AVCfg.ToBytes()), Hex(s->Album->AV.ToBytes()));
            EXPECT_EQ(s->AVCfg.AudioTiming(), 'C');
            EXPECT_EQ(s->BkgPatternFile, albumPattern);
            EXPECT_EQ(Folder(s->PlayDir), albumMusic);
        }
        // The core's copies of the album's AV and options always mirror the album, whichever
        // source the holder took.
        EXPECT_EQ(Hex(s->Core->AlbumAV.ToBytes()), Hex(s->Album->AV.ToBytes()));
        EXPECT_EQ(Hex(s->Core->AlbumOpts.ToBytes()), Hex(s->Album->Opts.ToBytes()));
    }
}

// Colour seconds from 1 to 360 are kept. Values outside that range, such as 0, 361 and -5, load as
// 16, while the endpoints 1 and 360 survive.
TEST_F(SaverTest, ColourSecondsOutOfRangeBecome16) {
    for (const auto& [stored, want] : {std::pair{0, 16}, {361, 16}, {-5, 16}, {1, 1}, {360, 360}}) {
        SCOPED_TRACE(stored);
        TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(440);
        cfg.SetColorSecs(stored);
        ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavSSCfg", cfg.ToBytes()));
        EXPECT_EQ(Make()->Cfg.ColorSecs(), want);
    }
}

// The album's play folder does not exist, so the album's audio folder is used instead.
TEST_F(SaverTest, PlayDirectoryFallsBackToTheAlbumsAudioFolder) {
    albumfile::AlbumDesc desc;
    const QString audio = Dir("audio");
    desc.audioDir = audio.toUtf8();
    desc.playDir = t.dir.filePath("no-such-folder").toUtf8();
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", Album("a.tvb", desc)));
    EXPECT_EQ(Folder(Make()->PlayDir), audio);
}

TEST_F(SaverTest, HelpFileFromTheKeyOrTheBareName) {
    // With no "HlpFile" stored, the bare file name is used.
    EXPECT_EQ(Make()->Core->HlpFile, "TavroSS.chm");
    const QString help = File("help.chm");
    ASSERT_TRUE(t.config.SetString(kSaverKey, "HlpFile", help));
    // A stored path to an existing file replaces the bare name.
    EXPECT_EQ(Make()->Core->HlpFile, help);
}

// The screensaver's gallery and colour options replace the product's; gallery options are
// validated but not upgraded, and the colour period stays the product's.
TEST_F(SaverTest, OwnGalleryAndColourOptionsReplaceTheProducts) {
    TAnClOptsRec productColours = TAnClOptsRec::Defaults();
    productColours.SetShiftRate(1);
    ASSERT_TRUE(t.config.SetBinary(kProductKey, "AnClOpts", productColours.ToBytes()));
    TGalOptsRec gallery = TGalOptsRec::Defaults();
    // An older version with quality 0 and an unrelated byte 75. Only quality changes on load (to
    // 6); version 300 and byte 75 stay as stored.
    gallery.SetVersion(300);
    gallery.SetTileDensity(9);
    gallery.SetQuality(0);
    gallery.SetU8(75, 0x42);
    ASSERT_TRUE(t.config.SetBinary(kSaverKey, "GalOpts", gallery.ToBytes()));
    TAnClOptsRec colours = TAnClOptsRec::Defaults();
    colours.SetSteps(64);
    colours.SetShift(2, 7);
    colours.SetShiftRate(10);
    // Byte 20 is marked so that the byte-exact comparison shows the colour record is taken
    // unchanged.
    colours.SetU8(20, 0x99);
    ASSERT_TRUE(t.config.SetBinary(kSaverKey, "AnClOpts", colours.ToBytes()));

    auto s = Make();
    TGalOptsRec want = gallery;
    want.SetQuality(6);
    EXPECT_EQ(Hex(s->Core->GalOpts.ToBytes()), Hex(want.ToBytes()));
    EXPECT_EQ(Hex(s->Core->AnClOpts.ToBytes()), Hex(colours.ToBytes()));
    // The colour state is decoded from the screensaver's record: 64 steps and shift 7 in slot 2.
    EXPECT_EQ(s->Core->ColorState.Steps, 64);
    EXPECT_EQ(s->Core->ColorState.Shifts[2], 7);
    // The product's record set shift rate 1 and the screensaver's set 10; the expected period is
    // the product's.
    EXPECT_EQ(s->Core->ColorPeriod, 290);
}

TEST_F(SaverTest, ApplyToAlbumLaysTheSettingsOverTheAlbum) {
    for (bool ownBkg : {false, true}) {
        SCOPED_TRACE(ownBkg);
        ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", Album("a.tvb")));
        auto s = Make();
        // Snapshots taken before any change, so the expected options differ from the album only in
        // what ApplyToAlbum sets.
        const TAlbumOpts before = s->Album->Opts;
        const QByteArray albumPattern = s->Album->BkgPattern;
        s->Cfg.SetShowType(2);
        s->Cfg.SetSequence(1);
        s->Cfg.SetShowSecs(11);
        s->Cfg.SetShowTitles(true);
        s->Cfg.SetAnimImage(true);
        s->Cfg.SetAnimBkg(true);
        s->Cfg.SetColorSecs(45);
        s->Cfg.SetOwnBkg(ownBkg);
        s->Cfg.SetBkgColor(0xABCDEF);
        s->BkgPatternFile = t.dir.filePath("own.png");
        s->PlayDir = t.dir.filePath("tunes");
        s->AVCfg.SetLoop(true);
        s->AVCfg.SetU8(12, 0x77);
        s->ApplyToAlbum();

        // The holder's AnimImage maps to the album's AnimPhotos. The background colour is carried
        // over only when OwnBkg is set.
        TAlbumOpts want = before;
        want.SetShowType(2);
        want.SetSequence(1);
        want.SetShowSecs(11);
        want.SetShowTitles(true);
        want.SetAnimPhotos(true);
        want.SetAnimBkg(true);
        want.SetColorSecs(45);
        if (ownBkg) want.SetBkgColor(0xABCDEF);
        EXPECT_EQ(Hex(s->Album->Opts.ToBytes()), Hex(want.ToBytes()));
        // Colour seconds are also kept in milliseconds: 45 s becomes 45000 ms.
        EXPECT_EQ(s->Album->ColorMs, 45000);
        // The pattern file replaces the album's only when OwnBkg is set.
        EXPECT_EQ(s->Album->BkgPattern, ownBkg ? s->BkgPatternFile.toUtf8() : albumPattern);
        // The AV record is copied whole, including the byte 12 set above.
        EXPECT_EQ(Hex(s->Album->AV.ToBytes()), Hex(s->AVCfg.ToBytes()));
        // The album keeps its play folder in its own form, and LocalPath turns it back into the
        // holder's path.
        EXPECT_EQ(s->Album->LocalPath(s->Album->PlayDir), s->PlayDir);
    }
}

}  // namespace
