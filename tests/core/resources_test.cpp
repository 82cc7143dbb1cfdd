// Resource images, background patterns, the door, border and frame caches and the door composition.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBrowser>  // test_core.h holds a QPointer to one
#include <functional>
#include <gtest/gtest.h>

#include "core/TAppCore.h"
#include "core/album_opts.h"
#include "core/decode_pool.h"
#include "core/resource_textures.h"
#include "imglib/TDibImg.h"
#include "imglib/jpeg_writer.h"
#include "tests/support/pool_gate.h"
#include "tests/support/test_core.h"
#include "tests/support/texture_decodes.h"
#include "tools/lib/loads_here.h"

using OrbImgUt::TDibImg;

namespace {

struct Bgr {
    uint8_t b, g, r;
    bool operator==(const Bgr&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Bgr& p) {
    return os << "(" << int(p.b) << "," << int(p.g) << "," << int(p.r) << ")";
}

// Memory row r (0 = bottom), column c.
Bgr At(const TDibImg& img, int c, int r) {
    const uint8_t* p = img.Row(r) + 3 * c;
    return {p[0], p[1], p[2]};
}

std::unique_ptr<TDibImg> MakeDib(int w, int h, const std::function<Bgr(int c, int r)>& pixel,
                                 const std::function<uint8_t(int c, int r)>& alpha = nullptr) {
    auto img = std::make_unique<TDibImg>();
    EXPECT_TRUE(img->CreateDib(w, h, 0, 0));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const Bgr p = pixel(c, r);
            uint8_t* d = img->Row(r) + 3 * c;
            d[0] = p.b, d[1] = p.g, d[2] = p.r;
        }
    if (alpha) {
        EXPECT_TRUE(img->AllocAlpha());
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                img->Alpha[size_t(r) * w + c] = alpha(c, r);
    }
    return img;
}

class ResourcesTest : public ::testing::Test {
protected:
    // Every Random(n) of the scripted source answers 7 (reduced into 0..n-1).
    ResourcesTest() : tc({7}), core(tc.Make()) {}

    // Makes a custom picture the current door.
    void SetDoor(std::unique_ptr<TDibImg> door) {
        core.DoorImgs[0] = std::move(door);
        core.CurDoor = core.DoorImgs[0].get();
    }

    TestCore tc;
    TAppCore& core;
};

TEST_F(ResourcesTest, ResourceImagesDecodeWithTheirAlpha) {
    std::unique_ptr<TDibImg> slot;
    ASSERT_TRUE(core.LoadResourceImage(slot, "ARRBKTOP", true));
    ASSERT_TRUE(slot && slot->HasAlpha());
    int clear = 0, opaque = 0, partial = 0;
    for (uint8_t a : slot->Alpha)
        (a == 0 ? clear : a == 255 ? opaque : partial)++;
    EXPECT_GT(clear, 0);
    EXPECT_GT(opaque, 0);
    EXPECT_GT(partial, 0) << "soft edges and shadow blend into the door";
    EXPECT_EQ(slot->Dc.brush, std::optional<OrbImgUt::COLORREF>(0));
    // Rows bottom-up, blue first, the alpha plane in the same row order.
    const QImage picture(":/textures/ARRBKTOP.png");
    ASSERT_EQ(slot->Width(), picture.width());
    ASSERT_EQ(slot->Height(), picture.height());
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 5) {
            const QRgb p = picture.pixel(x, y);
            const int r = picture.height() - 1 - y;
            ASSERT_EQ(slot->Alpha[size_t(r) * slot->Width() + x], qAlpha(p)) << x << "," << y;
            if (qAlpha(p) == 255)
                ASSERT_EQ(At(*slot, x, r), (Bgr{uint8_t(qBlue(p)), uint8_t(qGreen(p)), uint8_t(qRed(p))})) << x << "," << y;
        }

    ASSERT_TRUE(core.LoadResourceImage(slot, "TSSABT", false));
    EXPECT_FALSE(slot->HasAlpha());
    EXPECT_EQ(slot->Width(), slot->FileWidth);

    EXPECT_FALSE(core.LoadResourceImage(slot, "NOSUCH", false));
    EXPECT_FALSE(slot) << "a failed load leaves the slot empty";
    EXPECT_FALSE(core.LoadResourceImage(slot, "ARRBKTOP", false)) << "a PNG is not read as a JPEG";
    EXPECT_FALSE(slot);
}

// The gallery's textures: every one is there, and the frames are a square beside a strip twice as wide.
TEST_F(ResourcesTest, EveryTextureResourceLoads) {
    const struct {
        const char* stem;
        int count;
    } kinds[] = {{"DOOR", 12}, {"BORD", 9}, {"FRAM", 13}};
    for (const auto& kind : kinds)
        for (int n = 1; n <= kind.count; ++n) {
            const QString name = QString("%1%2").arg(kind.stem).arg(n, 2, 10, QChar('0'));
            std::unique_ptr<TDibImg> slot;
            ASSERT_TRUE(core.LoadResourceImage(slot, name, false)) << name.toStdString();
            if (QString(kind.stem) == "FRAM")
                EXPECT_EQ(slot->Width(), 3 * slot->Height()) << name.toStdString();
        }
}

// Mean difference between two columns (vertical: rows) of a picture, over all channels.
double LineDifference(const TDibImg& img, bool columns, int a, int b) {
    double sum = 0;
    const int n = columns ? img.Height() : img.Width();
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            const uint8_t* pa = columns ? img.Row(i) + 3 * a : img.Row(a) + 3 * i;
            const uint8_t* pb = columns ? img.Row(i) + 3 * b : img.Row(b) + 3 * i;
            sum += std::abs(int(pa[k]) - int(pb[k]));
        }
    return sum / (3.0 * n);
}

// The gallery repeats doors up the door and borders and frame sides along their length: where a
// texture meets its next copy, the step must look like any step between neighbouring pixels inside.
TEST_F(ResourcesTest, RepeatingTexturesJoinWithoutASeam) {
    const struct {
        const char* stem;
        int count;
        bool columns;
    } kinds[] = {{"DOOR", 12, false}, {"BORD", 9, true}, {"FRAM", 13, true}};
    for (const auto& kind : kinds)
        for (int n = 1; n <= kind.count; ++n) {
            const QString name = QString("%1%2").arg(kind.stem).arg(n, 2, 10, QChar('0'));
            std::unique_ptr<TDibImg> img;
            ASSERT_TRUE(core.LoadResourceImage(img, name, false));
            // Frames repeat only their side piece, which starts one height in.
            const int first = QString(kind.stem) == "FRAM" ? img->Height() : 0;
            const int last = (kind.columns ? img->Width() : img->Height()) - 1;
            const double seam = LineDifference(*img, kind.columns, last, first);
            double inside = 0;
            for (int i = first + 1; i < last; i += 16)
                inside += LineDifference(*img, kind.columns, i, i + 1);
            inside /= double((last - first - 1 + 15) / 16);
            // Ornaments repeat an even number of times, so the middle meets the pattern in the same
            // phase as the seam does; an ornament's own edge there is no seam.
            const int middle = (first + last + 1) / 2;
            const double same = LineDifference(*img, kind.columns, middle - 1, middle);
            EXPECT_LT(seam, 2.5 * std::max(inside, same) + 3)
                << name.toStdString() << " seam " << seam << " inside " << inside << " middle " << same;
        }
}

struct AlphaCase {
    uint8_t alpha;
    Bgr expected;
};

// Door (100, 50, 0) under overlay (200, 250, 254).
TEST_F(ResourcesTest, OverlayAlphaRule) {
    const AlphaCase cases[] = {
        {4, {100, 50, 0}},     // below 5: the door stays
        {5, {101, 53, 4}},     // 5..250 blend, truncated
        {250, {198, 246, 249}},
        {251, {200, 250, 254}},  // above 250: the overlay covers
    };
    for (const AlphaCase& c : cases) {
        SetDoor(MakeDib(3, 2, [](int, int) { return Bgr{100, 50, 0}; }));
        core.DoorOverlay = MakeDib(1, 1, [](int, int) { return Bgr{200, 250, 254}; },
                                   [&](int, int) { return c.alpha; });
        core.ComposeDoorImage();
        ASSERT_TRUE(core.DoorImg && core.DoorImgMirror);
        EXPECT_EQ(At(*core.DoorImg, 1, 0), c.expected) << "alpha " << int(c.alpha);
        EXPECT_EQ(At(*core.DoorImgMirror, 1, 0), c.expected) << "alpha " << int(c.alpha);
        EXPECT_EQ(At(*core.DoorImg, 1, 1), (Bgr{100, 50, 0}));
    }
}

// The overlay pixel at column c, row r tells where it came from.
Bgr OverlayPixel(int c, int r) { return {uint8_t(c), uint8_t(r), uint8_t(c * 7 + r)}; }

TEST_F(ResourcesTest, OverlayCentredOnTheBottomRowsAndMirrored) {
    const Bgr door{11, 22, 33};
    SetDoor(MakeDib(400, 600, [&](int, int) { return door; }));
    core.DoorOverlay = MakeDib(120, 90, OverlayPixel);  // no alpha plane: opaque
    core.ComposeDoorImage();
    ASSERT_TRUE(core.DoorImg && core.DoorImgMirror);
    ASSERT_EQ(core.DoorImg->Width(), 400);
    ASSERT_EQ(core.DoorImg->Height(), 600);
    ASSERT_EQ(core.DoorImgMirror->Width(), 400);
    for (int r = 0; r < 600; ++r)
        for (int x = 0; x < 400; ++x) {
            const bool covered = r < 90 && x >= 140 && x <= 259;
            const Bgr plain = covered ? OverlayPixel(x - 140, r) : door;
            const Bgr mirrored = covered ? OverlayPixel(259 - x, r) : door;
            ASSERT_EQ(At(*core.DoorImg, x, r), plain) << "column " << x << " row " << r;
            ASSERT_EQ(At(*core.DoorImgMirror, x, r), mirrored) << "column " << x << " row " << r;
        }
    // The door texture itself is untouched.
    EXPECT_EQ(At(*core.CurDoor, 200, 0), door);
}

TEST_F(ResourcesTest, OverlayLargerThanTheDoorIsClipped) {
    SetDoor(MakeDib(40, 60, [](int, int) { return Bgr{1, 2, 3}; }));
    core.DoorOverlay = MakeDib(71, 80, OverlayPixel, [](int, int) { return uint8_t(255); });
    core.ComposeDoorImage();
    ASSERT_TRUE(core.DoorImg && core.DoorImgMirror);
    ASSERT_EQ(core.DoorImg->Width(), 40);
    const int x0 = (40 - 71) / 2;  // -15: columns 15..54 of the overlay show
    for (int r = 0; r < 60; ++r)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(At(*core.DoorImg, x, r), OverlayPixel(x - x0, r));
            ASSERT_EQ(At(*core.DoorImgMirror, x, r), OverlayPixel(x0 + 70 - x, r));
        }
}

TEST_F(ResourcesTest, WithoutADoorTheOverlayLiesOnBlack) {
    core.DoorOverlay = MakeDib(2, 1, OverlayPixel);
    core.ComposeDoorImage();
    ASSERT_TRUE(core.DoorImg);
    EXPECT_EQ(core.DoorImg->Width(), 512);
    EXPECT_EQ(core.DoorImg->Height(), 512);
    EXPECT_EQ(At(*core.DoorImg, 255, 0), OverlayPixel(0, 0));
    EXPECT_EQ(At(*core.DoorImgMirror, 255, 0), OverlayPixel(1, 0));
    EXPECT_EQ(At(*core.DoorImg, 255, 1), (Bgr{0, 0, 0}));

    // Without an overlay nothing is made.
    TestCore other({1});
    TAppCore& bare = other.Make();
    bare.ComposeDoorImage();
    EXPECT_FALSE(bare.DoorImg);
}

struct PatternCase {
    const char* name;
    int w, h;
    bool reduce;
    const char* file;  // relative to the working folder
    int expectW, expectH;
};

TEST_F(ResourcesTest, PatternsReducedToATileWhenAsked) {
    const PatternCase cases[] = {
        {"wide_reduced", 300, 100, true, "pattern.jpg", 256, 256},
        {"tall_reduced", 100, 300, true, "pattern.jpg", 256, 256},
        {"tile_kept", 256, 256, true, "pattern.jpg", 256, 256},
        {"small_kept", 100, 50, true, "pattern.jpg", 100, 50},
        {"not_asked", 300, 100, false, "pattern.jpg", 300, 100},
        {"brinde_first", 300, 100, true, "Brinde_pattern.jpg", 300, 100},
        {"brinde_inside", 300, 100, true, "sub/Brinde.jpg", 256, 256},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Red on the left half, blue on the right: a reduced pattern keeps both sides.
        jpegwrite::JpegParams desc;
        desc.width = c.w;
        desc.height = c.h;
        desc.pixel = [&](int x, int, uint8_t* s) {
            s[0] = x < c.w / 2 ? 230 : 10;
            s[1] = 10;
            s[2] = x < c.w / 2 ? 10 : 230;
        };
        const std::vector<uint8_t> bytes = jpegwrite::Write(desc);
        QFile f(c.file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        f.close();
        std::unique_ptr<TDibImg> slot;
        ASSERT_TRUE(LoadPattern(core, slot, c.file, c.reduce));
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->Width(), c.expectW);
        EXPECT_EQ(slot->Height(), c.expectH);
        const Bgr left = At(*slot, 2, slot->Height() / 2), right = At(*slot, slot->Width() - 3, slot->Height() / 2);
        EXPECT_GT(left.r, 180);
        EXPECT_LT(left.b, 60);
        EXPECT_GT(right.b, 180);
        EXPECT_LT(right.r, 60);
    }
    QDir::setCurrent(before);
    std::unique_ptr<TDibImg> slot;
    EXPECT_FALSE(LoadPattern(core, slot, dir.filePath("missing.jpg"), true));
}

TEST_F(ResourcesTest, FrameImageSplitIntoCornerAndSide) {
    core.LoadFrameImage(2, true);
    std::unique_ptr<TDibImg> whole;
    ASSERT_TRUE(core.LoadResourceImage(whole, "FRAM02", false));
    const int h = whole->Height();
    ASSERT_TRUE(core.FrameCorners[1] && core.FrameSides[1]);
    const TDibImg& corner = *core.FrameCorners[1];
    const TDibImg& side = *core.FrameSides[1];
    EXPECT_EQ(corner.Width(), h);
    EXPECT_EQ(corner.Height(), h);
    EXPECT_EQ(side.Width(), whole->Width() - h);
    EXPECT_EQ(side.Height(), h);
    for (int r = 0; r < h; r += 17)
        for (int x = 0; x < whole->Width(); x += 13)
            ASSERT_EQ(x < h ? At(corner, x, r) : At(side, x - h, r), At(*whole, x, r)) << x << "," << r;
    EXPECT_EQ(core.FramePick, 1);
    EXPECT_EQ(core.CurFrameCorner, &corner);
    EXPECT_EQ(core.CurFrameSide, &side);
}

// Frame images are kept once loaded: the core's pieces are the kept ones, and loading them again
// after the core let go of them decodes nothing.
TEST_F(ResourcesTest, FrameImagesAreKeptOnceDecoded) {
    const auto log = TextureDecodeLog::Watch(core);
    core.LoadFrameImage(2, true);
    core.LoadFrameImage(5, false);
    ASSERT_TRUE(core.FrameCorners[4] && core.FrameSides[4]);
    const TDibImg* corner = core.FrameCorners[4].get();
    core.FrameCorners[4].reset();
    core.FrameSides[4].reset();
    core.LoadFrameImage(5, false);
    EXPECT_EQ(core.FrameCorners[4].get(), corner);
    EXPECT_EQ(log->Decodes("FRAM05"), 1);
    EXPECT_EQ(log->Decodes("FRAM02"), 1);
    EXPECT_EQ(core.Textures().Find(ResourceTextures::Frame(5)).corner.get(), corner);
}

// What the show asks for as it starts is decoded on the pages' pool, once each, and kept: until it
// has come nothing finds it and nothing decodes it a second time; afterwards the core's loaders
// take the kept pictures without a decode of their own.
TEST_F(ResourcesTest, PreparedTexturesDecodeOnceOnThePoolAndAreKept) {
    const auto log = TextureDecodeLog::Watch(core);
    const std::vector<ResourceTextures::Key> keys{ResourceTextures::Frame(2), ResourceTextures::Door(3),
                                                  ResourceTextures::Overlay()};
    EXPECT_FALSE(core.Textures().Find(keys[0]).Usable()) << "finding decodes nothing";
    QObject context;
    int answers = 0;
    {
        PoolGate gate(SharedDecodePool());
        ASSERT_TRUE(gate.Closed());
        EXPECT_TRUE(core.Textures().Prepare(keys, &context, [&answers] { ++answers; }));
        // Asked again at a repaint: still on its way, answered once.
        EXPECT_TRUE(core.Textures().Prepare(keys, &context, [&answers] { ++answers; }));
        EXPECT_TRUE(core.Textures().Busy({keys[1]}));
        EXPECT_FALSE(core.Textures().Find(keys[1]).Usable());
        EXPECT_EQ(log->Total(), 0);
    }
    ASSERT_TRUE(TurnEventsUntil([&] { return answers > 0; }, "the prepared textures"));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(core.Textures().Busy(keys));
    EXPECT_FALSE(core.Textures().Prepare(keys, &context, [&answers] { ++answers; })) << "nothing on its way";
    for (const char* name : {"FRAM02", "DOOR03", "ARRBKTOP"}) EXPECT_EQ(log->Decodes(name), 1) << name;
    EXPECT_EQ(log->OffThePool(), std::vector<std::string>{});

    const ResourceTextures::Picture frame = core.Textures().Find(keys[0]);
    ASSERT_TRUE(frame.corner && frame.side);
    EXPECT_FALSE(frame.whole) << "a frame image is kept as its pieces";
    core.LoadFrameImage(2, true);
    core.LoadDoorImage(3, true);
    std::unique_ptr<TDibImg> overlay;
    ASSERT_TRUE(core.LoadResourceImage(overlay, "ARRBKTOP", true));
    EXPECT_TRUE(overlay->HasAlpha());
    EXPECT_EQ(core.CurFrameCorner, frame.corner.get());
    EXPECT_EQ(core.CurDoor, core.Textures().Find(keys[1]).whole.get());
    EXPECT_EQ(log->Total(), 3);
}

// A texture that cannot be had is answered too (as missing), and is not read again; a caller that
// goes before its decodes have run takes no answer, and a core that goes leaves them nothing to do.
TEST_F(ResourcesTest, PreparedTexturesOutliveNeitherTheirCallerNorTheCore) {
    QTemporaryDir empty;
    const QStringList paths = QDir::searchPaths("textures");
    QDir::setSearchPaths("textures", QStringList{empty.path()});
    {
        const auto log = TextureDecodeLog::Watch(core);
        ASSERT_TRUE(PrepareTextures(core, {ResourceTextures::Frame(6)}));
        EXPECT_FALSE(core.Textures().Find(ResourceTextures::Frame(6)).Usable());
        EXPECT_FALSE(core.Textures().Get(ResourceTextures::Frame(6)).Usable());
        core.LoadFrameImage(6, false);
        EXPECT_FALSE(core.FrameCorners[5]);
        EXPECT_EQ(log->Decodes("FRAM06"), 1);
    }
    QDir::setSearchPaths("textures", paths);

    int answers = 0;
    {
        PoolGate gate(SharedDecodePool());
        ASSERT_TRUE(gate.Closed());
        auto context = std::make_unique<QObject>();
        EXPECT_TRUE(core.Textures().Prepare({ResourceTextures::Border(2)}, context.get(), [&answers] { ++answers; }));
        context.reset();
        TestCore other;
        TAppCore& gone = other.Make();
        const auto log = TextureDecodeLog::Watch(gone);
        EXPECT_TRUE(gone.Textures().Prepare({ResourceTextures::Border(3)}));
        other.core.reset();
        gate.Open();
        EXPECT_EQ(log->Total(), 0) << "the core went before its decode ran";
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(core.Textures().Find(ResourceTextures::Border(2)).Usable());
}

struct KeysCase {
    const char* name;
    std::function<void(TAlbumOpts&)> set;
    std::vector<std::string> expect;  // the names asked for, in order
};

std::vector<std::string> Names(const std::vector<ResourceTextures::Key>& keys) {
    std::vector<std::string> names;
    for (const ResourceTextures::Key& k : keys) names.push_back(k.name.toStdString());
    return names;
}

std::vector<std::string> All(const char* stem, int count) {
    std::vector<std::string> names;
    for (int n = 1; n <= count; ++n) names.push_back(QString("%1%2").arg(stem).arg(n, 2, 10, QChar('0')).toStdString());
    return names;
}

std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The show asks for what its options can draw: one texture for a fixed choice, all of a kind for
// a varying one, none where nothing of that kind is drawn.
TEST(TextureKeys, WhatTheOptionsCanDraw) {
    const std::pair<uint8_t, std::vector<std::string>> slides[] = {
        {0, {}}, {4, {"FRAM04"}}, {13, {"FRAM13"}}, {'o', All("FRAM", 13)}, {'y', All("FRAM", 13)}, {202, {}}};
    for (const auto& [choice, expect] : slides) EXPECT_EQ(Names(SlideTextureKeys(choice)), expect) << int(choice);

    const KeysCase gallery[] = {
        {"nothing but the overlay", [](TAlbumOpts&) {}, {"ARRBKTOP"}},
        {"one door", [](TAlbumOpts& o) { o.SetDoorChoice(12); }, {"ARRBKTOP", "DOOR12"}},
        {"doors in turn", [](TAlbumOpts& o) { o.SetDoorChoice('o'); }, Joined({{"ARRBKTOP"}, All("DOOR", 12)})},
        {"borders not shown", [](TAlbumOpts& o) { o.SetBorderChoice(2); }, {"ARRBKTOP"}},
        {"one border", [](TAlbumOpts& o) { o.SetBorderChoice(2); o.SetShowBorders(true); }, {"ARRBKTOP", "BORD02"}},
        {"frames not shown", [](TAlbumOpts& o) { o.SetFrameChoice(3); }, {"ARRBKTOP"}},
        {"frames by photo", [](TAlbumOpts& o) { o.SetFrameChoice('y'); o.SetShowFrames(true); },
         Joined({{"ARRBKTOP"}, All("FRAM", 13)})},
        {"everything fixed",
         [](TAlbumOpts& o) {
             o.SetDoorChoice(1);
             o.SetBorderChoice(9);
             o.SetShowBorders(true);
             o.SetFrameChoice(13);
             o.SetShowFrames(true);
         },
         {"ARRBKTOP", "DOOR01", "BORD09", "FRAM13"}},
    };
    for (const KeysCase& c : gallery) {
        TAlbumOpts opts;
        c.set(opts);
        EXPECT_EQ(Names(GalleryTextureKeys(opts)), c.expect) << c.name;
    }
}

// A frame image that is not wider than tall: put a square one in front of the program's own.
TEST_F(ResourcesTest, SquareFrameImageIsNotSplit) {
    QTemporaryDir dir;
    QImage square(64, 64, QImage::Format_RGB32);
    square.fill(Qt::darkYellow);
    ASSERT_TRUE(square.save(dir.filePath("FRAM04.jpg"), "JPG"));
    const QStringList paths = QDir::searchPaths("textures");
    QDir::setSearchPaths("textures", QStringList{dir.path(), ":/textures"});
    core.LoadFrameImage(3, true);   // the program's: split and current
    core.LoadFrameImage(4, true);   // the square one
    QDir::setSearchPaths("textures", paths);
    EXPECT_FALSE(core.FrameCorners[3]);
    EXPECT_FALSE(core.FrameSides[3]);
    EXPECT_EQ(core.FramePick, 2) << "the current pick is left as it was";
    EXPECT_EQ(core.CurFrameCorner, core.FrameCorners[2].get());
}

struct PickCase {
    const char* name;
    void (TAppCore::*load)(uint8_t, bool);
    int count;
    std::function<int(const TAppCore&)> pick;
    std::function<const TDibImg*(const TAppCore&)> current;
    std::function<const TDibImg*(const TAppCore&, int)> cached;
};

const PickCase kPickCases[] = {
    {"door", &TAppCore::LoadDoorImage, 12, [](const TAppCore& c) { return c.DoorPick; },
     [](const TAppCore& c) -> const TDibImg* { return c.CurDoor; },
     [](const TAppCore& c, int i) -> const TDibImg* { return c.DoorImgs[size_t(i)].get(); }},
    {"border", &TAppCore::LoadBorderImage, 9, [](const TAppCore& c) { return c.BorderPick; },
     [](const TAppCore& c) -> const TDibImg* { return c.CurBorder; },
     [](const TAppCore& c, int i) -> const TDibImg* { return c.BorderImgs[size_t(i)].get(); }},
    {"frame", &TAppCore::LoadFrameImage, 13, [](const TAppCore& c) { return c.FramePick; },
     [](const TAppCore& c) -> const TDibImg* { return c.CurFrameSide; },
     [](const TAppCore& c, int i) -> const TDibImg* { return c.FrameSides[size_t(i)].get(); }},
};

TEST_F(ResourcesTest, NumbersOutsideTheRangePickAtRandom) {
    for (const PickCase& k : kPickCases) {
        SCOPED_TRACE(k.name);
        for (int number : {0, k.count + 1, 255}) {
            TestCore fresh({7});
            TAppCore& c = fresh.Make();
            const int calls = fresh.random.Calls();
            (c.*k.load)(uint8_t(number), true);
            EXPECT_EQ(fresh.random.Calls(), calls + 1) << number;
            EXPECT_EQ(k.pick(c), 7) << number;
            ASSERT_TRUE(k.cached(c, 7)) << number;
            EXPECT_EQ(k.current(c), k.cached(c, 7)) << number;
        }
        // A number in range is used as it is, without a random draw.
        TestCore fresh({7});
        TAppCore& c = fresh.Make();
        const int calls = fresh.random.Calls();
        (c.*k.load)(uint8_t(k.count), true);
        EXPECT_EQ(fresh.random.Calls(), calls);
        EXPECT_EQ(k.pick(c), k.count - 1);
        // Without makeCurrent the cache fills and the pick stays.
        (c.*k.load)(2, false);
        EXPECT_TRUE(k.cached(c, 1));
        EXPECT_EQ(k.pick(c), k.count - 1);
        EXPECT_EQ(k.current(c), k.cached(c, k.count - 1));
    }
}

TEST_F(ResourcesTest, CurrentDoorIsNotLoadedOrComposedAgain) {
    ASSERT_TRUE(core.LoadResourceImage(core.DoorOverlay, "ARRBKTOP", true));
    core.LoadDoorImage(3, true);
    ASSERT_EQ(core.CurDoor, core.DoorImgs[2].get());
    ASSERT_TRUE(core.DoorImg);
    EXPECT_EQ(core.DoorImg->Width(), core.CurDoor->Width());
    const TDibImg* cached = core.CurDoor;
    core.DoorImg->Row(300)[0] = 1;
    core.DoorImg->Row(300)[1] = 2;
    core.LoadDoorImage(3, true);
    EXPECT_EQ(core.CurDoor, cached);
    EXPECT_EQ(At(*core.DoorImg, 0, 300), (Bgr{1, 2, At(*core.DoorImg, 0, 300).r}))
        << "the composed door was not made again";
    // Another door: composed anew from its own texture.
    core.LoadDoorImage(4, true);
    EXPECT_EQ(core.DoorPick, 3);
    EXPECT_EQ(At(*core.DoorImg, 0, 300), At(*core.CurDoor, 0, 300));
}

}  // namespace
