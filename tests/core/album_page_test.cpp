// Album pages: the slot mask, the page and slot records of every version, the page chain, and
// pages that are cut short or lead nowhere.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "core/TAlbumPage.h"
#include "tests/support/album_fixture.h"
#include "tools/lib/page_report.h"

namespace {

using albumfile::AlbumDesc;
using albumfile::PageDesc;
using albumfile::SlotDesc;

// Page bytes laid out by hand, so that the reader is not only held against the writer.
struct Bytes {
    // Bytes are appended in call order, so a chain of calls reads in the same order as the page it
    // lays out.
    QByteArray b;
    // Writes the low four bytes, least significant first, through an unsigned cast. So 2053
    // becomes 05 08 00 00 and -3 becomes FD FF FF FF. Bits above 32 are dropped.
    Bytes& I32(int64_t v) {
        for (int i = 0; i < 4; ++i) b += char(uint8_t(uint64_t(v) >> (8 * i)));
        return *this;
    }
    // A text is a four-byte length followed by its bytes, so an empty text is four zero bytes.
    Bytes& Str(const QByteArray& s) {
        I32(s.size());
        b += s;
        return *this;
    }
    Bytes& Byte(uint8_t v) {
        b += char(v);
        return *this;
    }
    Bytes& Raw(const QByteArray& r) {
        b += r;
        return *this;
    }
};

// A failed build is a non-fatal expectation that carries the builder's reason, and the bytes are
// still returned. The optional out receives the whole WrittenFile, which holds the header end, the
// page offsets and the field spans that later tests rely on.
QByteArray Built(const AlbumDesc& d, albumfile::WrittenFile* out = nullptr) {
    albumfile::WrittenFile w;
    QString why;
    EXPECT_TRUE(albumfile::BuildAlbum(d, w, why)) << why.toStdString();
    if (out) *out = w;
    return w.bytes;
}

// An album of the version whose pages are the given bytes, chained in order (each page's first
// int is overwritten with the next page's offset, 0 for the last).
QByteArray AlbumWithRawPages(int version, const std::vector<QByteArray>& pages) {
    // The first build only learns where the header ends (headEnd). The second build points the
    // first page offset there.
    AlbumDesc d;
    d.version = version;
    d.pageCount = int32_t(pages.size());
    d.firstPageOffset = 0;
    albumfile::WrittenFile head;
    Built(d, &head);
    d.firstPageOffset = int32_t(head.headEnd);
    QByteArray file = Built(d);
    for (size_t i = 0; i < pages.size(); ++i) {
        QByteArray page = pages[i];
        // file already holds the header and every earlier page, so file.size() + page.size() is
        // where the next page will start. For example, with the header ending at 100 and a 60-byte
        // first page, the next offset is 160. The last page gets 0, which ends the chain.
        const int64_t next = i + 1 < pages.size() ? file.size() + page.size() : 0;
        // Hand-built pages therefore start with a placeholder I32(0) that this step overwrites.
        page.replace(0, 4, Bytes().I32(next).b);
        file += page;
    }
    return file;
}

// The rows show a greedy walk from 1024 down to 1, subtracting each power that still fits. 2^k
// flags slot k for k up to 8, and 1024 and 512 are taken without flagging anything. For 5, 4 and 1
// are taken, giving slots 2 and 0. Zero and negative masks flag no slot.
TEST(SlotMask, GreedyPowersFromTheTop) {
    struct Row {
        int32_t mask;
        const char* flags;
    };
    const Row rows[] = {
        {5, "101000000"},
        {1541, "101000000"},  // 1024 and 512 taken, flagging nothing
        {2053, "111111111"},  // 1029 is left after 1024, so every lower power fits
        {511, "111111111"},
        {768, "000000001"},   // 512 (no flag) and 256
        {1024, "000000000"},
        {0, "000000000"},
        {-1, "000000000"},
        {0x7fffffff, "111111111"},
    };
    for (const Row& r : rows) EXPECT_EQ(SlotFlagsFromMask(r.mask), QByteArray(r.flags)) << r.mask;

    struct OldRow {
        int32_t combined;
        char layout;
        int32_t mask;
    };
    // The rows show the combined value splitting once: at 1024 or more, 1024 is taken off and the
    // layout is 'R' (1541 → 517). Otherwise, at 512 or more, 512 is taken off and the layout is
    // 'G' (1023 → 511). Anything else stays whole with 'M', including -4. Only one step is taken,
    // so 2053 keeps 1029.
    const OldRow old[] = {{1541, 'R', 517}, {2053, 'R', 1029}, {1023, 'G', 511}, {511, 'M', 511}, {-4, 'M', -4}};
    for (const OldRow& r : old) {
        const OldMask m = DecodeOldMask(r.combined);
        EXPECT_EQ(m.layout, r.layout) << r.combined;
        EXPECT_EQ(m.mask, r.mask) << r.combined;
    }
}

using AlbumPages = AlbumFixture;

// A version-310 page: a combined mask of 1541, a slot with a "." photo that still counts, and
// caption-line counts of the old layout, a negative one among them.
TEST_F(AlbumPages, OldPageByHand) {
    // Each slot record reads: photo, title and four more texts, a line count with its lines,
    // audio, video, then one rotation byte. Slot 1 has no bytes at all because the mask leaves it
    // out.
    const QByteArray page = Bytes()
                                .I32(0)
                                .I32(1024 + 512 + 5)
                                // slot 0
                                .Str("a.jpg").Str("Title").Str("t2").Str("").Str("").Str("t5")
                                .I32(2).Str("line 1").Str("line 2")
                                .Str("song.wav").Str("")
                                .Byte('l')
                                // slot 2
                                .Str(".").Str("").Str("").Str("").Str("").Str("")
                                .I32(-3)
                                .Str("").Str("clip.avi")
                                .Byte(' ')
                                .b;
    TAlbum album(core);
    ASSERT_TRUE(album.Open(Put("old.tvb", AlbumWithRawPages(310, {page}))));
    TAlbumPage& p = *album.CurPage;
    // Loading into the album's own CurPage is what moves CurPageNo.
    ASSERT_TRUE(album.LoadPage(&p, 1));
    EXPECT_EQ(album.CurPageNo, 1);
    EXPECT_EQ(p.Hdr.Layout(), 'R');
    EXPECT_EQ(p.Hdr.Mask(), 517);
    EXPECT_EQ(p.SlotFlags, "101000000");
    // The count comes from the slots as read: slot 0 and slot 2 (video only).
    EXPECT_EQ(p.Hdr.Occupied(), 2);

    EXPECT_EQ(p.Attr[0][kAttrPhoto], "a.jpg");
    EXPECT_EQ(p.Attr[0][kAttrTitle], "Title");
    EXPECT_EQ(p.Attr[0][5], "t5");
    EXPECT_EQ(p.Lines[0], (std::vector<QByteArray>{"line 1", "line 2"}));
    EXPECT_EQ(p.Attr[0][kAttrAudio], "song.wav");
    EXPECT_EQ(p.Slots[0].Rotation(), 'l');
    EXPECT_TRUE(p.Slots[0].HasPhoto());
    EXPECT_TRUE(p.Slots[0].HasAudio());
    EXPECT_FALSE(p.Slots[0].HasVideo());

    EXPECT_EQ(p.Attr[2][kAttrPhoto], "") << "\".\" is no photo";
    EXPECT_TRUE(p.Lines[2].empty()) << "a negative count is no lines";
    EXPECT_EQ(p.Attr[2][kAttrVideo], "clip.avi");
    EXPECT_FALSE(p.Slots[2].HasPhoto());
    EXPECT_TRUE(p.Slots[2].HasVideo());
    EXPECT_TRUE(p.Slots[2].HasAny()) << "a video without a photo occupies the slot";
    EXPECT_FALSE(p.HasSlot(1));
    // Neither the "." photo nor the negative line count raises a message.
    EXPECT_TRUE(Messages().empty());
}

// A version-440 page: mask 2053 flags all nine slots; the stored occupied count and presence
// bytes are replaced, the bytes nobody interprets are kept.
TEST_F(AlbumPages, CurrentPageByHand) {
    // Header layout: bytes 0–3 are the chain offset, bytes 4–5 the mask little-endian, byte 8 the
    // layout, byte 12 a stored occupied count (77) that the reader recomputes, and byte 16 is kept
    // as read.
    Bytes page;
    QByteArray hdr(20, '\0');
    hdr[4] = char(2053 & 0xff);
    hdr[5] = char(2053 >> 8);
    hdr[8] = 'G';
    hdr[12] = 77;
    hdr[16] = 0x5a;
    page.Raw(hdr);
    // Each slot opens with a 20-byte record: byte 0 is the line count, byte 4 the rotation, bytes
    // 5–8 presence bytes (0xee) that are recomputed from the texts, and byte 19 is kept. After the
    // record come photo, five texts, the lines, audio, video and the extra text.
    for (int i = 0; i < 9; ++i) {
        QByteArray rec(20, '\0');
        rec[0] = char(i % 2);  // caption lines
        rec[4] = 'u';
        rec[5] = rec[6] = rec[7] = rec[8] = char(0xee);
        rec[19] = char(0x40 + i);
        // Slot 4's photo is ".", which reads as no photo, and it has no audio or video, so it
        // counts as empty.
        page.Raw(rec).Str(i == 4 ? "." : "p" + QByteArray::number(i) + ".jpg").Str("T").Str("").Str("").Str("").Str("");
        if (i % 2) page.Str("line");
        page.Str("").Str("").Str("x" + QByteArray::number(i));
    }
    TAlbum album(core);
    ASSERT_TRUE(album.Open(Put("new.tvb", AlbumWithRawPages(440, {page.b}))));
    TAlbumPage& p = *album.CurPage;
    ASSERT_TRUE(album.LoadPage(&p, 1));
    EXPECT_EQ(p.SlotFlags, "111111111");
    EXPECT_EQ(p.Hdr.Layout(), 'G');
    // The stored 77 is not trusted; eight slots have a photo.
    EXPECT_EQ(p.Hdr.Occupied(), 8) << "slot 4 has nothing";
    EXPECT_EQ(p.Hdr.U8(16), 0x5a);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(p.Slots[i].Rotation(), 'u');
        EXPECT_EQ(p.Slots[i].HasPhoto(), i != 4);
        EXPECT_FALSE(p.Slots[i].HasAudio());
        EXPECT_EQ(p.Slots[i].U8(19), 0x40 + i);
        EXPECT_EQ(p.Lines[i].size(), size_t(i % 2));
        EXPECT_EQ(p.Attr[i][kAttrExtra], "x" + QByteArray::number(i));
    }
}

// The same page written at every version boundary of the slot items, then a second page that
// is only found when every item was read at the right width.
TEST_F(AlbumPages, VersionGates) {
    // The versions sit on either side of the gates: audio, video and rotation are read from 300,
    // and the extra text only above 350.
    for (int v : {299, 300, 310, 320, 321, 329, 330, 350, 351, 440}) {
        SCOPED_TRACE(v);
        AlbumDesc d;
        d.version = v;
        d.pages = {{.layout = 'G',
                    .filledSlots = {{.slot = 1, .photo = "p.jpg", .attrs = {"T", "2", "3", "4", "5"}, .lines = {"x", "y"},
                                     .audio = "a.wav", .video = "v.avi", .rotation = 'r', .attr8 = "e"},
                                    {.slot = 4, .video = "only.avi"}}},
                   {.layout = 'R', .filledSlots = {{.slot = 8, .photo = "last.jpg"}}}};
        TAlbum album(core);
        ASSERT_TRUE(album.Open(PutAlbum("gates.tvb", d)));
        TAlbumPage& p = *album.CurPage;
        ASSERT_TRUE(album.LoadPage(&p, 1));
        EXPECT_EQ(p.Hdr.Layout(), 'G');
        // Slots 1 and 4 are the only filled ones.
        EXPECT_EQ(p.SlotFlags, "010010000");
        EXPECT_EQ(p.Attr[1][kAttrPhoto], "p.jpg");
        EXPECT_EQ(p.Attr[1][5], "5");
        EXPECT_EQ(p.Lines[1], (std::vector<QByteArray>{"x", "y"}));
        EXPECT_EQ(p.Slots[1].LineCount(), 2);
        EXPECT_EQ(p.Attr[1][kAttrAudio], v >= 300 ? "a.wav" : "");
        EXPECT_EQ(p.Attr[4][kAttrVideo], v >= 300 ? "only.avi" : "");
        EXPECT_EQ(p.Slots[1].Rotation(), v >= 300 ? 'r' : ' ');
        EXPECT_EQ(p.Attr[1][kAttrExtra], v > 350 ? "e" : "");
        // Below 300 slot 4's video is not stored, so slot 4 is empty and only slot 1 counts.
        EXPECT_EQ(p.Hdr.Occupied(), v >= 300 ? 2 : 1);
        EXPECT_EQ(p.Slots[4].HasAny(), v >= 300);

        // Loading page 2 into the same page object replaces every slot, not just the ones page 2
        // fills.
        ASSERT_TRUE(album.LoadPage(&p, 2));
        EXPECT_EQ(p.Hdr.Layout(), 'R');
        EXPECT_EQ(p.Attr[8][kAttrPhoto], "last.jpg");
        EXPECT_EQ(p.Attr[1][kAttrPhoto], "") << "the earlier page is gone";
        EXPECT_EQ(album.CurPageNo, 2);
        EXPECT_TRUE(Messages().empty());
    }
}

// Page i+1 holds one photo, p(i+1).jpg, in slot i % 9. Page 3, for example, has p3.jpg in slot 2.
AlbumDesc Pages(int count) {
    AlbumDesc d;
    for (int i = 0; i < count; ++i)
        d.pages.push_back({.filledSlots = {{.slot = i % 9, .photo = "p" + QByteArray::number(i + 1) + ".jpg"}}});
    return d;
}

TEST_F(AlbumPages, ChainEndsWhereANextOffsetIsZero) {
    AlbumDesc d = Pages(5);
    // The third page's next offset of 0 ends the chain after three pages, although the header
    // still claims five.
    d.pages[2].nextOffset = 0;
    TAlbum album(core);
    ASSERT_TRUE(album.Open(PutAlbum("five.tvb", d)));
    EXPECT_EQ(album.PageCount, 5);
    TAlbumPage other(core, 'M');
    EXPECT_FALSE(album.LoadPage(&other, 5));
    // The walk toward page 5 recorded one offset for each page it reached.
    EXPECT_EQ(album.PageOffs.size(), 3u);
    ASSERT_TRUE(album.LoadPage(&other, 3));
    EXPECT_EQ(other.Attr[2][kAttrPhoto], "p3.jpg");
    EXPECT_EQ(album.CurPageNo, 0) << "only the album's own page sets the page number";
    // Page 4 lies beyond the chain's end, and the failed load leaves page 3's contents in other.
    EXPECT_FALSE(album.LoadPage(&other, 4));
    EXPECT_EQ(other.Attr[2][kAttrPhoto], "p3.jpg");
    // Page numbers start at 1 and run up to PageCount, so 0, -1 and 6 are refused, and so is a
    // null page.
    for (int n : {0, -1, 6}) EXPECT_FALSE(album.LoadPage(&other, n)) << n;
    EXPECT_FALSE(album.LoadPage(nullptr, 1));
}

// Chains that loop or leave the file, under a page count of 0x7fffffff: the pages before the
// fault read, the walk stops at the fault, and PageOffs stays as short as the chain.
TEST_F(AlbumPages, HostileChainsEndAtTheFault) {
    // reachable is the number of pages that load before the redirected offset is followed.
    struct Row {
        const char* name;
        int page;      // 0-based page whose next offset is replaced
        int target;    // the page it points to (-1: the offset below)
        int64_t offset;
        size_t reachable;
    };
    const Row rows[] = {
        {"loop to page 1", 2, 0, 0, 3},
        {"loop to itself", 1, 1, 0, 2},
        {"past the end", 2, -1, 1 << 30, 3},
        {"negative", 2, -1, -8, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        AlbumDesc d = Pages(3);
        // A huge page count means the walk has to stop on the chain itself, not on the count.
        d.pageCount = 0x7fffffff;
        albumfile::WrittenFile w;
        Built(d, &w);
        // Offsets come from a first build of the same description, then one page's next offset is
        // replaced before the album is built again.
        d.pages[r.page].nextOffset = r.target >= 0 ? w.pageOffsets[r.target] : int32_t(r.offset);
        TAlbum album(core);
        ASSERT_TRUE(album.Open(PutAlbum("hostile.tvb", d)));
        TAlbumPage& p = *album.CurPage;
        for (size_t n = 1; n <= r.reachable; ++n) ASSERT_TRUE(album.LoadPage(&p, int(n))) << n;
        const QByteArray last = p.Attr[r.reachable - 1][kAttrPhoto];
        EXPECT_FALSE(album.LoadPage(&p, int(r.reachable) + 1));
        EXPECT_FALSE(album.LoadPage(&p, 0x7fffffff));
        // At most one entry past the reachable pages may be recorded, even though the page count
        // allows 0x7fffffff.
        EXPECT_LE(album.PageOffs.size(), r.reachable + 1);
        EXPECT_EQ(p.Attr[r.reachable - 1][kAttrPhoto], last);
        EXPECT_EQ(album.CurPageNo, int(r.reachable));
    }
}

// A page whose caption-line count claims 0x7fffffff lines in a short file.
TEST_F(AlbumPages, HugeLineCountEndsWithTheFile) {
    // Version 320, mask 1 (slot 0 only). The line count claims 0x7fffffff lines, but only one line
    // follows before the file ends.
    const QByteArray page = Bytes().I32(0).I32(1).Str("a.jpg").Str("").Str("").Str("").Str("").Str("")
                                .I32(0x7fffffff).Str("only line").b;
    TAlbum album(core);
    ASSERT_TRUE(album.Open(Put("lines.tvb", AlbumWithRawPages(320, {page}))));
    // The read must stop at the end of the file; the current page stays empty and the page number
    // stays 0.
    EXPECT_FALSE(album.LoadPage(album.CurPage.get(), 1));
    EXPECT_EQ(album.CurPage->SlotFlags, "000000000");
    EXPECT_EQ(album.CurPageNo, 0);
}

TEST_F(AlbumPages, FailedPageLeavesThePageOnShow) {
    AlbumDesc d = Pages(2);
    // A 100-byte title makes page 2 long enough that cutting 40 bytes lands inside it.
    d.pages[1].filledSlots[0].attrs[0] = QByteArray(100, 't');
    albumfile::WrittenFile w;
    QByteArray bytes = Built(d, &w);
    bytes.chop(40);  // page 2 ends inside its title
    TAlbum album(core);
    ASSERT_TRUE(album.Open(Put("cut.tvb", bytes)));
    TAlbumPage& p = *album.CurPage;
    ASSERT_TRUE(album.LoadPage(&p, 1));
    // A bitmap and rectangle are set by hand to check that a failed load leaves what is on show
    // untouched.
    p.Imgs[0] = std::make_unique<OrbImgUt::TDibImg>();
    const OrbImgUt::TDibImg* shown = p.Imgs[0].get();
    p.Rects[0] = {1, 2, 3, 4};

    EXPECT_FALSE(album.LoadPage(&p, 2));
    EXPECT_EQ(p.Attr[0][kAttrPhoto], "p1.jpg");
    EXPECT_EQ(p.SlotFlags, "100000000");
    EXPECT_EQ(p.Imgs[0].get(), shown);
    EXPECT_EQ(p.Rects[0], (OrbImgUt::TRect{1, 2, 3, 4}));
    EXPECT_EQ(album.CurPageNo, 1);
    ASSERT_EQ(Messages().size(), 1u);
    // Exactly one message, the text reader's, is raised for the cut.
    EXPECT_EQ(Messages()[0], "String Read failure! len=0 str=");

    ASSERT_TRUE(album.LoadPage(&p, 1));
    // A successful reload clears bitmaps but keeps rectangles.
    EXPECT_EQ(p.Imgs[0], nullptr) << "a page read again starts without bitmaps";
    EXPECT_EQ(p.Rects[0], (OrbImgUt::TRect{1, 2, 3, 4})) << "the layout owns the rectangles";
}

// Every prefix of a page: the load fails, a cut text is reported and nothing else is, and the
// page on show stays as it was.
TEST_F(AlbumPages, EveryPrefixOfAPage) {
    for (int v : {310, 325, 440}) {
        SCOPED_TRACE(v);
        AlbumDesc d;
        d.version = v;
        d.pages = {{.filledSlots = {{.slot = 0, .photo = "a.jpg", .attrs = {"T", "u"}, .lines = {"l1", "l2"},
                                     .audio = "s.wav", .rotation = 'l', .attr8 = "z"},
                                    {.slot = 7, .video = "v.avi"}}}};
        albumfile::WrittenFile w;
        const QByteArray whole = Built(d, &w);
        // Every cut from the end of the header to one byte short of the whole file is tried. The
        // field containing the cut (begin inclusive, end exclusive) decides whether a text message
        // is expected.
        for (qint64 cut = w.headEnd; cut < whole.size(); ++cut) {
            const albumfile::Field* in = nullptr;
            for (const albumfile::Field& f : w.fields)
                if (f.begin <= cut && cut < f.end) in = &f;
            ASSERT_NE(in, nullptr);
            // Clearing the recorded prompts makes Messages() count only this cut's load.
            t.prompt.calls.clear();
            TAlbum album(core);
            ASSERT_TRUE(album.Open(Put("prefix.tvb", whole.left(cut))));
            EXPECT_FALSE(album.LoadPage(album.CurPage.get(), 1)) << cut;
            EXPECT_EQ(album.CurPage->SlotFlags, "000000000") << cut;
            const bool inText = in->kind == albumfile::FieldKind::Str;
            // A cut inside a length, count or byte fails silently; only a cut inside a text is
            // reported.
            EXPECT_EQ(Messages().size(), inText ? 1u : 0u) << cut << " in " << in->name.toStdString();
            if (inText) EXPECT_TRUE(Messages()[0].startsWith("String Read failure! len="));
        }
        // The uncut file loads, so each failure above comes from the cut alone.
        TAlbum album(core);
        ASSERT_TRUE(album.Open(Put("prefix.tvb", whole)));
        EXPECT_TRUE(album.LoadPage(album.CurPage.get(), 1));
    }
}

TEST_F(AlbumPages, OpeningGivesTheCurrentPageTheAlbumsLayout) {
    AlbumDesc d = Pages(1);
    // opts[8] carries the album's default layout. The first album is opened without it, so the
    // change in layout comes from the reopening.
    d.opts[8] = 'G';
    TAlbum album(core);
    ASSERT_TRUE(album.Open(PutAlbum("first.tvb", Pages(1))));
    ASSERT_TRUE(album.LoadPage(album.CurPage.get(), 1));
    ASSERT_TRUE(album.Open(PutAlbum("second.tvb", d)));
    // Opening replaces CurPage with a fresh page on the new album's layout, dropping the loaded
    // page and resetting the page number.
    EXPECT_EQ(album.CurPage->DefLayout, 'G');
    EXPECT_EQ(album.CurPage->Hdr.Layout(), 'G');
    EXPECT_EQ(album.CurPage->SlotFlags, "000000000") << "the other album's page is gone";
    EXPECT_EQ(album.CurPageNo, 0);
}

// The inspector's pages: each page reached with its slots, and where the pages ended.
TEST_F(AlbumPages, InspectorDescribesThePagesItReaches) {
    AlbumDesc d;
    // Slot 5 is listed with nothing in it. Page 2 has no slots at all, and page 3 is cut short by
    // the chop below.
    d.pages = {{.layout = 'R',
                .filledSlots = {{.slot = 3, .photo = "a.jpg", .attrs = {"Caf\xe9", "", "t3"}, .lines = {"l"},
                                 .audio = "s.wav", .rotation = 'u'},
                                {.slot = 5}}},
               {.layout = 'G'},
               {.filledSlots = {{.slot = 0, .photo = "c.jpg"}}}};
    QByteArray bytes = Built(d);
    bytes.chop(2);
    TAlbum album(core);
    ASSERT_TRUE(album.Open(Put("inspect.tvb", bytes)));
    QString stop;
    const QJsonArray pages = DescribePages(album, stop);
    // The walk stops at the unreadable page; only the pages before it are described.
    EXPECT_EQ(stop, "page 3 of 3 could not be read");
    ASSERT_EQ(pages.size(), 2);
    const QJsonObject first = pages[0].toObject();
    EXPECT_EQ(first["page"].toInt(), 1);
    EXPECT_EQ(first["layout"].toString(), "R");
    const QJsonArray present = first["slots"].toArray();
    ASSERT_EQ(present.size(), 2);
    const QJsonObject slot = present[0].toObject();
    EXPECT_EQ(slot["slot"].toInt(), 3);
    EXPECT_TRUE(slot["occupied"].toBool());
    EXPECT_EQ(slot["photo"].toString(), "a.jpg");
    // The single byte 0xE9 comes out as é, so the title is read as Latin-1 rather than UTF-8.
    EXPECT_EQ(slot["title"].toString(), QString::fromUtf8("Café"));
    // title is attrs[0]; texts are the next four attributes, with missing ones empty.
    EXPECT_EQ(slot["texts"].toArray(), (QJsonArray{"", "t3", "", ""}));
    EXPECT_EQ(slot["lines"].toArray(), QJsonArray{"l"});
    EXPECT_EQ(slot["audio"].toString(), "s.wav");
    EXPECT_EQ(slot["rotation"].toString(), "u");
    EXPECT_FALSE(present[1].toObject()["occupied"].toBool());
    EXPECT_TRUE(pages[1].toObject()["slots"].toArray().isEmpty());
}

}  // namespace

namespace {

// The gallery works on its own copy of a page: the copy must share nothing with the source, carry
// the line count the lines actually give, and drop bitmaps the source has not got.
TEST(CopyPage, DeepCopyOfEverythingButTheRects) {
    // The two pages differ in default layout to show that CopyPage keeps dest's own.
    TAlbumPage src(nullptr, 'M'), dest(nullptr, 'G');
    src.Hdr.SetLayout('R');
    src.Hdr.SetU8(16, 0x5a);
    src.SlotFlags = "101000000";
    // The stored count of 7 disagrees with the two lines on purpose.
    src.Slots[0].SetLineCount(7);
    src.Slots[0].SetRotation('l');
    src.Attr[0][kAttrPhoto] = "a.jpg";
    src.Attr[0][kAttrVideo] = "clip.avi";
    src.Attr[0][kAttrExtra] = "x";
    src.Lines[0] = {"one", "two"};
    src.Imgs[0] = std::make_unique<OrbImgUt::TDibImg>();
    ASSERT_TRUE(src.Imgs[0]->CreateDib(6, 4, 0, 0));
    src.Imgs[0]->Pixels()[0] = 200;
    src.Attr[2][kAttrAudio] = "song.wav";

    dest.Imgs[0] = std::make_unique<OrbImgUt::TDibImg>();
    ASSERT_TRUE(dest.Imgs[0]->CreateDib(2, 2, 0, 0));
    dest.Imgs[1] = std::make_unique<OrbImgUt::TDibImg>();
    // Stale state in dest: a bitmap where src has none, lines in a slot src leaves empty, and a
    // rectangle.
    dest.Lines[2] = {"stale"};
    dest.Rects[0] = {1, 2, 3, 4};

    TAlbumPage::CopyPage(dest, src);
    EXPECT_EQ(dest.Hdr.Layout(), 'R');
    EXPECT_EQ(dest.Hdr.U8(16), 0x5a);
    EXPECT_EQ(dest.SlotFlags, "101000000");
    EXPECT_EQ(dest.Slots[0].LineCount(), 2) << "the count follows the lines copied";
    EXPECT_EQ(dest.Slots[0].Rotation(), 'l');
    EXPECT_EQ(dest.Attr[0], src.Attr[0]);
    EXPECT_EQ(dest.Attr[2][kAttrAudio], "song.wav");
    EXPECT_EQ(dest.Lines[0], src.Lines[0]);
    EXPECT_TRUE(dest.Lines[2].empty());
    EXPECT_EQ(dest.DefLayout, 'G');
    EXPECT_EQ(dest.Rects[0], (OrbImgUt::TRect{1, 2, 3, 4}));

    ASSERT_TRUE(dest.Imgs[0]);
    EXPECT_NE(dest.Imgs[0].get(), src.Imgs[0].get());
    EXPECT_EQ(dest.Imgs[0]->Width(), 6);
    EXPECT_EQ(dest.Imgs[0]->Pixels()[0], 200);
    // Changing the source's pixel after the copy shows that the copy holds its own pixel data.
    src.Imgs[0]->Pixels()[0] = 1;
    EXPECT_EQ(dest.Imgs[0]->Pixels()[0], 200);
    EXPECT_EQ(dest.Imgs[1], nullptr) << "no bitmap in the source, none in the copy";

    // The gallery's copy takes the texts and leaves the bitmaps, its own stale one included.
    TAlbumPage textsOnly(nullptr, 'G');
    textsOnly.Imgs[0] = std::make_unique<OrbImgUt::TDibImg>();
    // With Leave, dest's own bitmap ends up null as well, as the checks below show.
    TAlbumPage::CopyPage(textsOnly, src, TAlbumPage::Bitmaps::Leave);
    EXPECT_EQ(textsOnly.Attr[0], src.Attr[0]);
    EXPECT_EQ(textsOnly.Lines[0], src.Lines[0]);
    EXPECT_EQ(textsOnly.Imgs[0], nullptr);
}

}  // namespace
