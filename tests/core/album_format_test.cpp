// The album and companion formats read from bytes: hand-made files of an old and a current
// version, the str encoding, every version gate against files from the independent writer, and
// every cut of a file.
#include <QBuffer>
#include <gtest/gtest.h>

#include "core/album_format.h"
#include "core/album_text.h"
#include "tools/lib/album_writer.h"

namespace {

// Builds files byte by byte, apart from both the reader and the writer.
struct Bytes {
    // Bytes accumulate here in the order the Bytes calls are made.
    QByteArray b;
    // Appends bytes as they are, with no length in front.
    Bytes& Raw(const QByteArray& s) { b += s; return *this; }
    Bytes& U8(int v) { b += char(v); return *this; }
    // Four bytes, least significant first: 0x1FF gives FF 01 00 00. A negative value gives its
    // two's-complement bytes, which is how the negative-length str case is built.
    Bytes& I32(int64_t v) {
        for (int i = 0; i < 4; ++i) b += char(uint8_t(uint64_t(v) >> (8 * i)));
        return *this;
    }
    // A str item is a four-byte length followed by that many bytes, with no terminator.
    Bytes& Str(const QByteArray& s) { return I32(s.size()).Raw(s); }
};

// Wraps the bytes in a read-only QBuffer and resets the head (with 'n') before the read. When
// asked, it also passes back the reader's record of a failed str.
HeadRead ReadHead(const QByteArray& bytes, TAlbumHead& head, StrFailure* failure = nullptr) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    AlbumReader in(buf);
    ResetAlbumHead(head, 'n');
    const HeadRead r = ReadAlbumHead(in, head);
    if (failure) *failure = in.Failure();
    return r;
}

// The 13 header characters plus a zero byte make 14 bytes; the str tests skip that same 14.
QByteArray Header(const char* text) { return QByteArray(text, 13) + '\0'; }

TEST(AlbumHead, HandMadeVersion310TakesTheOldLayout) {
    Bytes f;
    // The single byte after the author lands in option byte 0.
    f.Raw(Header("TavroVer03.10")).Str("Summer").Str("Ann").U8(7).Str("June").Str("July");
    f.U8(1).U8(2).U8(3);                          // option bytes 9..11
    f.I32(2).Str("a.jpg").Str("b.jpg");          // photo names
    f.U8('A');                                    // page type
    f.Str("intro.mp3").Str("");                   // album audio and video
    f.Str("C:\\Pics\\").Str("D:\\Aud\\").Str(""); // photo, audio, video folder
    f.I32(0x1FF).U8('n').U8('G');                 // caption flags; "n" prefix, then the layout
    f.I32(0).I32(2).I32(7);                       // show type, sequence, seconds
    f.U8(1).U8(0).U8(1).U8(1).U8(1).U8(0);        // option bytes 24..29
    // The 16-byte AV block; its sixth byte, 'F', is read back as AV.Char(5).
    f.Raw(QByteArray("\x01\x00\x01\x01\x00" "F" "P" "\x01\x00\x00\x00\x00\x00\x00\x00\x00", 16));
    f.Str("");                                    // play directory
    f.I32(0x112233);                              // background colour
    f.Str("bkg.jpg");
    // Page count, first page offset and the page interval; only the first offset goes into
    // PageOffs, so the later pages are found when they are read.
    f.I32(4).I32(900).I32(99);                    // page section

    TAlbumHead h;
    ASSERT_EQ(ReadHead(f.b, h), HeadRead::Complete);
    EXPECT_EQ(h.Version, 310);
    EXPECT_EQ(h.Title, "Summer");
    EXPECT_EQ(h.Author, "Ann");
    EXPECT_EQ(h.PeriodFrom, "June");
    EXPECT_EQ(h.PeriodTo, "July");
    EXPECT_EQ(h.AlbumNote, "");
    EXPECT_EQ(h.PicCount, 2);
    EXPECT_EQ(h.PicNames, (std::vector<QByteArray>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(h.AlbumAudio, "intro.mp3");
    EXPECT_EQ(h.PicDir, "C:\\Pics\\");
    EXPECT_EQ(h.AudioDir, "D:\\Aud\\");
    // Version 3.10 carries no font, so the head keeps the default face.
    EXPECT_EQ(h.FontFace, "Arial");
    EXPECT_EQ(h.BkgPattern, "bkg.jpg");
    EXPECT_EQ(h.AV.Char(5), 'F');
    const TAlbumOpts& o = h.Opts;
    EXPECT_EQ(o.U8(0), 7);
    EXPECT_EQ(o.PageType(), 'A');
    EXPECT_EQ(o.CaptionFlags(), 0x1FF);
    EXPECT_EQ(o.DefLayout(), 'G');
    EXPECT_EQ((std::array{o.U8(9), o.U8(10), o.U8(11)}), (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(o.ShowType(), 0);
    EXPECT_EQ(o.Sequence(), 2);
    EXPECT_EQ(o.ShowSecs(), 7);
    EXPECT_TRUE(o.AnimPhotos());
    EXPECT_FALSE(o.AnimBkg());
    EXPECT_TRUE(o.ShowTitles());
    EXPECT_EQ(o.BkgColor(), 0x112233u);
    // Upgrades of a 3.10 block: the gallery fields and frame choices of later versions.
    EXPECT_EQ(o.BordersColor(), 0x3F341Du);
    EXPECT_EQ(o.ColorSecs(), 16);
    EXPECT_EQ(o.ShowFrameChoice(), 'y');
    EXPECT_EQ(h.PageCount, 4);
    EXPECT_EQ(h.FirstPageOff, 900);
    EXPECT_EQ(h.PageSecInt, 99);
    EXPECT_EQ(h.PageOffs, std::vector<int>{900});
    // The page section is the last 12 bytes (three four-byte ints), so it starts 12 bytes before
    // the end and ends at the end.
    EXPECT_EQ(h.AfterPageSecPos, f.b.size());
    EXPECT_EQ(h.PageSecPos, f.b.size() - 12);
    // ColorMs is the colour time in milliseconds: 16 seconds gives 16000.
    EXPECT_EQ(h.ColorMs, 16000);
}

// From version 3.20 on, the 120-byte option block is stored whole; at 4.40 every byte must come
// back unchanged.
TEST(AlbumHead, HandMadeVersion440KeepsItsBlock) {
    QByteArray opts(120, '\0');
    // Fills the block with a cycling pattern, so any shift in where the block is read changes the
    // bytes compared below.
    for (int i = 0; i < 120; ++i) opts[i] = char(0x40 + i % 50);
    opts[108] = 'S';                       // look letter
    // Colour seconds are a 16-bit value, low byte first, at offset 38: 30 gives ColorMs 30000.
    opts[38] = 30, opts[39] = 0;           // colour seconds
    // The door, frame and border choices, at the same offsets GateProbe uses.
    opts[84] = 5, opts[86] = 3, opts[87] = 2;
    Bytes f;
    f.Raw(Header("TavroVer04.40")).Str("T").Str("A").Str("from").Str("to").Str("note");
    // Photo count 0, album audio and video, then the photo folder and the audio and video folders.
    f.I32(0).Str("").Str("").Str("/pics/").Str("").Str("");
    f.Raw(opts).Str("Verdana");
    f.Raw(QByteArray(16, '\x02')).Str("/music/");
    // The background pattern, then the three surface patterns, the middle one empty.
    f.Str("").Str("ceil.jpg").Str("").Str("floor.jpg");
    f.I32(0).I32(1234).I32(0);

    TAlbumHead h;
    ASSERT_EQ(ReadHead(f.b, h), HeadRead::Complete);
    EXPECT_EQ(h.Version, 440);
    EXPECT_EQ(h.AlbumNote, "note");
    EXPECT_EQ(h.Opts.ToBytes(), opts);
    EXPECT_EQ(h.FontFace, "Verdana");
    EXPECT_EQ(h.AV.ToBytes(), QByteArray(16, '\x02'));
    EXPECT_EQ(h.PlayDir, "/music/");
    EXPECT_EQ(h.SurfPatterns, (std::array<QByteArray, 3>{"ceil.jpg", "", "floor.jpg"}));
    EXPECT_EQ(h.ColorMs, 30000);
    EXPECT_TRUE(h.PageOffs.empty()) << "a page count of 0 means no pages";
}

// The version is taken from the digits among the last five header characters, others skipped, and
// the prefix is not checked: "1a2b3" gives 123. A header with no digits gives 0, and the head read
// rejects it.
TEST(AlbumHead, HeaderVersion) {
    struct Row { const char* text; int version; };
    for (const Row& r : {Row{"TavroVer04.40", 440}, Row{"TavroVer03.10", 310}, Row{"XXXXXXXX1a2b3", 123},
                         Row{"TavroVer99999", 99999}, Row{"TavroVerxx.yy", 0}}) {
        const QByteArray h = Header(r.text);
        EXPECT_EQ(VersionFromHeader(reinterpret_cast<const uint8_t*>(h.constData())), r.version) << r.text;
    }
    TAlbumHead head;
    EXPECT_EQ(ReadHead(Header("TavroVerxx.yy") + QByteArray(100, '\0'), head), HeadRead::BadHeader);
}

// The str encoding, read as the title of an otherwise complete album.
struct StrCase {
    const char* name;
    QByteArray item;       // the bytes of the str item
    bool complete;         // the item is followed by the rest of the album
    bool ok;
    QByteArray text;       // the text read, or the text reported with the failure
    // The length the reader reports along with the failure.
    int failLen;
};

class AlbumStr : public ::testing::TestWithParam<StrCase> {};

TEST_P(AlbumStr, ReadsOrReports) {
    const StrCase& c = GetParam();
    // The str under test stands where the title goes, right after the header.
    QByteArray bytes = Header("TavroVer04.40") + c.item;
    if (c.complete) {
        albumfile::AlbumDesc d;
        albumfile::WrittenFile w;
        QString why;
        ASSERT_TRUE(albumfile::BuildAlbum(d, w, why));
        // The 14 header bytes plus the four-byte length of the writer's empty title.
        bytes += w.bytes.mid(14 + 4);  // the writer's album after its empty title
    }
    TAlbumHead h;
    StrFailure failure;
    const HeadRead r = ReadHead(bytes, h, &failure);
    if (c.ok) {
        ASSERT_EQ(r, HeadRead::Complete);
        EXPECT_EQ(h.Title, c.text);
        EXPECT_EQ(h.FontFace, "Arial") << "the next items are read from the right place";
    } else {
        ASSERT_EQ(r, HeadRead::StringFailed);
        EXPECT_EQ(failure.len, c.failLen);
        EXPECT_EQ(failure.text, c.text);
    }
}

// Just the four-byte length of a str, so a case can follow it with fewer bytes than it declares.
QByteArray Len(int64_t n) { return Bytes().I32(n).b; }
QByteArray Letters(int n) {
    QByteArray s;
    for (int i = 0; i < n; ++i) s += char('a' + i % 26);
    return s;
}

// Strs are read in chunks of 259 bytes, so 300 bytes are 259 and then 41. A zero byte ends the
// text of its chunk only: "ab", a zero and 297 letters keep "ab" from the first chunk and all 41
// letters of the second. A length of zero or below reads as empty. When the bytes run out, the
// text of the chunks already read is reported. Two bytes 05 01 report the partial length 0x105.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlbumStr,
    ::testing::Values(
        StrCase{"two_chunks", Len(300) + Letters(300), true, true, Letters(300), 0},
        StrCase{"exactly_one_chunk", Len(259) + Letters(259), true, true, Letters(259), 0},
        StrCase{"zero_length", Len(0), true, true, "", 0},
        StrCase{"negative_length", Len(-5), true, true, "", 0},
        StrCase{"zero_byte_cuts_its_chunk", Len(300) + "ab" + QByteArray(1, '\0') + Letters(297), true, true,
                "ab" + Letters(297).right(41), 0},
        StrCase{"cut_in_second_chunk", Len(300) + Letters(270), false, false, Letters(259), 0},
        StrCase{"cut_in_first_chunk", Len(300) + Letters(10), false, false, "", 0},
        StrCase{"cut_in_length", Bytes().U8(5).U8(1).b, false, false, "", 0x105},
        StrCase{"huge_length_short_file", Len(0x7FFFFFFF) + Letters(40), false, false, "", 0}),
    [](const ::testing::TestParamInfo<StrCase>& i) { return std::string(i.param.name); });

// One description that makes every version gate visible, written at each boundary.
albumfile::AlbumDesc GateProbe(int version) {
    albumfile::AlbumDesc d;
    d.version = version;
    d.title = "T";
    d.note = "N";
    d.photos = {"p1.jpg", "p2.jpg", "p3.jpg"};
    d.albumAudio = "album.mp3";
    d.picDir = "/pics/";
    d.audioDir = "/audio/";
    d.fontFace = "Verdana";
    d.av[5] = 'C';
    d.playDir = "/play/";
    d.bkgPattern = "bkg.png";
    d.surfPatterns = {"c.png", "w.png", "f.png"};
    // Versions from 310 on put the 'n' prefix before the layout letter, as the hand-made 3.10 file
    // does.
    d.layoutPrefixN = version >= 310;
    auto& o = d.opts;
    o[1] = 'A';
    o[8] = 'G';
    albumfile::Put32(&o[20], 9);         // seconds
    albumfile::Put32(&o[32], 0x445566);  // background colour
    albumfile::Put16(&o[36], 14);        // caption points
    albumfile::Put16(&o[38], 30);        // colour seconds
    albumfile::Put32(&o[60], 0x0A0B0C);  // ceiling colour
    albumfile::Put32(&o[80], 0x010203);  // borders colour
    // Door, frame and border choices 5, 3 and 2, which the reader keeps only from 400 on.
    o[84] = 5, o[86] = 3, o[87] = 2, o[97] = 1;
    o[108] = 's';
    // Show-frame choice and width, which the reader keeps only from 420 on.
    o[112] = 'o', o[113] = 20;
    // One page with slot 0 filled, so the head has a page count of 1 and one page offset.
    d.pages = {albumfile::PageDesc{.layout = 'R', .filledSlots = {{.slot = 0, .photo = "p1.jpg"}}}};
    return d;
}

// Each flag says whether a file of that version carries the part, so the test expects either the
// probe's value or the default the reader fills in.
struct GateRow {
    int version;
    bool note, audio, block, gallery, colorSecs, frames400, frames420, surf;
    char look;
    bool fallbackColours;
};

class AlbumVersions : public ::testing::TestWithParam<GateRow> {};

TEST_P(AlbumVersions, ReadWithTheirGatesAndUpgrades) {
    const GateRow& r = GetParam();
    albumfile::WrittenFile w;
    QString why;
    ASSERT_TRUE(albumfile::BuildAlbum(GateProbe(r.version), w, why)) << why.toStdString();
    TAlbumHead h;
    ASSERT_EQ(ReadHead(w.bytes, h), HeadRead::Complete);
    const TAlbumOpts& o = h.Opts;

    EXPECT_EQ(h.Version, r.version);
    EXPECT_EQ(h.AlbumNote, r.note ? "N" : "");
    EXPECT_EQ(h.PicCount, 3);
    EXPECT_EQ(h.AlbumAudio, r.audio ? "album.mp3" : "");
    EXPECT_EQ(h.AudioDir, r.audio ? "/audio/" : "");
    EXPECT_EQ(h.PlayDir, r.audio ? "/play/" : "");
    // Without audio, the AV block keeps its default and its sixth byte reads 'P'.
    EXPECT_EQ(h.AV.Char(5), r.audio ? 'C' : 'P');
    EXPECT_EQ(h.PicDir, "/pics/");
    EXPECT_EQ(h.BkgPattern, "bkg.png");
    // Fields that the old layout carries outside the block are read at every version.
    EXPECT_EQ(o.PageType(), 'A');
    EXPECT_EQ(o.DefLayout(), 'G');
    EXPECT_EQ(o.ShowSecs(), 9);
    EXPECT_EQ(o.BkgColor(), 0x445566u);
    EXPECT_EQ(o.CaptionPoints(), r.block ? 14 : 9);
    EXPECT_EQ(h.FontFace, r.block ? "Verdana" : "Arial");
    EXPECT_EQ(o.SurfColor(TAlbumOpts::kCeiling), r.gallery ? 0x0A0B0Cu : 0x373737u);
    EXPECT_EQ(o.BordersColor(), r.gallery ? 0x010203u : 0x3F341Du);
    EXPECT_EQ(o.ColorSecs(), r.colorSecs ? 30 : 16);
    EXPECT_EQ(o.LookLetter(), r.look);
    EXPECT_EQ(o.LookColor(0), r.fallbackColours ? 0x241200u : 0x484848u);
    EXPECT_EQ(o.DoorChoice(), r.frames400 ? 5 : 'o');
    EXPECT_EQ(o.FrameChoice(), r.frames400 ? 3 : 'y');
    EXPECT_EQ(o.BorderChoice(), r.frames400 ? 2 : 'o');
    EXPECT_EQ(o.ButtonImage(), r.frames400 && r.look == 'S');
    EXPECT_EQ(o.ShowFrameChoice(), r.frames420 ? 'o' : 'y');
    EXPECT_EQ(o.ShowFrameWidth(), r.frames420 ? 20 : 11);
    EXPECT_EQ(h.SurfPatterns[1], r.surf ? "w.png" : "");
    EXPECT_EQ(h.PageCount, 1);
    // The head records only the first page's offset, which must match where the writer put that
    // page.
    EXPECT_EQ(h.PageOffs, std::vector<int>{w.pageOffsets[0]});
}

// version, note, audio, block, gallery, colorSecs, frames400, frames420, surf, look, fallback look colours
// (below 320 the block, and so the look letter, is not in the file)
INSTANTIATE_TEST_SUITE_P(
    Boundaries, AlbumVersions,
    ::testing::Values(GateRow{299, 0, 0, 0, 0, 0, 0, 0, 0, 'W', 0}, GateRow{300, 0, 1, 0, 0, 0, 0, 0, 0, 'W', 0},
                      GateRow{309, 0, 1, 0, 0, 0, 0, 0, 0, 'W', 0}, GateRow{310, 0, 1, 0, 0, 0, 0, 0, 0, 'W', 0},
                      GateRow{319, 0, 1, 0, 0, 0, 0, 0, 0, 'W', 0}, GateRow{320, 0, 1, 1, 0, 0, 0, 0, 0, 'S', 0},
                      GateRow{339, 0, 1, 1, 0, 0, 0, 0, 0, 'S', 0}, GateRow{340, 0, 1, 1, 1, 0, 0, 0, 1, 'S', 0},
                      GateRow{341, 1, 1, 1, 1, 0, 0, 0, 1, 'S', 0}, GateRow{389, 1, 1, 1, 1, 0, 0, 0, 1, 'S', 0},
                      GateRow{390, 1, 1, 1, 1, 1, 0, 0, 1, 'S', 0}, GateRow{399, 1, 1, 1, 1, 1, 0, 0, 1, 'S', 0},
                      GateRow{400, 1, 1, 1, 1, 1, 1, 0, 1, 'S', 0}, GateRow{419, 1, 1, 1, 1, 1, 1, 0, 1, 'S', 0},
                      GateRow{420, 1, 1, 1, 1, 1, 1, 1, 1, 'S', 0}, GateRow{439, 1, 1, 1, 1, 1, 1, 1, 1, 'S', 0},
                      GateRow{440, 1, 1, 1, 1, 1, 1, 1, 1, 'W', 1}),
    [](const ::testing::TestParamInfo<GateRow>& i) { return "v" + std::to_string(i.param.version); });

// Colour seconds are used only from 390 on and only within 1 to 360; anything else gives 16. At
// 380 the 400 written is ignored; at 440, 0 and 361 fall back while 360 and 1 are kept.
TEST(AlbumHead, ColourSecondsOutOfRange) {
    for (auto [version, secs, expected] : {std::tuple{380, 400, 16}, {395, 30, 30}, {440, 0, 16}, {440, 361, 16},
                                           {440, 360, 360}, {440, 1, 1}}) {
        albumfile::AlbumDesc d;
        d.version = version;
        albumfile::Put16(&d.opts[38], secs);
        albumfile::WrittenFile w;
        QString why;
        ASSERT_TRUE(albumfile::BuildAlbum(d, w, why));
        TAlbumHead h;
        ASSERT_EQ(ReadHead(w.bytes, h), HeadRead::Complete);
        EXPECT_EQ(h.Opts.ColorSecs(), expected) << version << " " << secs;
    }
}

// Every prefix of an album: inside the header it is no album, inside a str the str reader
// reports it, inside any other item the read fails silently, and past the page section the head
// is complete (the pages are read later).
TEST(AlbumHead, EveryPrefix) {
    for (int version : {299, 310, 330, 440}) {
        albumfile::AlbumDesc d = GateProbe(version);
        // A second page with a title attribute and a text line makes the page data longer than the
        // head, so many cuts fall past headEnd.
        d.pages.push_back({.filledSlots = {{.slot = 1, .photo = "p2.jpg", .attrs = {"title"}, .lines = {"line"}}}});
        albumfile::WrittenFile w;
        QString why;
        ASSERT_TRUE(albumfile::BuildAlbum(d, w, why));
        for (qint64 cut = 0; cut < w.bytes.size(); ++cut) {
            HeadRead expected = HeadRead::Complete;
            for (const albumfile::Field& f : w.fields) {
                // Fields ending beyond headEnd belong to the pages, which the head read never
                // reaches.
                if (f.begin <= cut && cut < f.end && f.end <= w.headEnd) {
                    expected = f.kind == albumfile::FieldKind::Header ? HeadRead::BadHeader
                               : f.kind == albumfile::FieldKind::Str  ? HeadRead::StringFailed
                                                                      : HeadRead::ShortRead;
                }
            }
            TAlbumHead h;
            ASSERT_EQ(ReadHead(w.bytes.left(cut), h), expected) << "version " << version << " cut at " << cut;
        }
    }
}

// A 330 companion has no surface patterns, so HasSurfPatterns is false. Its unknown look letter
// 'x' is replaced by 'W' with that look's colours, and the colour seconds and borders colour,
// being gated at 390 and 340, are filled with defaults.
TEST(CompanionFormat, ReadsWhatWasWrittenAndItsVersion) {
    albumfile::CompanionDesc d;
    d.version = 330;
    d.picDir = "P";
    d.opts[108] = 'x';           // an unknown look letter
    albumfile::Put16(&d.opts[38], 50);
    d.fontFace = "Tahoma";
    d.bkgPattern = "b.png";
    albumfile::WrittenFile w;
    QString why;
    ASSERT_TRUE(albumfile::BuildCompanion(d, w, why));
    QBuffer buf;
    buf.setData(w.bytes);
    buf.open(QIODevice::ReadOnly);
    AlbumReader in(buf);
    TCompanionData c;
    ASSERT_EQ(ReadCompanionData(in, c), CompanionRead::Complete);
    EXPECT_EQ(c.Version, 330);
    EXPECT_EQ(c.PicDir, "P");
    EXPECT_EQ(c.FontFace, "Tahoma");
    EXPECT_EQ(c.BkgPattern, "b.png");
    EXPECT_FALSE(c.HasSurfPatterns);
    EXPECT_EQ(c.Opts.LookLetter(), 'W');
    EXPECT_EQ(c.Opts.LookColor(2), 0x17002Fu);
    EXPECT_EQ(c.Opts.ColorSecs(), 16) << "below 390";
    EXPECT_EQ(c.Opts.BordersColor(), 0x3F341Du) << "below 340";
}

}  // namespace

namespace {

// Album texts are bytes in the album's Windows character set: 204 selects Cyrillic and 238 Central
// European. Each row must decode to the expected text and encode back to the same bytes.
TEST(AlbumText, DecodedInTheAlbumsCharacterSet) {
    struct Row {
        QByteArray raw;
        uint8_t charset;
        const char* text;  // UTF-8
    };
    const Row rows[] = {
        {"Caf\xe9 \x80", 0, "Café €"},         // Windows-1252
        {"\x93quoted\x94", 1, "“quoted”"},     // DEFAULT_CHARSET reads as 1252 too
        {"\xcf\xf0\xe8\xe2\xe5\xf2", 204, "Привет"},
        {"\xb9\xe8", 238, "ąč"},
        {"\x81", 99, "\xc2\x81"},              // an unknown charset falls back to 1252
    };
    for (const Row& r : rows) {
        EXPECT_EQ(AlbumDisplayText(r.raw, r.charset), QString::fromUtf8(r.text)) << r.text;
        bool representable = false;
        EXPECT_EQ(AlbumTextBytes(QString::fromUtf8(r.text), r.charset, representable), r.raw) << "and back: " << r.text;
        EXPECT_TRUE(representable) << r.text;
    }
    bool representable = true;
    QString codec;
    // The optional last argument receives the name of the codec used, so a caller can say which
    // set lacked the text.
    AlbumTextBytes(QString::fromUtf8("Привет"), 0, representable, &codec);
    EXPECT_FALSE(representable) << "Cyrillic has no codes in Windows-1252";
    EXPECT_EQ(codec, "windows-1252");
    EXPECT_EQ(AlbumPathText("/f\xc3\xb6to/"), QString::fromUtf8("/föto/")) << "valid UTF-8 is taken as UTF-8";
    EXPECT_EQ(AlbumPathText("C:\\F\xf6to\\"), QString::fromUtf8("C:\\Föto\\")) << "else the album's charset";
    // Paths are always written as UTF-8, whatever the album's character set.
    EXPECT_EQ(AlbumPathBytes(QString::fromUtf8("/föto/")), "/f\xc3\xb6to/");
}

}  // namespace
