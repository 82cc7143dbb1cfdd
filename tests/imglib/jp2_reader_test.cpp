#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "imglib/TImgCtx.h"
#include "imglib/byte_reader.h"
#include "imglib/child_request.h"
#include "imglib/jp2_coding.h"
#include "imglib/jp2_header.h"
#include "imglib/jp2_reader.h"
#include "platform/config_store.h"
#include "tests/imglib/jp2_test_files.h"
#include "tests/imglib/reader_test_util.h"

using namespace OrbImgUt;
using namespace readertest;

namespace {

// ---- Writing JPEG-2000 with OpenJPEG into memory.

OPJ_SIZE_T SinkWrite(void* buf, OPJ_SIZE_T n, void* user) {
    static_cast<MemoryFile*>(user)->Write(buf, n);
    return n;
}
OPJ_OFF_T SinkSkip(OPJ_OFF_T n, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    f->Seek(uint64_t(OPJ_OFF_T(f->pos) + n));
    return n;
}
OPJ_BOOL SinkSeek(OPJ_OFF_T pos, void* user) {
    static_cast<MemoryFile*>(user)->Seek(uint64_t(pos));
    return OPJ_TRUE;
}

struct Comp {
    unsigned dx = 1, dy = 1, prec = 8;
    bool sgnd = false;
    // The sample at component position (cx, cy).
    std::function<int(int cx, int cy)> value;
};

struct J2kDesc {
    int w = 9, h = 6;
    std::vector<Comp> comps;
    OPJ_COLOR_SPACE space = OPJ_CLRSPC_SRGB;
    bool jp2 = true;
    bool lossless = true;
};

std::vector<uint8_t> WriteJ2k(const J2kDesc& s) {
    std::vector<opj_image_cmptparm_t> params(s.comps.size());
    for (size_t c = 0; c < s.comps.size(); ++c) {
        std::memset(&params[c], 0, sizeof params[c]);
        params[c].dx = s.comps[c].dx;
        params[c].dy = s.comps[c].dy;
        params[c].w = (unsigned(s.w) + s.comps[c].dx - 1) / s.comps[c].dx;
        params[c].h = (unsigned(s.h) + s.comps[c].dy - 1) / s.comps[c].dy;
        params[c].prec = s.comps[c].prec;
        params[c].sgnd = s.comps[c].sgnd;
    }
    opj_image_t* image = opj_image_create(OPJ_UINT32(params.size()), params.data(), s.space);
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(s.w);
    image->y1 = OPJ_UINT32(s.h);
    for (size_t c = 0; c < s.comps.size(); ++c)
        for (unsigned y = 0; y < params[c].h; ++y)
            for (unsigned x = 0; x < params[c].w; ++x) image->comps[c].data[y * params[c].w + x] = s.comps[c].value(int(x), int(y));
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.tcp_rates[0] = s.lossless ? 0 : 20;
    cp.cp_disto_alloc = 1;
    // Each resolution level halves the picture; the smallest must keep a pixel.
    cp.numresolution = 1;
    while (cp.numresolution < 3 && (std::min(s.w, s.h) >> cp.numresolution) > 0) ++cp.numresolution;
    cp.tcp_mct = (s.comps.size() >= 3 && s.comps[1].dx == 1 && s.comps[1].dy == 1) ? 1 : 0;
    opj_codec_t* codec = opj_create_compress(s.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    EXPECT_TRUE(opj_setup_encoder(codec, &cp, image));
    MemoryFile sink;
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_write_function(stream, SinkWrite);
    opj_stream_set_skip_function(stream, SinkSkip);
    opj_stream_set_seek_function(stream, SinkSeek);
    opj_stream_set_user_data(stream, &sink, nullptr);
    EXPECT_TRUE(opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream));
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return sink.data;
}

J2kDesc RgbDesc(int w, int h, bool jp2) {
    J2kDesc s{.w = w, .h = h, .jp2 = jp2};
    for (int c = 0; c < 3; ++c) s.comps.push_back({.value = [c](int x, int y) { return int(Pattern(x, y)[size_t(c)]); }});
    return s;
}

Loaded LoadJp2Bytes(const std::vector<uint8_t>& bytes, LoadJob job = {}) { return Load(LoadJp2, bytes, job); }

TEST(Jp2Load, ContainerAndBareCodeStreamGiveThePicture) {
    for (const bool jp2 : {true, false}) {
        SCOPED_TRACE(jp2 ? "jp2" : "j2k");
        const std::vector<uint8_t> file = WriteJ2k(RgbDesc(13, 7, jp2));
        EXPECT_EQ(IsJp2File(file), jp2);
        EXPECT_EQ(IsJ2kCodeStream(file), !jp2);
        for (const LoaderFn load : {LoadJp2, LoadDetected}) {
            const Loaded l = Load(load, file);
            ASSERT_TRUE(l.ok) << l.why;
            ExpectPicture(*l.img, 13, 7, Pattern);
            EXPECT_FALSE(l.img->HasAlpha());
            EXPECT_EQ(l.img->XRes, 72);
        }
    }
}

TEST(Jp2Load, FewerThanThreeComponentsAreGrey) {
    for (const int n : {1, 2}) {
        J2kDesc s{.space = OPJ_CLRSPC_GRAY};
        s.comps.push_back({.value = [](int x, int y) { return int(GreyPattern(x, y)); }});
        if (n == 2) s.comps.push_back({.value = [](int x, int) { return x * 20; }});
        const Loaded l = LoadJp2Bytes(WriteJ2k(s));
        ASSERT_TRUE(l.ok) << n << ": " << l.why;
        ExpectPicture(*l.img, 9, 6, [](int x, int y) { return Grey(GreyPattern(x, y)); });
    }
}

TEST(Jp2Load, SamplesAreScaledByTheirPrecision) {
    const struct {
        const char* name;
        unsigned prec;
        bool sgnd;
        std::vector<int> values;
        std::vector<uint8_t> want;
    } cases[] = {
        // The low byte of 4095, 2048 and 16 would be 255, 0 and 16.
        {"12_bit", 12, false, {4095, 2048, 16, 0}, {255, 128, 1, 0}},
        {"16_bit", 16, false, {65535, 32768, 257, 0}, {255, 128, 1, 0}},
        {"4_bit", 4, false, {15, 8, 1, 0}, {255, 136, 17, 0}},
        {"signed_8_bit", 8, true, {127, 0, -127, -128}, {255, 128, 1, 0}},
    };
    for (const auto& c : cases) {
        J2kDesc s{.w = 4, .h = 1, .space = OPJ_CLRSPC_GRAY};
        s.comps.push_back({.prec = c.prec, .sgnd = c.sgnd, .value = [&](int x, int) { return c.values[size_t(x)]; }});
        const Loaded l = LoadJp2Bytes(WriteJ2k(s));
        ASSERT_TRUE(l.ok) << c.name << ": " << l.why;
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelRgb(*l.img, x, 0), Grey(c.want[size_t(x)])) << c.name << " " << c.values[size_t(x)];
    }
}

TEST(Jp2Load, SubsampledComponentsAreStretchedToThePicture) {
    // Red at full size, green and blue at half size each way: every picture pixel takes the sample
    // that covers it.
    J2kDesc s{.w = 9, .h = 5};
    s.comps.push_back({.value = [](int x, int y) { return x * 20 + y; }});
    s.comps.push_back({.dx = 2, .dy = 2, .value = [](int cx, int cy) { return 100 + cx * 10 + cy; }});
    s.comps.push_back({.dx = 2, .dy = 2, .value = [](int cx, int cy) { return 200 + cx + cy * 10; }});
    const Loaded l = LoadJp2Bytes(WriteJ2k(s));
    ASSERT_TRUE(l.ok) << l.why;
    ExpectPicture(*l.img, 9, 5, [](int x, int y) {
        return Rgb3{uint8_t(x * 20 + y), uint8_t(100 + x / 2 * 10 + y / 2), uint8_t(200 + x / 2 + y / 2 * 10)};
    });
}

TEST(Jp2Load, YCbCrIsConvertedToRgb) {
    // 2 x 2 blocks of one colour, so halving the chroma loses nothing.
    const Rgb3 colours[] = {{200, 30, 40}, {20, 180, 60}, {40, 50, 220}, {128, 128, 128}, {250, 250, 10}, {0, 0, 0}};
    const auto colour = [&](int bx, int by) { return colours[size_t(bx + by * 3) % 6]; };
    const auto y601 = [](Rgb3 c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; };
    for (const bool declared : {true, false}) {
        J2kDesc s{.w = 6, .h = 4, .space = declared ? OPJ_CLRSPC_SYCC : OPJ_CLRSPC_UNSPECIFIED, .jp2 = declared};
        s.comps.push_back({.value = [&](int x, int y) { return int(y601(colour(x / 2, y / 2)) + 0.5); }});
        s.comps.push_back({.dx = 2, .dy = 2, .value = [&](int cx, int cy) {
                               const Rgb3 c = colour(cx, cy);
                               return int(128 + (c[2] - y601(c)) / 1.772 + 0.5);
                           }});
        s.comps.push_back({.dx = 2, .dy = 2, .value = [&](int cx, int cy) {
                               const Rgb3 c = colour(cx, cy);
                               return int(128 + (c[0] - y601(c)) / 1.402 + 0.5);
                           }});
        const Loaded l = LoadJp2Bytes(WriteJ2k(s));
        ASSERT_TRUE(l.ok) << l.why;
        ExpectPicture(*l.img, 6, 4, [&](int x, int y) { return colour(x / 2, y / 2); }, 3);
    }
}

// OpenJPEG's own decode of a file at a resolution level: red, green, blue rows, top first.
std::vector<Rgb3> DecodeAtLevel(const std::vector<uint8_t>& bytes, uint32_t level, uint32_t& w, uint32_t& h) {
    MemoryFile file{bytes};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_stream_set_read_function(stream, [](void* buf, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
        const size_t got = static_cast<MemoryFile*>(user)->Read(buf, n);
        return got ? got : OPJ_SIZE_T(-1);
    });
    opj_stream_set_user_data(stream, &file, nullptr);
    opj_stream_set_user_data_length(stream, bytes.size());
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    params.cp_reduce = level;
    opj_image_t* image = nullptr;
    EXPECT_TRUE(opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image));
    w = image->comps[0].w;
    h = image->comps[0].h;
    std::vector<Rgb3> out(size_t(w) * h);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {uint8_t(image->comps[0].data[i]), uint8_t(image->comps[1].data[i]), uint8_t(image->comps[2].data[i])};
    opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return out;
}

TEST(Jp2Load, ReducedFromTheLowestLevelThatReachesTheSize) {
    // 40 x 30 into 10 x 6 is 8 x 6; the level of 10 x 8 still reaches it (the next, 5 x 4, would not),
    // and is sampled from there.
    const std::vector<uint8_t> file = WriteJ2k(RgbDesc(40, 30, true));
    const Loaded l = LoadJp2Bytes(file, Box(10, 6));
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_EQ(l.img->FileWidth, 40);
    EXPECT_EQ(l.img->FileHeight, 30);
    uint32_t w = 0, h = 0;
    const std::vector<Rgb3> level = DecodeAtLevel(file, 2, w, h);
    ASSERT_EQ(w, 10u);
    ASSERT_EQ(h, 8u);
    ExpectPicture(*l.img, 8, 6, [&](int j, int k) { return level[size_t((k * 16 + 6) / 12) * w + size_t((j * 20 + 8) / 16)]; });
}

TEST(Jp2Load, CutCodeStreamStillDecodes) {
    const std::vector<uint8_t> full = WriteJ2k(RgbDesc(64, 64, false));
    const Loaded l = LoadJp2Bytes(Cut(full, full.size() * 6 / 10));
    ASSERT_TRUE(l.ok) << l.why;
    EXPECT_EQ(l.img->Width(), 64);
}

// The file with its picture claimed 40000 pixels high in the code stream's SIZ marker.
std::vector<uint8_t> TooTall(std::vector<uint8_t> file) {
    for (size_t i = 0; i + 16 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0x4F && file[i + 2] == 0xFF && file[i + 3] == 0x51) {
            file[i + 12] = 0, file[i + 13] = 0, file[i + 14] = 0x9C, file[i + 15] = 0x40;
            break;
        }
    return file;
}

TEST(Jp2Load, RefusesWithReasons) {
    const std::vector<uint8_t> jp2 = WriteJ2k(RgbDesc(8, 8, true));
    ExpectRefusals(LoadJp2, {
        {"empty", {}, "not a JPEG-2000 file"},
        {"png_named_j2k", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0}, "not a JPEG-2000 file"},
        {"jp2_boxes_cut", Cut(jp2, 40)},
        {"code_stream_header_only", {0xFF, 0x4F, 0xFF, 0x51, 0, 0}},
        {"jp2_over_cap", TooTall(jp2), "image too large"},
        {"code_stream_over_cap", TooTall(WriteJ2k(RgbDesc(8, 8, false))), "image too large"},
    });
    ExpectRefusals(LoadDetected, {{"unknown_content", Bytes().Str("GIF89a.......").Get(), "unknown image format"}});
}

// The file with its code stream's first tile-part claiming `claim` bytes.
std::vector<uint8_t> Claiming(std::vector<uint8_t> file, uint32_t claim) {
    for (size_t i = 0; i + 10 <= file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0x90 && file[i + 2] == 0 && file[i + 3] == 10) {
            for (int b = 0; b < 4; ++b) file[i + 6 + size_t(b)] = uint8_t(claim >> (24 - 8 * b));
            break;
        }
    return file;
}

// The JP2 file with `boxes` empty boxes before its code stream's box.
std::vector<uint8_t> WithBoxesBefore(const std::vector<uint8_t>& jp2, int boxes) {
    size_t at = 0;
    while (at + 8 <= jp2.size() && !std::equal(jp2.begin() + long(at) + 4, jp2.begin() + long(at) + 8, "jp2c")) {
        const uint32_t length = uint32_t(jp2[at]) << 24 | uint32_t(jp2[at + 1]) << 16 | uint32_t(jp2[at + 2]) << 8 | jp2[at + 3];
        at += length;
    }
    Bytes out;
    out.Raw({jp2.begin(), jp2.begin() + long(at)});
    for (int i = 0; i < boxes; ++i) PutBox(out, "free", {});
    return out.Raw({jp2.begin() + long(at), jp2.end()});
}

TEST(Jp2Load, ManyBoxesBeforeTheCodeStream) {
    const std::vector<uint8_t> file = WithBoxesBefore(WriteJ2k(RgbDesc(13, 7, true)), 300);
    const Loaded l = LoadJp2Bytes(file);
    ASSERT_TRUE(l.ok) << l.why;
    ExpectPicture(*l.img, 13, 7, Pattern);
}

// ---- What the decoding child takes.

// A file of the bytes, `holeBytes` long when that is more: the rest a hole, which costs no disk.
QString WriteSparse(const QTemporaryDir& dir, const std::vector<uint8_t>& bytes, uint64_t holeBytes = 0) {
    const QString path = dir.filePath("photo.j2k");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    f.close();
    if (holeBytes > bytes.size()) EXPECT_EQ(truncate(QFile::encodeName(path).constData(), off_t(holeBytes)), 0);
    return path;
}

// The decoder sets up every code-block of a tile, each a few hundred bytes to it: a picture of
// 2000 x 1500 in 4 x 4 code-blocks (560 000 of them, whose packets are empty, so that it costs nothing
// to make) takes the decoder several times its decoded size, and decodes to the mid-grey its empty
// packets give: from memory, and in a file whose tile-part header makes 64 x 64 code-blocks 4 x 4.
TEST(Jp2Memory, APictureInTheSmallestCodeBlocksDecodesInTheChild) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool inFile;
    } cases[] = {
        {"from_memory", EmptyCodeStream(2000, 1500, 3, 8, 2, 5), false},
        {"set_by_the_tile_part", EmptyCodeStream(2000, 1500, 3, 8, 6, 5, 0, 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Loaded l;
        std::unique_ptr<ByteReader> in = c.inFile ? std::make_unique<ByteReader>() : std::make_unique<ByteReader>(c.bytes);
        if (c.inFile) ASSERT_TRUE(in->OpenFile(WriteSparse(dir, c.bytes), l.why)) << l.why;
        l.ok = LoadJp2(*in, LoadJob{}, *l.img, l.why);
        ASSERT_TRUE(l.ok) << l.why;
        ASSERT_EQ(l.img->Width(), 2000);
        ASSERT_EQ(l.img->Height(), 1500);
        // Rows of 6000 bytes: no padding.
        EXPECT_TRUE(std::all_of(l.img->Pixels(), l.img->Pixels() + l.img->ImageBytes(), [](uint8_t v) { return v == 128; }));
    }
}

// A file larger than the decoder may copy is declined with the reason before a child starts; the
// child, asked all the same, declines it too, having read nothing of it. The file is a hole past a
// small picture's code stream, which costs no disk.
TEST(Jp2Memory, AFileOverTheBoundIsDeclined) {
    QTemporaryDir dir;
    const std::vector<uint8_t> small = WriteJ2k(RgbDesc(64, 64, false));
    const QString path = WriteSparse(dir, Claiming(small, uint32_t(kMaxJp2FileBytes + 1)), kMaxJp2FileBytes + 1);
    ByteReader in;
    std::string why;
    ASSERT_TRUE(in.OpenFile(path, why)) << why;
    int children = 0;
    in.WatchChild([&children](int) { ++children; });
    TDibImg img;
    EXPECT_FALSE(LoadJp2(in, LoadJob{}, img, why));
    EXPECT_EQ(why, kJp2FileTooLarge);
    EXPECT_EQ(children, 0);

    const ChildAnswer child = DecodeFileInChild(path, 0, 64, 64);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.state, Refused);
    EXPECT_EQ(child.why, kJp2FileTooLarge);
}

// A tile-part that claims 1.5 GB: in a file of a few kilobytes, and in one whose hole makes it 300 MB
// of zeros. The child reads what the file holds: it ends by itself with the picture, and the large
// file takes it no more than the decoder's one copy of the file beyond what the small one took (a
// file mapped to be read was held twice).
TEST(Jp2Memory, ATilePartClaimingMoreThanTheFileHoldsIsReadWithinTheLimit) {
    const std::vector<uint8_t> file = Claiming(WriteJ2k(RgbDesc(64, 64, false)), 0x60000000);
    constexpr uint64_t kLarge = uint64_t{300} << 20;
    long smallPeakKb = 0;
    for (const uint64_t size : {uint64_t(file.size()), kLarge}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        const ChildAnswer child = DecodeFileInChild(WriteSparse(dir, file, size), 0, 64, 64);
        EXPECT_TRUE(child.exited);
        EXPECT_EQ(child.state, Done) << child.why;
        EXPECT_EQ(child.width, 64);
        RecordProperty("peak_kb_" + std::to_string(size), std::to_string(child.peakKb));
        if (size != kLarge) smallPeakKb = child.peakKb;
        else EXPECT_LT(uint64_t(child.peakKb - smallPeakKb) << 10, kLarge + kLarge / 2) << "peak " << child.peakKb << " kB";
    }
}

// ---- The size from the headers alone, read by our own reader.

// A main header and nothing after it: a decoder would refuse it (no coding style, no tiles); the
// size needs no more.
std::vector<uint8_t> SizOnly(uint32_t w, uint32_t h, unsigned comps = 3) { return SizMarker(w, h, comps); }

TEST(Jp2Header, SizeFromTheBoxesAndTheSizMarker) {
    const std::vector<uint8_t> siz = SizOnly(640, 480);
    const std::vector<uint8_t> jp2 = Jp2Around(siz, Ihdr(640, 480));
    Bytes lastBoxToTheEnd;  // a code stream box of length 0 runs to the end of the file
    lastBoxToTheEnd.Raw(Jp2Around({}, Ihdr(640, 480))).Raw(siz);
    std::vector<uint8_t> zeroLength = lastBoxToTheEnd;
    zeroLength[zeroLength.size() - siz.size() - 8 + 3] = 0;
    Bytes manyFree;  // boxes beyond any real file's count before the code stream
    for (int i = 0; i < 300; ++i) PutBox(manyFree, "free", {});
    Bytes xlFree;
    PutBox(xlFree, "xml ", Bytes().Str("<a/>"), true);
    Bytes lyingFree;  // claims far more than the file holds: nothing follows it
    lyingFree.U32BE(0xFFFFFFF0).Str("free");
    Bytes zeroFree;  // length 0 before the code stream: it takes the rest of the file
    zeroFree.U32BE(0).Str("free");
    Bytes shortBox;  // a length shorter than the box's own header
    shortBox.U32BE(3).Str("free");
    Bytes xlShort;  // an extended length shorter than its header
    xlShort.U32BE(1).Str("free").U32BE(0).U32BE(12);
    std::vector<uint8_t> lsizWrong = siz;
    lsizWrong[5] = 40;
    std::vector<uint8_t> noSiz = siz;
    noSiz[3] = 0x52;

    const struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* why;  // null: read, with the size below
        int64_t w = 640, h = 480;
        uint32_t comps = 3;
    } cases[] = {
        {"bare_code_stream", SizOnly(640, 480), nullptr},
        {"jp2", jp2, nullptr},
        {"one_component", Jp2Around(SizOnly(640, 480, 1), Ihdr(640, 480, 1)), nullptr, 640, 480, 1},
        // The code stream holds the picture the decoder delivers; the image header box only
        // describes it, and a writer that gets it wrong changes nothing a decode gives.
        {"ihdr_disagrees_siz_wins", Jp2Around(SizOnly(640, 480), Ihdr(30000, 30000, 4)), nullptr},
        {"no_ihdr", Jp2Around(siz, {}), nullptr},
        {"xl_box_before", Jp2Around(siz, Ihdr(640, 480), xlFree), nullptr},
        {"xl_code_stream_box", Jp2Around(siz, Ihdr(640, 480), {}, true), nullptr},
        {"code_stream_box_of_length_0", zeroLength, nullptr},
        {"300_boxes_before_code_stream", Jp2Around(siz, Ihdr(640, 480), manyFree), nullptr},
        {"empty", {}, "not a JPEG-2000 file"},
        {"signature_cut", Cut(jp2, 10), "not a JPEG-2000 file"},
        {"box_header_cut", Cut(jp2, 36), "JPEG-2000 header cut short"},
        {"box_cut", Cut(jp2, 30), "JPEG-2000 code stream missing"},
        {"ihdr_cut", Cut(jp2, 50), "JP2 image header cut short"},
        {"code_stream_cut_in_siz", Cut(jp2, jp2.size() - 20), "JPEG-2000 header cut short"},
        {"lying_length_hides_code_stream", Jp2Around(siz, Ihdr(640, 480), lyingFree), "JPEG-2000 code stream missing"},
        {"length_0_before_code_stream", Jp2Around(siz, Ihdr(640, 480), zeroFree), "JPEG-2000 code stream missing"},
        {"length_shorter_than_header", Jp2Around(siz, Ihdr(640, 480), shortBox), "JP2 box length invalid"},
        {"xl_length_shorter_than_header", Jp2Around(siz, Ihdr(640, 480), xlShort), "JP2 box length invalid"},

        {"lsiz_disagrees_with_components", Jp2Around(lsizWrong, Ihdr(640, 480)), "JPEG-2000 SIZ marker damaged"},
        {"no_siz_after_soc", Jp2Around(noSiz, Ihdr(640, 480)), "JPEG-2000 SIZ marker missing"},
        {"no_pixels", SizOnly(0, 480), "image has no pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader in(c.file);
        Jp2Header h;
        std::string why;
        const bool ok = ReadJp2Header(in, h, why);
        if (c.why) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(why, c.why);
            continue;
        }
        ASSERT_TRUE(ok) << why;
        EXPECT_EQ(h.width, c.w);
        EXPECT_EQ(h.height, c.h);
        EXPECT_EQ(h.components, c.comps);
        // Where the decoder is told the code stream starts: its SOC marker.
        ASSERT_LT(h.codeStream + 1, c.file.size());
        EXPECT_EQ(c.file[h.codeStream], 0xFF);
        EXPECT_EQ(c.file[h.codeStream + 1], 0x4F);
    }
}

// A size-only load reads the headers with our own reader: it gives the size of a main header that
// no decoder could decode, and starts no decoding child, where a whole load of the same bytes is
// refused by the decoder.
TEST(Jp2Header, ASizeOnlyLoadStartsNoDecoder) {
    for (const bool container : {false, true}) {
        SCOPED_TRACE(container ? "jp2" : "j2k");
        const auto wrap = [container](const std::vector<uint8_t>& codeStream, uint32_t w, uint32_t h) {
            return container ? Jp2Around(codeStream, Ihdr(w, h)) : codeStream;
        };
        // The size from a header with nothing after it; a whole load of a valid picture starts the child.
        const std::vector<uint8_t> header = wrap(SizOnly(4000, 3000), 4000, 3000);
        const std::vector<uint8_t> picture = wrap(EmptyCodeStream(400, 300, 3, 8, 6, 3), 400, 300);
        for (const bool infoOnly : {true, false}) {
            LoadJob job;
            job.infoOnly = infoOnly;
            ByteReader in(infoOnly ? header : picture);
            int children = 0;
            in.WatchChild([&children](int) { ++children; });
            TDibImg img;
            std::string why;
            EXPECT_TRUE(LoadJp2(in, job, img, why)) << why;
            EXPECT_EQ(children, infoOnly ? 0 : 1);
            if (infoOnly) {
                EXPECT_EQ(img.FileWidth, 4000);
                EXPECT_EQ(img.FileHeight, 3000);
                EXPECT_EQ(img.Width(), 1);
                EXPECT_EQ(img.Height(), 1);
            } else {
                EXPECT_EQ(img.Width(), 400);
                EXPECT_EQ(img.Height(), 300);
            }
        }
    }
}

// A file the child would decline is declined here, from its headers, before any child starts.
TEST(Jp2Header, AFileTheChildWouldDeclineStartsNoChild) {
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        const char* why;
    };
    const Row rows[] = {
        {"a header with no coding style", SizOnly(4000, 3000), "JPEG-2000"},
        {"30000 x 30000 in one tile", HugeOneTileJp2(), "JPEG-2000 coded too finely to decode within 4 GB"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LoadJob job;
        ByteReader in(r.file);
        int children = 0;
        in.WatchChild([&children](int) { ++children; });
        TDibImg img;
        std::string why;
        EXPECT_FALSE(LoadJp2(in, job, img, why));
        EXPECT_EQ(children, 0);
        EXPECT_TRUE(why.starts_with(r.why)) << why;
    }
}

// ---- Every extension of the table reaches a loader that reads its content.

std::vector<uint8_t> QtWrite(const char* format) {
    QImage img(3, 2, QImage::Format_RGB888);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) img.setPixel(x, y, qRgb(Pattern(x, y)[0], Pattern(x, y)[1], Pattern(x, y)[2]));
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buf, format));
    return {buf.data().begin(), buf.data().end()};
}

std::vector<uint8_t> TinyTga() {
    Bytes b;
    b.U8(0).U8(0).U8(2).Fill(9).U16LE(3).U16LE(2).U8(24).U8(0x20);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) b.U8(Pattern(x, y)[2]).U8(Pattern(x, y)[1]).U8(Pattern(x, y)[0]);
    return b;
}

std::vector<uint8_t> TinySun() {
    Bytes b;
    b.U32BE(0x59A66A95).U32BE(3).U32BE(2).U32BE(24).U32BE(20).U32BE(3).U32BE(0).U32BE(0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) b.U8(Pattern(x, y)[0]).U8(Pattern(x, y)[1]).U8(Pattern(x, y)[2]);
        b.U8(0);  // rows padded to 16 bits
    }
    return b;
}

std::vector<uint8_t> TinyPsd() {
    Bytes b;
    b.Str("8BPS").U16BE(1).Fill(6).U16BE(3).U32BE(2).U32BE(3).U16BE(8).U16BE(3).U32BE(0).U32BE(0).U32BE(0).U16BE(0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) b.U8(Pattern(x, y)[size_t(c)]);
    return b;
}

// A little-endian TIFF of 3 x 2 RGB pixels in one strip.
std::vector<uint8_t> TinyTiff() {
    Bytes b;
    b.Str("II").U16LE(42).U32LE(8).U16LE(8);
    const auto entry = [&](unsigned tag, unsigned type, uint32_t count, uint32_t value) { b.U16LE(tag).U16LE(type).U32LE(count).U32LE(value); };
    const uint32_t bps = 8 + 2 + 8 * 12 + 4, pixels = bps + 6;
    entry(256, 4, 1, 3);
    entry(257, 4, 1, 2);
    entry(258, 3, 3, bps);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, pixels);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, 2);
    entry(279, 4, 1, 18);
    b.U32LE(0).U16LE(8).U16LE(8).U16LE(8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) b.U8(Pattern(x, y)[0]).U8(Pattern(x, y)[1]).U8(Pattern(x, y)[2]);
    return b;
}

TEST(LoadImgFormats, EveryExtensionReadsItsContent) {
    QTemporaryDir dir;
    platform::ConfigStore store(platform::ConfigPaths::InFolder(dir.path()));
    TImgCtx ctx(store, "Orbanel\\Tavro", QString());
    const std::vector<uint8_t> ppm = QtWrite("PPM");
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a.bmp", QtWrite("BMP")},      {"a.png", QtWrite("PNG")},    {"a.tif", TinyTiff()},
        {"a.TIFF", TinyTiff()},          {"a.dng", TinyTiff()},        {"a.ppm", ppm},
        {"sun.ppm", TinySun()},          {"a.ras", TinySun()},         {"pnm.ras", ppm},
        {"a.tga", TinyTga()},            {"a.psd", TinyPsd()},         {"a.jp2", WriteJ2k(RgbDesc(3, 2, true))},
        {"bare.j2k", WriteJ2k(RgbDesc(3, 2, false))}, {"box.j2k", WriteJ2k(RgbDesc(3, 2, true))},
        {"a.jpc", WriteJ2k(RgbDesc(3, 2, false))},
    };
    for (const auto& c : cases) {
        QFile f(dir.path() + "/" + c.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(c.bytes.data()), qint64(c.bytes.size()));
        f.close();
        std::unique_ptr<TDibImg> slot;
        std::string why;
        ASSERT_TRUE(ctx.LoadImg(slot, f.fileName(), 0, 0, false, why)) << c.name << ": " << why;
        ExpectPicture(*slot, 3, 2, Pattern);
    }
}

}  // namespace
