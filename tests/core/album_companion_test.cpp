// The companion file: its bytes, which one is read, where it is written, and that a bad one
// changes nothing.
#include <QDirIterator>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/album_fixture.h"

namespace {

using Companion = AlbumFixture;

// Folder, font and pattern texts here all differ from those in Other(), so a test can tell which
// file each field on an opened album came from.
albumfile::AlbumDesc Album() {
    albumfile::AlbumDesc d;
    d.title = "Trip";
    d.picDir = "C:\\Pics\\";
    d.audioDir = "C:\\Audio\\";
    d.fontFace = "Georgia";
    d.bkgPattern = "album.png";
    d.surfPatterns = {"ac.png", "aw.png", "af.png"};
    d.opts[110] = 0xEE;  // a byte nothing interprets travels unchanged
    return d;
}

// The font text names the source: the tests read FontFace after Open to learn which companion was
// loaded, and fall back to "Georgia" from Album() when none was. Bytes 32..35 of opts are the
// background colour, and one surface pattern is left empty so that an empty str is carried too.
albumfile::CompanionDesc Other(const char* font) {
    albumfile::CompanionDesc c;
    c.picDir = "C:\\Other\\";
    c.audioDir = "C:\\OtherAudio\\";
    c.videoDir = "C:\\Video\\";
    c.fontFace = font;
    c.av[5] = 'C';
    albumfile::Put32(&c.opts[32], 0x123456);
    c.playDir = "";
    c.bkgPattern = "companion.png";
    c.surfPatterns = {"cc.png", "", "cf.png"};
    return c;
}

// What the companion may change, for comparing albums.
struct Snapshot {
    // The option and AV blocks are held as raw bytes, so the defaulted == compares them byte for
    // byte, including bytes no accessor reads.
    QByteArray pic, audio, video, opts, font, av, play, bkg;
    std::array<QByteArray, 3> surf;
    bool operator==(const Snapshot&) const = default;
};
// Copies every field that a companion read may replace; the title and other album texts are left
// out because a companion never changes them.
Snapshot Of(const TAlbum& a) {
    return {a.PicDir, a.AudioDir, a.VideoDir, a.Opts.ToBytes(), a.FontFace, a.AV.ToBytes(), a.PlayDir, a.BkgPattern,
            a.SurfPatterns};
}

// Writes the companion once, compares its bytes with those of the separate writer given the same
// values, then reopens the album and writes again, which must give the same bytes.
TEST_F(Companion, WrittenBytesMatchTheLayoutAndRoundTrip) {
    const QString path = PutAlbum("trip.tvb", Album());
    TAlbum album(core);
    ASSERT_TRUE(album.Open(path));
    album.Opts.SetShowFrames(false);
    album.PlayDir = albumDir.toUtf8();  // a play folder that does not exist would become the audio folder
    album.Modified = true;
    // A successful write clears Modified; the failure tests further down check that a failed write
    // leaves it set.
    ASSERT_TRUE(album.WriteCompanion());
    EXPECT_FALSE(album.Modified);
    // The companion goes beside the album, under the album's name with the extension changed from
    // tvb to tvv.
    const QByteArray first = Read(albumDir + "trip.tvv");

    // The independent writer, given the same values, writes the same bytes.
    albumfile::CompanionDesc expected;
    expected.picDir = album.PicDir;
    expected.audioDir = album.AudioDir;
    expected.videoDir = album.VideoDir;
    // The option block is copied as 120 raw bytes and the AV block as 16, the sizes the companion
    // format stores.
    std::copy(album.Opts.data(), album.Opts.data() + 120, expected.opts.begin());
    expected.fontFace = album.FontFace;
    std::copy(album.AV.data(), album.AV.data() + 16, expected.av.begin());
    expected.playDir = album.PlayDir;
    expected.bkgPattern = album.BkgPattern;
    expected.surfPatterns = album.SurfPatterns;
    albumfile::WrittenFile w;
    QString why;
    // On success w.bytes holds the file; on failure why holds the reason.
    ASSERT_TRUE(albumfile::BuildCompanion(expected, w, why));
    EXPECT_EQ(first, w.bytes);

    TAlbum again(core);
    ASSERT_TRUE(again.Open(path));
    // The fresh album must read back exactly what was written, so the companion format carries
    // every field in Snapshot without loss.
    EXPECT_EQ(Of(again), Of(album));
    ASSERT_TRUE(again.WriteCompanion());
    EXPECT_EQ(Read(albumDir + "trip.tvv"), first);
}

// Each row sets up a companion beside the album and a per-user one, each with its own age, and
// checks which one Open reads. The one beside the album is read when it is not older than the
// album. The per-user one wins when it is not older than the one beside the album, or, when it is
// the only one, not older than the album.
TEST_F(Companion, ChosenByModificationTime) {
    struct Row {
        const char* name;
        int besideAge;  // seconds after the album; no file when below -1000
        // Seconds after the album for the copy in the per-user folder, with the same below -1000
        // rule.
        int userAge;
        const char* font;  // read, or the album's own
    };
    const Row rows[] = {
        {"beside_newer", 10, -2000, "Beside"},   {"beside_same_time", 0, -2000, "Beside"},
        {"beside_older", -10, -2000, "Georgia"}, {"user_newer", 10, 20, "User"},
        {"user_same_time", 10, 10, "User"},      {"user_older", 10, 5, "Beside"},
        {"user_only", -2000, 0, "User"},         {"user_only_older", -2000, -1, "Georgia"},
        {"none", -2000, -2000, "Georgia"},
    };
    const QString path = PutAlbum("trip.tvb", Album());
    for (const Row& r : rows) {
        // Both places are cleared first, so a row sees only the files it makes.
        QFile::remove(albumDir + "trip.tvv");
        QFile::remove(core->UserDir + "trip.tvv");
        // Resets the album's time, so every age in the row is measured from it.
        Age(path, 0);
        if (r.besideAge > -1000) Age(PutCompanion("trip.tvv", Other("Beside")), r.besideAge);
        if (r.userAge > -1000) Age(PutCompanion(core->UserDir + "trip.tvv", Other("User")), r.userAge);
        TAlbum album(core);
        ASSERT_TRUE(album.Open(path)) << r.name;
        EXPECT_EQ(album.FontFace, r.font) << r.name;
    }
}

// A companion replaces the folders, the whole 120-byte option block, the AV block and the pattern
// texts, and leaves the album's own texts alone.
TEST_F(Companion, ReadReplacesTheFoldersBlockAndTexts) {
    const QString path = PutAlbum("trip.tvb", Album());
    Age(path, 0);
    Age(PutCompanion("trip.tvv", Other("Beside")), 5);
    TAlbum album(core);
    ASSERT_TRUE(album.Open(path));
    EXPECT_EQ(album.PicDir, "C:\\Other\\");
    EXPECT_EQ(album.VideoDir, "C:\\Video\\");
    EXPECT_EQ(album.Opts.BkgColor(), 0x123456u);
    EXPECT_EQ(album.Opts.CaptionCharset(), 0) << "the whole block comes from the companion";
    EXPECT_EQ(album.AV.Char(5), 'C');
    EXPECT_EQ(album.BkgPattern, "companion.png");
    EXPECT_EQ(album.SurfPatterns, (std::array<QByteArray, 3>{"cc.png", "", "cf.png"}));
    EXPECT_EQ(album.Title, "Trip") << "the album's own texts stay";

    // A companion below version 340 carries no surface patterns: the album's stay.
    albumfile::CompanionDesc old = Other("Old");
    // 330 is below 340, so this file is written without surface patterns.
    old.version = 330;
    Age(PutCompanion("trip.tvv", old), 5);
    // Opening the same object again reloads the album before the companion is applied, so the
    // surface patterns come from the album's file.
    ASSERT_TRUE(album.Open(path));
    EXPECT_EQ(album.FontFace, "Old");
    EXPECT_EQ(album.SurfPatterns, (std::array<QByteArray, 3>{"ac.png", "aw.png", "af.png"}));
}

// Every prefix of a companion: the album stays exactly as its own file has it; a cut str is
// reported.
TEST_F(Companion, EveryPrefixChangesNothing) {
    const QString path = PutAlbum("trip.tvb", Album());
    Age(path, 0);
    TAlbum plain(core);
    ASSERT_TRUE(plain.Open(path));
    // Taken before any companion exists, so it records exactly what the album's own file holds.
    const Snapshot before = Of(plain);

    albumfile::WrittenFile w;
    QString why;
    // Besides the bytes, w.fields gives the byte range and kind of each item, which tells the loop
    // below which item a cut falls inside.
    ASSERT_TRUE(albumfile::BuildCompanion(Other("Beside"), w, why));
    // Cut runs from 0 to one less than the size, so every file written here is shorter than a
    // whole companion.
    for (qint64 cut = 0; cut < w.bytes.size(); ++cut) {
        bool inStr = false;
        // A cut at a field's begin counts as inside it; a str item is reported by the reader, and
        // any other short item fails without a message.
        for (const albumfile::Field& f : w.fields)
            if (f.begin <= cut && cut < f.end) inStr = f.kind == albumfile::FieldKind::Str;
        Age(Put("trip.tvv", w.bytes.left(cut)), 5);
        // Clears the prompts made during earlier cuts, so Messages() holds only those of this open
        // and the read below.
        t.prompt.calls.clear();
        TAlbum album(core);
        ASSERT_TRUE(album.Open(path)) << cut;
        EXPECT_EQ(Of(album), before) << "cut at " << cut;
        // Called after Open has already tried the same file, so the messages counted below come
        // from both reads.
        EXPECT_FALSE(album.ReadCompanion()) << cut;
        const std::vector<QString> messages = Messages();
        if (inStr) {
            ASSERT_EQ(messages.size(), 2u) << cut;
            EXPECT_TRUE(messages[0].startsWith("String Read failure! len=")) << cut;
        } else {
            EXPECT_TRUE(messages.empty()) << cut;
        }
    }
    // The whole file is accepted, which shows that the failures above come from the cuts alone.
    Age(Put("trip.tvv", w.bytes), 5);
    TAlbum album(core);
    ASSERT_TRUE(album.Open(path));
    EXPECT_EQ(album.FontFace, "Beside");
}

// The extension check ignores case: an upper-case album gets an upper-case companion path, and
// writing that companion leaves the album's bytes unchanged.
TEST_F(Companion, UpperCaseAlbumIsNeverOverwritten) {
    const QString path = PutAlbum("TRIP.TVB", Album());
    const QByteArray bytes = Read(path);
    TAlbum album(core);
    ASSERT_TRUE(album.Open(path));
    EXPECT_EQ(album.CompanionPath(), albumDir + "TRIP.TVV");
    ASSERT_TRUE(album.WriteCompanion());
    EXPECT_EQ(Read(path), bytes);
    EXPECT_FALSE(Read(albumDir + "TRIP.TVV").isEmpty());
}

// Only an album with the tvb extension has a companion: the path is empty, the write fails,
// Modified stays set and no new file appears in the folder.
TEST_F(Companion, AlbumWithoutTheExtensionHasNone) {
    const QString path = PutAlbum("trip.dat", Album());
    const QByteArray bytes = Read(path);
    TAlbum album(core);
    ASSERT_TRUE(album.Open(path));
    EXPECT_EQ(album.CompanionPath(), "");
    album.Modified = true;
    EXPECT_FALSE(album.WriteCompanion());
    EXPECT_TRUE(album.Modified);
    EXPECT_EQ(Read(path), bytes);
    EXPECT_EQ(QDir(albumDir).entryList(QDir::Files), QStringList{"trip.dat"});
}

// An existing companion whose name differs only in case is found and read, and a write replaces
// that same file instead of adding a lower-case one, so the folder still holds two files.
TEST_F(Companion, CompanionInAnotherCaseIsReadAndReplaced) {
    const QString path = PutAlbum("trip.tvb", Album());
    Age(path, 0);
    Age(PutCompanion("Trip.TVV", Other("Beside")), 5);
    TAlbum album(core);
    ASSERT_TRUE(album.Open(path));
    EXPECT_EQ(album.FontFace, "Beside");
    album.FontFace = "Changed";
    ASSERT_TRUE(album.WriteCompanion());
    EXPECT_EQ(QDir(albumDir).entryList(QDir::Files, QDir::Name), (QStringList{"Trip.TVV", "trip.tvb"}));
}

TEST_F(Companion, FailedWriteKeepsModifiedAndTheOldFile) {
    const QString path = PutAlbum("trip.tvb", Album());
    // Neither place can take the file: a folder stands where the companion would go, and the
    // per-user folder would have to be made below a plain file.
    ASSERT_TRUE(QDir().mkpath(albumDir + "trip.tvv"));
    // The per-user folder would have to be created under the plain file "blocker", so making it
    // fails; Make rebuilds the core so that UserDir takes this path.
    t.folders.userAppData = Put("blocker", "x") + "/sub";
    core = &t.Make();
    TAlbum album(core);
    ASSERT_TRUE(album.Open(path));
    album.Modified = true;
    EXPECT_FALSE(album.WriteCompanion());
    EXPECT_TRUE(album.Modified);
    // The folder standing in the companion's place is still there, so no file replaced it.
    EXPECT_TRUE(QFileInfo(albumDir + "trip.tvv").isDir());
}

// Runs the body with write permission taken from folder. Root ignores permission bits, so as
// root the body runs with the effective user "nobody".
template <typename Body>
void WithReadOnlyFolder(const QString& root, const QString& folder, Body body) {
    // Under root, chmod alone would not stop writes, so the body has to run as a user the
    // permission bits apply to.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        // 0x7777 grants read, write and execute to every class. Every entry in the tree is opened
        // up, so the unprivileged user can still reach and read the album and its files.
        QFile::setPermissions(root, QFileDevice::Permissions(0x7777));
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) QFile::setPermissions(it.next(), QFileDevice::Permissions(0x7777));
    }
    // Read and execute without write, so the folder can be listed and its files opened, but no
    // file can be created in it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (asRoot) ASSERT_EQ(seteuid(65534), 0);
    body();
    // Root is restored before the permissions, because the unprivileged user cannot change the
    // mode of a folder it does not own.
    if (asRoot) ASSERT_EQ(seteuid(0), 0);
    // Write access is given back so the fixture can delete the folder afterwards.
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
}

// When the album folder cannot take the file, the companion goes to the per-user folder, and a
// later Open finds it there.
TEST_F(Companion, ReadOnlyAlbumFolderSendsItToThePerUserFolder) {
    const QString path = PutAlbum("trip.tvb", Album());
    // The per-user folder is created by the write itself, not when the core is set up.
    ASSERT_FALSE(QFileInfo::exists(core->UserDir)) << "made only when needed";
    TAlbum album(core);
    ASSERT_TRUE(album.Open(path));
    album.FontFace = "Written";
    album.Modified = true;
    WithReadOnlyFolder(t.dir.path(), albumDir, [&] {
        EXPECT_TRUE(album.WriteCompanion());
        EXPECT_FALSE(album.Modified);
        TAlbum reread(core);
        // Opened while the album folder is still read-only, so the font can only have come from
        // the per-user copy.
        EXPECT_TRUE(reread.Open(path));
        EXPECT_EQ(reread.FontFace, "Written");
    });
    EXPECT_FALSE(QFileInfo::exists(albumDir + "trip.tvv"));
    EXPECT_TRUE(QFileInfo::exists(core->UserDir + "trip.tvv"));
}

}  // namespace
