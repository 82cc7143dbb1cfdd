// The description format of albumwrite and the demo album, read back through TAlbum.
#include <QImage>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "tests/support/album_fixture.h"
#include "tools/lib/album_desc.h"
#include "tools/lib/demo_album.h"
#include "tools/lib/page_report.h"

namespace {

using AlbumTools = AlbumFixture;

// A JSON description is parsed and the parsed fields are checked. It is then written as an album
// file through PutAlbum and reopened with TAlbum, so each field is checked after a full round trip
// through the stored format.
TEST_F(AlbumTools, DescriptionReachesTheAlbum) {
    // The raw string is split so that a 240-character hex string can be spliced into options.hex.
    // The accented title, author and photo name exercise text encoding, and picDir exercises path
    // encoding.
    const QByteArray json = R"({
        "version": 390, "title": "Café", "author": "Zoë", "note": "n",
        "photos": ["a.jpg", "ü.jpg"], "picDir": "/fötos/",
        "options": {"hex": ")" + QByteArray(240, '0') + R"(", "look": "s", "bkgColor": "#102030",
                    "colorSecs": 90, "showType": 2, "doorChoice": 7, "showTitles": true},
        "av": {"source": "C", "random": 0},
        "pages": [{"layout": "R", "slots": [{"slot": 8, "photo": "a.jpg", "title": "T", "texts": ["2", "3"],
                                             "lines": ["x"], "rotation": "l"}]},
                  {"layout": "G"}]
    })";
    albumfile::AlbumDesc d;
    QString why;
    ASSERT_TRUE(albumfile::ParseAlbumDesc(json, d, why)) << why.toStdString();
    ASSERT_EQ(d.pages.size(), 2u);
    ASSERT_EQ(d.pages[0].filledSlots.size(), 1u);
    const albumfile::SlotDesc& s = d.pages[0].filledSlots[0];
    EXPECT_EQ(s.slot, 8);
    // The slot title fills the first attribute and the texts follow in order, so one title and up
    // to four texts fit. The unused places stay empty, and "lines" does not appear among the
    // attributes.
    EXPECT_EQ(s.attrs, (std::array<QByteArray, 5>{"T", "2", "3", "", ""}));
    EXPECT_EQ(s.rotation, 'l');

    TAlbum album(core);
    ASSERT_TRUE(album.Open(PutAlbum("desc.tvb", d)));
    EXPECT_EQ(album.Version, 390);
    // Here é is the single byte 0xE9, not a two-byte UTF-8 sequence.
    EXPECT_EQ(album.Title, "Caf\xe9") << "texts are stored in Windows-1252";
    // Text turns the stored Windows-1252 bytes back into a QString, so the author compares equal
    // to the UTF-8 literal.
    EXPECT_EQ(album.Text(album.Author), QString::fromUtf8("Zoë"));
    // Photo names keep the raw Windows-1252 bytes as well, so ü is the one byte 0xFC.
    EXPECT_EQ(album.PicNames[1], "\xfc.jpg");
    EXPECT_EQ(album.PicDir, QString::fromUtf8("/fötos/").toUtf8()) << "paths are stored as UTF-8";
    // LocalPath decodes the stored UTF-8 bytes back into the path as written in the description.
    EXPECT_EQ(album.LocalPath(album.PicDir), QString::fromUtf8("/fötos/"));
    EXPECT_EQ(album.Opts.LookLetter(), 'S') << "below 440 the lower-case letters are the old ones";
    // "#102030" means red 0x10, green 0x20, blue 0x30; with red in the low byte this reads
    // 0x302010.
    EXPECT_EQ(album.Opts.BkgColor(), 0x302010u) << "COLORREF";
    EXPECT_EQ(album.Opts.ColorSecs(), 90);
    EXPECT_EQ(album.Opts.ShowType(), 2);
    // The description asks for door choice 7, but at version 390 the opened album reports 'o'.
    EXPECT_EQ(album.Opts.DoorChoice(), 'o') << "below 400 the door choice is reset";
    EXPECT_TRUE(album.Opts.ShowTitles());
    EXPECT_EQ(album.Opts.CaptionPoints(), 0) << "hex replaced the whole block";
    // The av source letter lands at character offset 5 of the AV block, and the random flag at
    // byte 8.
    EXPECT_EQ(album.AV.Char(5), 'C');
    EXPECT_EQ(album.AV.U8(8), 0);
    // The second page counts even though it gives only a layout and no slots.
    EXPECT_EQ(album.PageCount, 2);
}

// Each row has one bad part, and the message must name its JSON path (dotted keys, bracketed
// indices) followed by the reason, word for word. With captionCharset 204 the title is checked
// against Windows-1251 instead of Windows-1252.
TEST(AlbumDescription, RejectsWithTheKey) {
    struct Row {
        const char* json;
        const char* why;
    };
    const Row rows[] = {
        {R"({"titel": "x"})", "titel: unknown key"},
        {R"({"title": "日本"})", "title: not representable in Windows-1252"},
        {R"({"options": {"bkgColor": "#12345"}})", "options.bkgColor: expected #RRGGBB"},
        {R"({"options": {"look": "Sx"}})", "options.look: expected one ASCII letter"},
        {R"({"options": {"nope": 1}})", "options.nope: unknown field"},
        {R"({"options": {"hex": "00"}})", "options.hex: expected 240 hex digits"},
        {R"({"av": {"loop": 300}})", "av.loop: outside 0..255"},
        {R"({"pages": [{"slots": [{"slot": 9}]}]})", "pages[0].slots[0].slot: outside 0..8"},
        {R"({"pages": [{"slots": [{"slot": 1, "texts": ["a","b","c","d","e"]}]}]})",
         "pages[0].slots[0].texts: at most four texts (attributes 2 to 5)"},
        {R"({"surfPatterns": ["a"]})", "surfPatterns: expected three paths: ceiling, walls, floor"},
        {R"({"version": 1.5})", "version: expected a whole number"},
        {R"({"options": {"captionCharset": 204}, "title": "Café"})", "title: not representable in Windows-1251"},
        {R"({"options": "00"})", "options: expected 240 hex digits"},
        {R"({"folders": {"music": "/m/"}})", "folders.music: unknown key"},
        {R"({"pages": [{"page": 1}, {"page": 3}]})", "pages[1].page: expected 2, the page's place in the list"},
        {R"({"pages": [{"slots": [{"slot": 1, "occupied": true}]}]})",
         "pages[0].slots[0].occupied: true exactly when the slot names a photo, audio or video"},
        {R"({"pages": [{"layout": "0xg0"}]})", "pages[0].layout: expected one ASCII letter"},
    };
    for (const Row& r : rows) {
        albumfile::AlbumDesc d;
        QString why;
        // A fresh description per row keeps a partial parse of an earlier row from affecting the
        // next.
        EXPECT_FALSE(albumfile::ParseAlbumDesc(r.json, d, why)) << r.json;
        EXPECT_EQ(why, r.why);
    }
    // Errors the parser cannot see are caught by BuildAlbum, such as the same slot twice on one
    // page. Its page numbers count from 1, so pages[0] is "page 1".
    albumfile::AlbumDesc d;
    d.pages = {{.filledSlots = {{.slot = 2}, {.slot = 2}}}};
    albumfile::WrittenFile w;
    QString why;
    EXPECT_FALSE(albumfile::BuildAlbum(d, w, why));
    EXPECT_EQ(why, "page 1: slot 2 is given twice");
    d = albumfile::AlbumDesc();
    // A version of 10000 is refused when the file is built; only the refusal is checked, not the
    // message.
    d.version = 10000;
    EXPECT_FALSE(albumfile::BuildAlbum(d, w, why));
}

// Every string anywhere in a JSON value.
void CollectStrings(const QJsonValue& v, QStringList& out) {
    // The walk visits array elements and object values but not object keys, and it skips numbers
    // and booleans.
    if (v.isString()) out << v.toString();
    if (v.isArray())
        for (const QJsonValue& e : v.toArray()) CollectStrings(e, out);
    if (v.isObject())
        for (const QJsonValue& e : v.toObject()) CollectStrings(e, out);
}

// Every text set on the description must appear somewhere in DescribeAlbum's JSON, whatever key
// holds it. Only the album's own audio and video are pinned to their keys.
TEST_F(AlbumTools, InspectorPrintsEveryTextOfTheAlbum) {
    albumfile::AlbumDesc d;
    d.title = "title", d.author = "author", d.periodFrom = "from", d.periodTo = "to", d.note = "note";
    d.photos = {"p1.jpg", "p2.jpg"};
    d.albumAudio = "theme.mp3", d.albumVideo = "intro.avi";
    d.picDir = "/pics/", d.audioDir = "/sounds/", d.videoDir = "/films/";
    d.fontFace = "Face", d.bkgPattern = "/bkg.png", d.surfPatterns = {"/ceiling.png", "/walls.png", "/floor.png"};
    TAlbum album(core);
    ASSERT_TRUE(album.Open(PutAlbum("texts.tvb", d)));
    QStringList printed;
    // Gathering all string values keeps the check independent of how DescribeAlbum nests its
    // output.
    CollectStrings(DescribeAlbum(album), printed);
    for (const char* text : {"title", "author", "from", "to", "note", "p1.jpg", "p2.jpg", "theme.mp3", "intro.avi",
                             "/pics/", "/sounds/", "/films/", "Face", "/bkg.png", "/ceiling.png",
                             "/walls.png", "/floor.png"})
        EXPECT_TRUE(printed.contains(text)) << text;
    EXPECT_EQ(DescribeAlbum(album)["albumAudio"].toString(), "theme.mp3");
    EXPECT_EQ(DescribeAlbum(album)["albumVideo"].toString(), "intro.avi");
}

TEST_F(AlbumTools, DemoAlbumOpensWithItsPictures) {
    QString path, why;
    // The pictures are made at 160×120 to keep the demo small, and the album goes into a "demo"
    // folder under the fixture's temporary folder.
    ASSERT_TRUE(demo::MakeDemoAlbum(t.dir.path() + "/demo", path, why, QSize(160, 120))) << why.toStdString();
    TAlbum album(core);
    ASSERT_TRUE(album.Open(path));
    // Nothing may be reported through Messages() while the demo album opens.
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(album.PicCount, demo::PictureCount());
    EXPECT_GE(album.PageCount, 6);
    EXPECT_EQ(album.Opts.ShowType(), 0) << "album pages";
    // The photo folder must resolve to "photos" under the folder given to MakeDemoAlbum, which is
    // where the pictures were written.
    EXPECT_EQ(album.LocalPath(album.PicDir), t.dir.path() + "/demo/photos/");
    EXPECT_FALSE(QImage(album.LocalPath(album.BkgPattern)).isNull()) << "a background pattern";
    const QDir photos(album.LocalPath(album.PicDir));
    const QStringList files = photos.entryList(QDir::Files);
    // The photo folder holds exactly one file per demo picture and nothing else.
    EXPECT_EQ(files.size(), demo::PictureCount());
    for (const QString& name : files) {
        const QImage img(photos.filePath(name));
        ASSERT_FALSE(img.isNull()) << name.toStdString();
        // The area is compared, not width and height separately, so a picture turned to 120×160
        // passes too.
        EXPECT_EQ(img.width() * img.height(), 160 * 120) << name.toStdString();
        // A painted picture, not a flat fill.
        QSet<QRgb> colours;
        // Sampling every seventh pixel of a 160×120 picture gives 23 columns by 17 rows, 391
        // samples. More than 20 distinct colours among them rules out a flat fill.
        for (int y = 0; y < img.height(); y += 7)
            for (int x = 0; x < img.width(); x += 7) colours.insert(img.pixel(x, y));
        EXPECT_GT(colours.size(), 20) << name.toStdString();
    }
}

}  // namespace
