// albuminspect's JSON given to albumwrite writes the same album back: inspected again it prints
// the same, and an album the writer made comes back byte for byte.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/album_opts.h"
#include "tests/support/album_file.h"
#include "tests/tools/tool_run.h"

namespace {

using albumfile::AlbumDesc;
using albumfile::PageDesc;
using albumfile::SlotDesc;

QByteArray Cp1252(const char* utf8) { return QString::fromUtf8(utf8).toLatin1(); }  // its Latin-1 part

// Every text and path of the head, three pages of each layout with full and bare slots.
AlbumDesc Everything(int version) {
    AlbumDesc d;
    d.version = version;
    d.title = Cp1252("Café"), d.author = "A. Author", d.periodFrom = "1999", d.periodTo = "2004";
    d.note = "A note\r\nover lines";
    d.photos = {"one.jpg", Cp1252("zwö.jpg")};
    d.albumAudio = "theme.mp3", d.albumVideo = "C:\\Films\\intro.avi";
    d.picDir = "/no/such/photos/", d.audioDir = "/no/such/audio/", d.videoDir = "D:\\Video\\";
    // A play folder that is nowhere reads as the audio folder: this one reads as itself.
    d.playDir = d.audioDir, d.bkgPattern = "/no/such/bkg.png";
    d.surfPatterns = {"/no/such/ceiling.png", "/no/such/walls.png", "/no/such/floor.png"};
    d.fontFace = "Verdana";
    d.opts[TAlbumOpts::kShowType] = 2;
    d.av[5] = 'C';
    d.pages = {
        PageDesc{.layout = 'R',
                 .filledSlots = {{.slot = 0,
                                  .photo = "one.jpg",
                                  .attrs = {"Title", "two", "three", "", Cp1252("fünf")},
                                  .lines = {"first line", "second line"},
                                  .audio = "waves.ogg",
                                  .video = "clip.ogv",
                                  .rotation = 'r',
                                  .attr8 = "extra"},
                                 {.slot = 4, .attrs = {"a title and no photo"}},
                                 {.slot = 8, .photo = "zw\xc3\xb6.jpg", .rotation = 'l'}}},
        PageDesc{.layout = 'G', .filledSlots = {{.slot = 2, .photo = "one.jpg", .rotation = 'u'}}},
        PageDesc{.layout = 'M'},
    };
    return d;
}

// An album whose texts are in Cyrillic (Windows-1251): its texts are written in that set again.
AlbumDesc Cyrillic() {
    AlbumDesc d = Everything(albumfile::kCurrentVersion);
    d.opts[TAlbumOpts::kCaptionCharset] = 204;
    d.title = "\xcf\xf0\xe8\xe2\xe5\xf2";  // "Привет"
    d.pages[0].filledSlots[0].lines = {"\xec\xe8\xf0"};  // "мир"
    return d;
}

// Before 4.40 the looks were lower-case letters; the reader shows them upper-case.
AlbumDesc OldLook() {
    AlbumDesc d = Everything(390);
    d.opts[TAlbumOpts::kLookLetter] = 'c';
    return d;
}

// A path written on Windows, in its character set: it is written back in UTF-8, as this program
// writes paths, and names the same file.
AlbumDesc WindowsPath() {
    AlbumDesc d = Everything(albumfile::kCurrentVersion);
    d.pages[0].filledSlots[2].photo = Cp1252("C:\\Bilder\\zwö.jpg");
    return d;
}

// Bytes that are no letters where letters belong: the inspector prints them as numbers.
AlbumDesc NoLetters() {
    AlbumDesc d = Everything(albumfile::kCurrentVersion);
    d.pages[1].layout = '\0';
    d.pages[1].filledSlots[0].rotation = '\x07';
    return d;
}

struct RoundTrip {
    const char* name;
    AlbumDesc (*album)();
    bool sameBytes;  // where the reader shows the file as it is
};

void PrintTo(const RoundTrip& r, std::ostream* os) { *os << r.name; }

class AlbumRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(AlbumRoundTrip, InspectedAndWrittenBackIsTheSameAlbum) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path() + "/home";
    const QString first = WriteTestAlbum(dir.path() + "/first.tvb", GetParam().album());

    const ToolRun inspected = RunTool("albuminspect", {first}, dir.path(), home);
    ASSERT_EQ(inspected.exitCode, 0) << inspected.err.toStdString();
    QFile json(dir.path() + "/first.json");
    ASSERT_TRUE(json.open(QIODevice::WriteOnly) && json.write(inspected.out) == inspected.out.size());
    json.close();

    const ToolRun written = RunTool("albumwrite", {json.fileName(), dir.path() + "/second.tvb"}, dir.path(), home);
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    const ToolRun again = RunTool("albuminspect", {dir.path() + "/second.tvb"}, dir.path(), home);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(again.out.toStdString(), inspected.out.toStdString());
    EXPECT_EQ(again.err, inspected.err);

    QFile a(first), b(dir.path() + "/second.tvb");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    if (GetParam().sameBytes) {
        const QByteArray was = a.readAll(), is = b.readAll();
        qsizetype at = 0;
        while (at < was.size() && at < is.size() && was[at] == is[at]) ++at;
        EXPECT_EQ(at, was.size()) << "the album's bytes differ from byte " << at;
        EXPECT_EQ(is.size(), was.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Albums, AlbumRoundTrip, ::testing::Values(
    RoundTrip{"Current", [] { return Everything(albumfile::kCurrentVersion); }, true},
    RoundTrip{"Version300", [] { return Everything(300); }, true},
    RoundTrip{"Version315", [] { return Everything(315); }, true},
    // Below 3.40 the reader gives the gallery's fields their old values, whatever the file holds.
    RoundTrip{"Version330", [] { return Everything(330); }, false},
    RoundTrip{"Version390OldLook", OldLook, true},
    RoundTrip{"Cyrillic", Cyrillic, true},
    RoundTrip{"NoLetters", NoLetters, true},
    RoundTrip{"WindowsPath", WindowsPath, false}),
    [](const ::testing::TestParamInfo<RoundTrip>& i) { return std::string(i.param.name); });

}  // namespace
