/*
 * Checks the PSD loader against files that the test builds in memory. A PsdDesc gives the header
 * fields, the mode data, the image resources and a per-channel sample function. MakePsd turns it
 * into bytes: header, mode data, resource section, a layer section to skip, the compression word,
 * then every channel's rows, either raw or PackBits-packed after a table of row byte counts. Each
 * test loads the bytes through LoadPsdBytes and checks the pixels, alpha, resolution, kept
 * metadata or the refusal reason. UnpackPsdRow is also exercised directly, on its own rows.
 */
#include <gtest/gtest.h>

#include <string>

#include "imglib/psd_reader.h"
#include "tests/imglib/reader_test_util.h"

using namespace OrbImgUt;
using namespace readertest;

namespace {

// One image-resource record: its id, its data and an optional name, which is written as a Pascal
// string.
struct Resource {
    Resource(uint16_t id, std::vector<uint8_t> data, std::string name = {}) : id(id), data(std::move(data)), name(std::move(name)) {}
    uint16_t id;
    std::vector<uint8_t> data;
    std::string name;
};

// Defaults describe a 5 by 3, 8-bit, three-channel RGB document, version 1, stored raw; tests
// override only the fields they vary.
struct PsdDesc {
    int w = 5, h = 3;
    int channels = 3;
    int depth = 8;
    int mode = 3;  // 1 grey, 2 indexed, 3 RGB, 4 CMYK, 8 duotone
    int version = 1;
    int compression = 0;
    std::vector<uint8_t> modeData;
    std::vector<Resource> resources;
    // The stored sample of channel c at (x, y), at the document's depth.
    std::function<unsigned(int c, int x, int y)> sample = [](int c, int x, int y) {
        // Channels past the three colour planes store x * 40 + y, which MakePsd truncates to a
        // byte; at (3, 2) that is 122.
        return c < 3 ? unsigned(Pattern(x, y)[size_t(c)]) : unsigned(x * 40 + y);
    };
};

// PackBits: runs of 3 or more equal bytes repeat, everything else goes in literal packets.
std::vector<uint8_t> PackBits(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && row[i + run] == row[i] && run < 128) ++run;
        // A run is written as the signed header 1 - run followed by the byte: a run of 5 gives -4,
        // stored as 0xFC. The cap of 128 keeps the header at -127 or above.
        if (run >= 3) {
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal grows until the row ends, it reaches 128 bytes, or three equal bytes start
        // next, so that run is left for the branch above. Its header is lit - 1: {1, 2, 3} packs
        // to {2, 1, 2, 3}.
        size_t lit = 1;
        while (i + lit < row.size() && lit < 128 &&
               !(i + lit + 2 < row.size() && row[i + lit] == row[i + lit + 1] && row[i + lit] == row[i + lit + 2]))
            ++lit;
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), row.begin() + long(i), row.begin() + long(i + lit));
        i += lit;
    }
    return out;
}

// Each record is "8BIM", the id, a length byte and the name, then the data size and the data. Both
// the name field and the data are padded to an even length.
std::vector<uint8_t> Resources(const std::vector<Resource>& list) {
    Bytes b;
    for (const Resource& r : list) {
        b.Str("8BIM").U16BE(r.id).U8(unsigned(r.name.size())).Str(r.name);
        // The length byte plus the name is odd when the name length is even, so one pad byte
        // follows. An empty name therefore takes 2 bytes.
        if (r.name.size() % 2 == 0) b.U8(0);
        b.U32BE(uint32_t(r.data.size())).Raw(r.data);
        // Odd-sized data gets one pad byte, which the stored size does not count.
        if (r.data.size() % 2) b.U8(0);
    }
    return b;
}

std::vector<uint8_t> MakePsd(const PsdDesc& s) {
    Bytes b;
    // The 26-byte header: signature, version, 6 reserved bytes, channels, then height before
    // width.
    b.Str("8BPS").U16BE(unsigned(s.version)).Fill(6).U16BE(unsigned(s.channels)).U32BE(uint32_t(s.h)).U32BE(uint32_t(s.w));
    b.U16BE(unsigned(s.depth)).U16BE(unsigned(s.mode));
    b.U32BE(uint32_t(s.modeData.size())).Raw(s.modeData);
    const std::vector<uint8_t> res = Resources(s.resources);
    b.U32BE(uint32_t(res.size())).Raw(res);
    // The section length 6 is followed by 6 filler bytes, so reading the compression word depends
    // on the loader skipping by that length.
    b.U32BE(6).Fill(6, 0xAB);  // a layer section that must be skipped
    b.U16BE(unsigned(s.compression));
    // Rows are stored channel by channel: every row of channel 0, then every row of channel 1, and
    // so on.
    std::vector<std::vector<uint8_t>> rows;
    for (int c = 0; c < s.channels; ++c)
        for (int y = 0; y < s.h; ++y) {
            std::vector<uint8_t> row;
            for (int x = 0; x < s.w; ++x) {
                const unsigned v = s.sample(c, x, y);
                // A 16-bit sample goes high byte first, as every multi-byte field in the file
                // does.
                if (s.depth == 16) row.push_back(uint8_t(v >> 8));
                row.push_back(uint8_t(v));
            }
            rows.push_back(s.compression == 1 ? PackBits(row) : row);
        }
    // For PackBits, the 2-byte counts of all rows, in the same channel-major order, precede the
    // first packed row.
    if (s.compression == 1)
        for (const auto& r : rows) b.U16BE(unsigned(r.size()));
    for (const auto& r : rows) b.Raw(r);
    return b;
}

Loaded LoadPsdBytes(const std::vector<uint8_t>& bytes, LoadJob job = {}) { return Load(LoadPsd, bytes, job); }

// The table is stored as planes: all reds, then all greens, then all blues, entries bytes each.
// Nine entries give 27 bytes.
std::vector<uint8_t> ColourTable(int entries) {
    std::vector<uint8_t> t(size_t(entries) * 3);
    for (int i = 0; i < entries; ++i) {
        t[size_t(i)] = uint8_t(i * 20);                     // reds
        t[size_t(entries + i)] = uint8_t(255 - i * 10);     // greens
        t[size_t(2 * entries + i)] = uint8_t(i * 7 + 3);    // blues
    }
    return t;
}
// The colour ColourTable gives entry i; entry 2 is (40, 235, 17).
Rgb3 TableEntry(int i) { return {uint8_t(i * 20), uint8_t(255 - i * 10), uint8_t(i * 7 + 3)}; }

TEST(PsdLoad, ModesAndCompressionsGiveThePicture) {
    const auto grey = [](int, int x, int y) { return unsigned(GreyPattern(x, y)); };
    const auto index = [](int, int x, int y) { return unsigned((x + y * 2) % 9); };
    // The 16-bit case shifts each Pattern value up by 8 so that reduction gives it back. Duotone's
    // mode data rides along while its single channel is expected as grey.
    const struct {
        const char* name;
        PsdDesc desc;
        std::function<Rgb3(int, int)> want;
    } cases[] = {
        {"rgb_raw", {}, Pattern},
        {"rgb_packbits", {.w = 40, .compression = 1}, Pattern},
        {"rgb_16_bit", {.depth = 16, .sample = [](int c, int x, int y) { return unsigned(Pattern(x, y)[size_t(c)]) << 8; }}, Pattern},
        {"grey", {.channels = 1, .mode = 1, .sample = grey}, [](int x, int y) { return Grey(GreyPattern(x, y)); }},
        {"duotone", {.channels = 1, .mode = 8, .modeData = {1, 2, 3, 4}, .sample = grey}, [](int x, int y) { return Grey(GreyPattern(x, y)); }},
        {"indexed", {.channels = 1, .mode = 2, .modeData = ColourTable(9), .sample = index},
         [](int x, int y) { return TableEntry((x + y * 2) % 9); }},
        {"indexed_packbits", {.w = 33, .channels = 1, .mode = 2, .compression = 1, .modeData = ColourTable(9), .sample = index},
         [](int x, int y) { return TableEntry((x + y * 2) % 9); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = LoadPsdBytes(MakePsd(c.desc));
        ASSERT_TRUE(l.ok) << l.why;
        ExpectPicture(*l.img, c.desc.w, c.desc.h, c.want);
        // One or three channels in these modes leave no channel over for alpha.
        EXPECT_FALSE(l.img->HasAlpha());
    }
}

// An extra channel after the colour channels (RGB 3, grey 1, CMYK 4) gives alpha; indexed and
// duotone with two channels get none.
TEST(PsdLoad, AlphaChannelByMode) {
    const struct {
        const char* name;
        int mode, channels;
        bool alpha;
    } cases[] = {
        {"rgb_3", 3, 3, false}, {"rgb_4", 3, 4, true},  {"rgb_6", 3, 6, true},     {"grey_2", 1, 2, true},
        {"cmyk_4", 4, 4, false}, {"cmyk_5", 4, 5, true}, {"indexed_2", 2, 2, false}, {"duotone_2", 8, 2, false},
    };
    for (const auto& c : cases) {
        // The alpha index is 4 for CMYK. For the indexed and duotone cases, channel 4 is never
        // sampled, so all their channels hold 200.
        const int alphaChannel = c.mode == 3 ? 3 : c.mode == 1 ? 1 : 4;
        // The indexed case gets a full 256-entry table, so the stored index 200 stays inside it.
        PsdDesc desc{.channels = c.channels, .mode = c.mode, .modeData = c.mode == 2 ? ColourTable(256) : std::vector<uint8_t>{}};
        // At (3, 2) the alpha sample is 3 * 50 + 2 = 152, which the check expects unchanged.
        desc.sample = [alphaChannel](int ch, int x, int y) { return ch == alphaChannel ? unsigned(x * 50 + y) : 200u; };
        const Loaded l = LoadPsdBytes(MakePsd(desc));
        ASSERT_TRUE(l.ok) << c.name << ": " << l.why;
        ASSERT_EQ(l.img->HasAlpha(), c.alpha) << c.name;
        if (c.alpha) EXPECT_EQ(PixelAlpha(*l.img, 3, 2), 152) << c.name;
    }
}

TEST(PsdLoad, SixteenBitSamplesRoundToEightBits) {
    // The wants match v * 255 / 65535 rounded to nearest: 32768 gives 127.50 and so 128, 129 gives
    // 0.502 and so 1, and 128 gives 0.498 and so 0.
    const unsigned values[] = {65535, 32640, 32768, 0, 128, 129};
    const uint8_t want[] = {255, 127, 128, 0, 0, 1};
    const Loaded l = LoadPsdBytes(MakePsd({.w = 6, .h = 1, .channels = 1, .depth = 16, .mode = 1,
                                          .sample = [&](int, int x, int) { return values[x]; }}));
    ASSERT_TRUE(l.ok) << l.why;
    for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelRgb(*l.img, x, 0), Grey(want[x])) << values[x];
}

TEST(PsdLoad, CmykBlackPlateScalesTheInks) {
    // Stored inverted: 255 is no ink. No cyan, full magenta and yellow, no black: red at 255 x 255 / 256.
    const struct {
        // Inks are given in channel order C, M, Y, K as stored, inverted. With k = 128 and no
        // other ink, 255 * 128 / 256 = 127.5 is expected as 127; k = 0 gives black whatever the
        // other inks are.
        unsigned c, m, y, k;
        Rgb3 want;
    } cases[] = {
        {255, 0, 0, 255, {254, 0, 0}},
        {255, 255, 255, 128, {127, 127, 127}},
        {200, 100, 50, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const unsigned planes[] = {c.c, c.m, c.y, c.k};
        const Loaded l = LoadPsdBytes(MakePsd({.w = 1, .h = 1, .channels = 4, .mode = 4,
                                              .sample = [&](int ch, int, int) { return planes[ch]; }}));
        ASSERT_TRUE(l.ok) << l.why;
        EXPECT_EQ(PixelRgb(*l.img, 0, 0), c.want) << c.c << " " << c.m << " " << c.y << " " << c.k;
    }
}

// With ten table entries, index 9 is the last one read from the table, and index 12 lies past it.
TEST(PsdLoad, IndexPastTheColourTableIsBlack) {
    const Loaded l = LoadPsdBytes(MakePsd({.w = 2, .h = 1, .channels = 1, .mode = 2, .modeData = ColourTable(10),
                                          .sample = [](int, int x, int) { return x == 0 ? 9u : 12u; }}));
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_EQ(PixelRgb(*l.img, 0, 0), TableEntry(9));
    EXPECT_EQ(PixelRgb(*l.img, 1, 0), (Rgb3{0, 0, 0}));
}

// The resolution record: horizontal resolution as a 16.16 fixed value, two 16-bit unit fields,
// then the same for vertical.
std::vector<uint8_t> Fixed1616(uint32_t x, uint32_t y) {
    return Bytes().U32BE(x).U16BE(1).U16BE(1).U32BE(y).U16BE(1).U16BE(1);
}

// The fraction is dropped (300.5 reads as 300). With no record, or one shorter than its fields,
// the loader falls back to 72.
TEST(PsdLoad, ResolutionFromItsResource) {
    const struct {
        const char* name;
        std::vector<Resource> res;
        int x, y;
    } cases[] = {
        {"72", {{1005, Fixed1616(72u << 16, 72u << 16)}}, 72, 72},
        {"300_and_half_by_150", {{1005, Fixed1616(300u << 16 | 0x8000, 150u << 16)}}, 300, 150},
        {"after_other_records_with_names", {{1000, {1, 2, 3}, "abc"}, {1005, Fixed1616(96u << 16, 96u << 16), "x"}}, 96, 96},
        {"none", {}, 72, 72},
        {"too_short", {{1005, {0, 72, 0, 0}}}, 72, 72},
    };
    for (const auto& c : cases) {
        const Loaded l = LoadPsdBytes(MakePsd({.resources = c.res}));
        ASSERT_TRUE(l.ok) << c.name << ": " << l.why;
        EXPECT_EQ(l.img->XRes, c.x) << c.name;
        EXPECT_EQ(l.img->YRes, c.y) << c.name;
    }
}

// By default only the ICC record (1039) is kept. The keep flags add 1028 as ImgRes, 1058 as Exif
// and 1060 as Xmp, and skipMeta drops every one of them, ICC included.
TEST(PsdLoad, MetadataFollowsTheKeepFlags) {
    const std::vector<Resource> res = {
        {1039, {'i', 'c', 'c'}}, {1028, {'i', 'p', 't', 'c'}}, {1058, {'I', 'I', 42, 0}}, {1060, {'<', 'x', '>'}}};
    const std::vector<uint8_t> file = MakePsd({.resources = res});
    const struct {
        const char* name;
        LoadJob job;
        bool icc, iptc, exif, xmp;
    } cases[] = {
        {"default", {}, true, false, false, false},
        {"all", {.keepImgRes = true, .keepXmp = true, .keepExif = true}, true, true, true, true},
        {"skip", {.skipMeta = true, .keepImgRes = true, .keepXmp = true, .keepExif = true}, false, false, false, false},
    };
    for (const auto& c : cases) {
        const Loaded l = LoadPsdBytes(file, c.job);
        ASSERT_TRUE(l.ok) << l.why;
        EXPECT_EQ(l.img->Icc.has_value(), c.icc) << c.name;
        EXPECT_EQ(l.img->ImgRes.has_value(), c.iptc) << c.name;
        EXPECT_EQ(l.img->Exif.has_value(), c.exif) << c.name;
        EXPECT_EQ(l.img->Xmp.has_value(), c.xmp) << c.name;
        if (l.img->Icc) EXPECT_EQ(*l.img->Icc, res[0].data);
        if (l.img->Exif) EXPECT_EQ(*l.img->Exif, res[2].data);
    }
    // A record that would end past the section is not used.
    std::vector<uint8_t> cut = MakePsd({.resources = {{1039, std::vector<uint8_t>(40, 7)}}});
    // The offset is the 26-byte header, 4 for the empty mode data, 4 for the resource section
    // length, 4 for "8BIM", 2 for the id, 2 for the empty name, then 3 to reach the low byte of
    // the big-endian size. 40 becomes 41.
    cut[26 + 4 + 4 + 4 + 2 + 2 + 3] = 41;  // the record's data size, one past its section
    const Loaded l = LoadPsdBytes(cut);
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_FALSE(l.img->Icc);
}

// A size-only load still reads the resources, so the ICC record arrives without any pixels.
TEST(PsdLoad, InfoOnlyReadsHeaderAndResources) {
    LoadJob job;
    job.infoOnly = true;
    const Loaded l = LoadPsdBytes(MakePsd({.resources = {{1039, {9}}}}), job);
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_EQ(l.img->Width(), 1);
    ASSERT_TRUE(l.img->Icc);
    // An invalid document is refused even then.
    EXPECT_FALSE(LoadPsdBytes(MakePsd({.mode = 9}), job).ok);
}

// The resources_past_end file is cut to 80 bytes while its resource section declares more than
// 100.
TEST(PsdLoad, RefusesWithReasons) {
    ExpectRefusals(LoadPsd, {
        {"signature", Bytes().Str("8BPX").Fill(40).Get(), "not a PSD file"},
        {"version_2", MakePsd({.version = 2}), "large-document PSD is not supported"},
        {"channels_0", MakePsd({.channels = 0}), "bad PSD channel count"},
        {"channels_25", MakePsd({.channels = 25}), "bad PSD channel count"},
        {"width_0", MakePsd({.w = 0}), "image has no pixels"},
        {"depth_1", MakePsd({.depth = 1}), "unsupported bit depth"},
        {"depth_32", MakePsd({.depth = 32}), "unsupported bit depth"},
        {"multichannel", MakePsd({.mode = 7}), "unsupported PSD colour mode"},
        {"lab", MakePsd({.mode = 9}), "unsupported PSD colour mode"},
        {"bitmap", MakePsd({.mode = 0}), "unsupported PSD colour mode"},
        {"rgb_2_channels", MakePsd({.channels = 2}), "too few PSD channels"},
        {"cmyk_3_channels", MakePsd({.channels = 3, .mode = 4}), "too few PSD channels"},
        {"table_not_multiple_of_3", MakePsd({.channels = 1, .mode = 2, .modeData = {1, 2, 3, 4}}), "bad PSD colour table"},
        {"table_too_long", MakePsd({.channels = 1, .mode = 2, .modeData = std::vector<uint8_t>(771)}), "bad PSD colour table"},
        {"indexed_without_table", MakePsd({.channels = 1, .mode = 2}), "indexed PSD has no colour table"},
        {"compression_2", MakePsd({.compression = 2}), "unsupported PSD compression"},
        {"resources_past_end", Cut(MakePsd({.resources = {{1039, std::vector<uint8_t>(100)}}}), 80), "PSD sections past the end of the file"},
        {"over_cap", MakePsd({.w = 30001, .h = 1, .sample = [](int, int, int) { return 0u; }}), "image too large"},
    });
}

// A header n up to 127 copies n + 1 bytes and 0x80 does nothing; from 0x81 on, the next byte
// repeats 1 - n times as signed, so 0xFE gives 3. A packet that would overrun the row writes
// nothing and fails, and what is left of the row is zeroed. A literal cut short by the packed data
// copies what it has and still succeeds.
TEST(PsdUnpack, RowsAndDamagedRows) {
    const struct {
        const char* name;
        std::vector<uint8_t> packed;
        size_t len;
        bool ok;
        std::vector<uint8_t> row;
    } cases[] = {
        {"literal", {2, 1, 2, 3}, 3, true, {1, 2, 3}},
        {"repeat", {0xFE, 9}, 3, true, {9, 9, 9}},
        {"no_op_skipped", {0x80, 0xFF, 4, 0, 5}, 3, true, {4, 4, 5}},
        {"literal_past_row", {3, 1, 2, 3, 4}, 3, false, {0, 0, 0}},
        {"repeat_past_row", {0, 1, 0xFD, 7}, 3, false, {1, 0, 0}},
        {"packed_runs_out", {0, 6}, 3, false, {6, 0, 0}},
        {"literal_cut", {2, 8}, 3, true, {8, 0, 0}},
    };
    for (const auto& c : cases) {
        // The row starts as 0xCC, so the expected rows show exactly which bytes the unpacker wrote
        // or zeroed.
        std::vector<uint8_t> row(c.len, 0xCC);
        EXPECT_EQ(UnpackPsdRow(c.packed.data(), c.packed.size(), row.data(), c.len), c.ok) << c.name;
        EXPECT_EQ(row, c.row) << c.name;
    }
}

// All eight values in a row differ, so each row packs as one literal: header 7 plus 8 bytes. The
// three rows take 27 bytes at the end of the file.
TEST(PsdLoad, DamagedPackBitsRowDoesNotStopTheLoad) {
    PsdDesc desc{.w = 8, .h = 3, .channels = 1, .mode = 1, .compression = 1, .sample = [](int, int x, int y) { return unsigned(x + y * 10); }};
    std::vector<uint8_t> file = MakePsd(desc);
    // The first row's packet claims 9 bytes of a row of 8: that row is lost, the next ones still load.
    const size_t data = file.size() - 3 * 9;
    ASSERT_EQ(file[data], 7);
    file[data] = 8;
    const Loaded l = LoadPsdBytes(file);
    ASSERT_TRUE(l.ok) << l.why;
    // The stored value here was 3; the damaged row reads back as zeros.
    EXPECT_EQ(PixelRgb(*l.img, 3, 0), Grey(0));
    EXPECT_EQ(PixelRgb(*l.img, 3, 1), Grey(13));
    EXPECT_EQ(PixelRgb(*l.img, 7, 2), Grey(27));
}

// Four channels make the last one alpha, and Box(10, 5) reduces the 30 by 20 picture to 8 by 5
// while it is read.
TEST(PsdLoad, ReducedWhileReadingWithItsAlpha) {
    for (const int compression : {0, 1}) {
        const Loaded l = LoadPsdBytes(MakePsd({.w = 30, .h = 20, .channels = 4, .compression = compression}), Box(10, 5));
        ASSERT_TRUE(l.ok) << l.why;
        const auto col = [](int j) { return (j * 60 + 8) / 16; };
        const auto row = [](int k) { return (k * 40 + 5) / 10; };
        ExpectPicture(*l.img, 8, 5, [&](int j, int k) { return Pattern(col(j), row(k)); });
        ASSERT_TRUE(l.img->HasAlpha());
        // col(7) = 428 / 16 = 26 and row(4) = 165 / 10 = 16. The stored alpha, 26 * 40 + 16 =
        // 1056, is truncated to a byte, giving 32.
        EXPECT_EQ(PixelAlpha(*l.img, 7, 4), uint8_t(col(7) * 40 + row(4)));
    }
}

TEST(PsdLoad, TruncatedChannelsLeaveTheirRowsAlone) {
    for (const int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        const std::vector<uint8_t> full = MakePsd({.w = 6, .h = 4, .compression = compression});
        // Cut inside the green channel: red arrived whole, green partly, blue not at all.
        const Loaded l = LoadPsdBytes(Cut(full, full.size() - (compression ? 6 * 4 + 7 * 4 : 6 * 4 + 6 * 2)));
        ASSERT_TRUE(l.ok) << l.why;
        EXPECT_EQ(PixelRgb(*l.img, 2, 0), (Rgb3{Pattern(2, 0)[0], Pattern(2, 0)[1], 0}));
        EXPECT_EQ(PixelRgb(*l.img, 2, 3), (Rgb3{Pattern(2, 3)[0], 0, 0}));
    }
}

}  // namespace
