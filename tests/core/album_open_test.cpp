// Opening albums: messages, cut files, the per-user copy, path repair.
#include <gtest/gtest.h>

#include "core/album_text.h"
#include "tests/support/album_fixture.h"

namespace {

using AlbumOpen = AlbumFixture;

// Sample builds a two-page album with two photos and three surface patterns, one of them empty;
// the title holds the single byte \xe9, and layoutPrefixN is set only for versions 310 to 319, so
// Sample(310) sets it and Sample(440) does not.
albumfile::AlbumDesc Sample(int version) {
    albumfile::AlbumDesc d;
    d.version = version;
    d.title = "Caf\xe9";
    d.author = "Ann";
    d.note = "note";
    d.photos = {"a.jpg", "b.jpg"};
    d.albumAudio = "intro.mp3";
    d.picDir = "C:\\Nowhere\\";
    d.bkgPattern = "bkg.png";
    d.surfPatterns = {"c.png", "", "f.png"};
    d.layoutPrefixN = version >= 310 && version < 320;
    d.pages = {{.layout = 'G', .filledSlots = {{.slot = 0, .photo = "a.jpg", .attrs = {"A"}, .lines = {"l1"}}}},
               {.layout = 'R', .filledSlots = {{.slot = 4, .photo = "b.jpg"}}}};
    return d;
}

// Open reads only the head here: the file stays open read-only and sits at AfterPageSecPos, so
// later page reads go on from that position.
TEST_F(AlbumOpen, ReadsTheHeadAndKeepsTheFileOpen) {
    const QString path = PutAlbum("trip.tvb", Sample(440));
    TAlbum album(core);
    ASSERT_TRUE(album.Open(path));
    EXPECT_EQ(album.Path, path);
    EXPECT_EQ(album.Version, 440);
    EXPECT_EQ(album.Title, "Caf\xe9");
    // Title keeps the stored byte, and Text turns it into a QString: the byte \xe9 becomes é.
    EXPECT_EQ(album.Text(album.Title), QString::fromUtf8("Café"));
    EXPECT_EQ(album.PageCount, 2);
    EXPECT_EQ(album.PageOffs.size(), 1u);
    EXPECT_FALSE(album.Modified);
    ASSERT_TRUE(album.File);
    EXPECT_TRUE(album.File->isOpen());
    EXPECT_EQ(album.File->openMode(), QIODevice::ReadOnly);
    EXPECT_EQ(album.File->pos(), album.AfterPageSecPos);
    EXPECT_TRUE(Messages().empty());
}

// The second Open reads a version 300 album after a 440 one. The note, the first surface pattern
// and the first option byte come back empty or zero, so values from the first album are cleared
// rather than carried over.
TEST_F(AlbumOpen, ReopeningStartsFromAnEmptyAlbum) {
    TAlbum album(core);
    ASSERT_TRUE(album.Open(PutAlbum("new.tvb", Sample(440))));
    ASSERT_TRUE(album.Open(PutAlbum("old.tvb", Sample(300))));
    EXPECT_EQ(album.Version, 300);
    EXPECT_EQ(album.AlbumNote, "");
    EXPECT_EQ(album.SurfPatterns[0], "");
    EXPECT_EQ(album.Opts.U8(0), 0);
}

// Each failure adds one message, in the order of the calls, and a failed Open leaves File null.
TEST_F(AlbumOpen, MissingFileAndBadHeaderAreReported) {
    TAlbum album(core);
    EXPECT_FALSE(album.Open(albumDir + "none.tvb"));
    // These bytes do not form a valid header, so Open reports the album as invalid rather than as
    // unreadable.
    const QString bad = Put("bad.tvb", "TavroVerAB.CD" + QByteArray(50, '\0'));
    EXPECT_FALSE(album.Open(bad));
    EXPECT_FALSE(album.File);
    EXPECT_EQ(Messages(), (std::vector<QString>{albumDir + "none.tvb could not be opened!", bad + " is not a valid Album!"}));
}

// Every prefix of an album opened as an album: a cut header is no album, a cut str is reported
// by the str reader, any other cut item fails silently, and a cut after the page section opens
// (the pages are read later).
TEST_F(AlbumOpen, EveryPrefixOfAnAlbum) {
    // Each version is cut at every byte count from 0 up to one short of the whole file.
    for (int version : {310, 440}) {
        albumfile::WrittenFile w;
        QString why;
        ASSERT_TRUE(albumfile::BuildAlbum(Sample(version), w, why));
        for (qint64 cut = 0; cut < w.bytes.size(); ++cut) {
            const albumfile::Field* in = nullptr;
            // in is the head field that holds the cut. Fields that end after headEnd are never
            // chosen, so any cut past the head leaves in null and the album must open.
            for (const albumfile::Field& f : w.fields)
                if (f.begin <= cut && cut < f.end && f.end <= w.headEnd) in = &f;
            const QString path = Put("cut.tvb", w.bytes.left(cut));
            // Recorded prompt calls are cleared so each cut's messages stand alone.
            t.prompt.calls.clear();
            TAlbum album(core);
            const bool opened = album.Open(path);
            const std::string where = "version " + std::to_string(version) + " cut at " + std::to_string(cut);
            const std::vector<QString> messages = Messages();
            if (!in) {
                EXPECT_TRUE(opened) << where;
                EXPECT_TRUE(messages.empty()) << where;
            } else if (in->kind == albumfile::FieldKind::Header) {
                EXPECT_FALSE(opened) << where;
                EXPECT_EQ(messages, std::vector<QString>{path + " is not a valid Album!"}) << where;
            } else if (in->kind == albumfile::FieldKind::Str) {
                EXPECT_FALSE(opened) << where;
                ASSERT_EQ(messages.size(), 1u) << where;
                EXPECT_TRUE(messages[0].startsWith("String Read failure! len=")) << where;
            } else {
                EXPECT_FALSE(opened) << where;
                EXPECT_TRUE(messages.empty()) << where << " " << in->name.constData();
            }
        }
    }
}

// The title's length is the little-endian value 0x012c, which is 300, but only 270 bytes follow,
// so the string read runs out.
TEST_F(AlbumOpen, StringFailureNamesWhatWasRead) {
    QByteArray file = albumfile::HeaderFor(440);
    file += QByteArray("\x2c\x01\x00\x00", 4) + QByteArray(270, 'x');  // a title of 300 bytes, cut after 270
    const QString path = Put("cut.tvb", file);
    TAlbum album(core);
    EXPECT_FALSE(album.Open(path));
    // The message reports len=0 and 259 of the bytes that were read.
    EXPECT_EQ(Messages(), std::vector<QString>{"String Read failure! len=0 str=" + QString(259, 'x')});
}

// Copy ages 0 and 10 open the per-user copy and switch Path to it; age -10 keeps the album beside.
TEST_F(AlbumOpen, PerUserCopyOfTheAlbumWhenNotOlder) {
    const QString beside = PutAlbum("trip.tvb", Sample(440));
    albumfile::AlbumDesc other = Sample(440);
    other.title = "user copy";
    const QString copy = PutAlbum(core->UserDir + "trip.tvb", other);
    for (auto [copyAge, expected] : {std::pair{0, "user copy"}, {10, "user copy"}, {-10, "Caf\xe9"}}) {
        Age(beside, 0);
        Age(copy, copyAge);
        TAlbum album(core);
        ASSERT_TRUE(album.Open(beside));
        EXPECT_EQ(album.Title, expected) << copyAge;
        EXPECT_EQ(album.Path, copyAge >= 0 ? copy : beside);
    }
}

// Each stored folder is looked for by its trailing name, in other case and with either separator.
// A file that is found nowhere keeps its stored bytes, while PlayDir falls back to AudioDir.
TEST_F(AlbumOpen, StoredPathsAreRepaired) {
    const QString common = core->CommonDir;
    const QString program = core->Folders().programDir;
    for (const QString& folder : {common + "Trip", albumDir + "Music", program + "clips", albumDir + "Photos"})
        ASSERT_TRUE(QDir().mkpath(folder));
    Put(albumDir + "Patterns/paper.png", "x");
    Put(albumDir + "Photos/Patterns/stone.png", "x");
    Put(common + "Trip/marble.png", "x");

    albumfile::AlbumDesc d = Sample(440);
    d.picDir = (albumDir + "PHOTOS\\").toUtf8();                // another case, Windows separator
    d.audioDir = "C:\\Users\\ann\\Music\\";                      // found beside the album
    d.videoDir = "E:\\Video\\clips\\";                           // found in the program's folder
    d.playDir = "C:\\Gone\\";                                    // nowhere: the audio folder is taken
    d.bkgPattern = "D:\\Old\\Patterns\\paper.png";               // in the album's Patterns folder
    d.surfPatterns = {"D:\\x\\stone.png", "D:\\Trip\\marble.png", "D:\\none.png"};
    TAlbum album(core);
    ASSERT_TRUE(album.Open(PutAlbum("trip.tvb", d)));
    EXPECT_EQ(album.LocalPath(album.PicDir), albumDir + "Photos/");
    EXPECT_EQ(album.LocalPath(album.AudioDir), albumDir + "Music/");
    EXPECT_EQ(album.LocalPath(album.VideoDir), program + "clips/");
    EXPECT_EQ(album.PlayDir, album.AudioDir);
    EXPECT_EQ(album.LocalPath(album.BkgPattern), albumDir + "Patterns/paper.png");
    EXPECT_EQ(album.LocalPath(album.SurfPatterns[0]), albumDir + "Photos/Patterns/stone.png");
    EXPECT_EQ(album.LocalPath(album.SurfPatterns[1]), common + "Trip/marble.png");
    EXPECT_EQ(album.SurfPatterns[2], "D:\\none.png") << "kept when found nowhere";
}

// Both the common folder and the album's folder hold a Trip folder, and the common one is taken.
TEST_F(AlbumOpen, FolderFoundInTheCommonFolderFirst) {
    ASSERT_TRUE(QDir().mkpath(core->CommonDir + "Trip"));
    ASSERT_TRUE(QDir().mkpath(albumDir + "Trip"));
    albumfile::AlbumDesc d = Sample(440);
    d.picDir = "C:\\Pictures\\Trip\\";
    TAlbum album(core);
    ASSERT_TRUE(album.Open(PutAlbum("trip.tvb", d)));
    EXPECT_EQ(album.LocalPath(album.PicDir), core->CommonDir + "Trip/");
}

// A folder that exists exactly as stored is kept unchanged as bytes. An empty PlayDir stays empty
// and does not take AudioDir.
TEST_F(AlbumOpen, ExistingPathsAreKeptByteForByte) {
    albumfile::AlbumDesc d = Sample(440);
    d.picDir = albumDir.toUtf8();
    d.playDir = "";
    TAlbum album(core);
    ASSERT_TRUE(album.Open(PutAlbum("trip.tvb", d)));
    EXPECT_EQ(album.PicDir, albumDir.toUtf8());
    EXPECT_EQ(album.PlayDir, "");
}

}  // namespace

namespace {

// Each row builds its own core whose work-area callback returns that row's area. The letter is 'l'
// only when the width is over 920 and the height is over 720: 921x721 gives 'l', while 920x900 and
// 1000x720 give 'n'. With no area at all the letter is 'n'.
TEST(AlbumReset, PageSizeLetterFromTheWorkArea) {
    struct Row {
        std::optional<QSize> area;
        char letter;
    };
    for (const Row& r : {Row{QSize(1024, 768), 'l'}, Row{QSize(920, 900), 'n'}, Row{QSize(1000, 720), 'n'},
                         Row{QSize(921, 721), 'l'}, Row{std::nullopt, 'n'}}) {
        TestCore t;
        TAppCore core(nullptr, QStringLiteral("TavroSS"),
                      TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, [&] { return r.area; }});
        TAlbum album(&core);
        EXPECT_EQ(album.Opts.PageSize(), r.letter) << (r.area ? r.area->width() : 0);
        EXPECT_EQ(album.Opts.ColorSecs(), 16);
        EXPECT_EQ(album.AV.AudioSource(), 'P');
        EXPECT_EQ(album.FontFace, "Arial");
        EXPECT_EQ(album.Version, 440);
    }
}

}  // namespace
