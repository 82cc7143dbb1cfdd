// The album's background pattern and the gallery's surface pictures: which file each comes from,
// whether it is reduced, and that it is loaded once and dropped when its file changes.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <functional>
#include <QTextBrowser>  // test_core.h holds a QPointer to one
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "core/pattern_decodes.h"
#include "core/photo_preparation.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/jpeg_writer.h"
#include "tests/support/test_core.h"
#include "tools/lib/grainy_photo.h"
#include "tools/lib/loads_here.h"

using OrbImgUt::TDibImg;

namespace {

// How far, on average per colour byte, a tile made from a reduced decode may lie from the whole
// picture's. Below it the two look the same; a reduction that picks pixels instead of averaging
// them shows the photo's grain and lies above it (3.4 on the TIFF here).
constexpr double kTileMeanDifference = 2.0;

class AlbumPatterns : public ::testing::Test {
protected:
    void SetUp() override {
        album = std::make_unique<TAlbum>(&tc.Make());
        album->BkgPattern = Write("bkg.jpg", 300, 200);
        album->SurfPatterns = {Write("ceiling.jpg", 260, 270), Write("walls.jpg", 40, 30), QByteArray()};
    }

    QByteArray Write(const char* name, int w, int h) {
        jpegwrite::JpegParams desc;
        desc.width = w;
        desc.height = h;
        desc.pixel = [](int, int, uint8_t* s) { s[0] = s[1] = s[2] = 128; };
        const std::vector<uint8_t> bytes = jpegwrite::Write(desc);
        const QString path = tc.dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path.toUtf8();
    }

    // A photo-like picture of the size in the format, written once per test.
    QByteArray WritePhoto(const char* name, OrbImgUt::ImgType type, int w, int h) {
        const std::unique_ptr<TDibImg> photo = grainy::Photo(w, h);
        const std::vector<uint8_t> bytes = photo ? grainy::Saved(*photo, type) : std::vector<uint8_t>{};
        EXPECT_FALSE(bytes.empty());
        const QString path = tc.dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path.toUtf8();
    }

    void Surface(TAlbumOpts::Surface s, bool pattern, bool useAlbum) {
        album->Opts.SetSurfPattern(s, pattern);
        album->Opts.SetSurfUseAlbum(s, useAlbum);
    }

    static QSize SizeOf(const TDibImg* img) { return img ? QSize(img->Width(), img->Height()) : QSize(); }

    TestCore tc;
    std::unique_ptr<TAlbum> album;
};

TEST_F(AlbumPatterns, BackgroundReducedAndLoadedOnce) {
    TDibImg* bkg = LoadBkgImg(*album);
    ASSERT_EQ(bkg, album->BkgImg.get());
    EXPECT_EQ(SizeOf(bkg), QSize(256, 256));
    ASSERT_TRUE(QFile::remove(QString::fromUtf8(album->BkgPattern)));
    EXPECT_EQ(LoadBkgImg(*album), bkg) << "a second call keeps what was loaded";

    album->SetBkgPattern(Write("other.jpg", 20, 10));
    EXPECT_EQ(album->BkgImg, nullptr) << "a new pattern file drops the old picture";
    EXPECT_EQ(SizeOf(LoadBkgImg(*album)), QSize(20, 10));

    album->SetBkgPattern(QByteArray());
    EXPECT_EQ(LoadBkgImg(*album), nullptr);
    QFile broken(tc.dir.filePath("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    album->SetBkgPattern(broken.fileName().toUtf8());
    EXPECT_EQ(LoadBkgImg(*album), nullptr) << "a file that cannot be read leaves the colour";
}

TEST_F(AlbumPatterns, SurfacesAtFullSizeFromTheirSource) {
    Surface(TAlbumOpts::kCeiling, true, false);
    Surface(TAlbumOpts::kWalls, false, false);
    Surface(TAlbumOpts::kFloor, true, true);
    EXPECT_EQ(SizeOf(LoadSurfImg(*album, 0)), QSize(260, 270)) << "its own file, not reduced";
    EXPECT_EQ(LoadSurfImg(*album, 1), nullptr) << "the surface shows its colour";
    EXPECT_EQ(SizeOf(LoadSurfImg(*album, 2)), QSize(300, 200)) << "the album's pattern, not reduced";
    EXPECT_EQ(album->SurfImgs[2].get(), LoadSurfImg(*album, 2));
    EXPECT_EQ(LoadSurfImg(*album, 3), nullptr);
    EXPECT_EQ(LoadSurfImg(*album, -1), nullptr);

    Surface(TAlbumOpts::kWalls, true, false);
    TDibImg* ceiling = album->SurfImgs[0].get();
    album->SetBkgPattern(Write("other.jpg", 20, 10));
    EXPECT_EQ(album->SurfImgs[0].get(), ceiling) << "a surface with its own file keeps it";
    EXPECT_EQ(album->SurfImgs[2], nullptr) << "the surface on the album's pattern follows it";
    EXPECT_EQ(SizeOf(LoadSurfImg(*album, 2)), QSize(20, 10));
    EXPECT_EQ(SizeOf(LoadSurfImg(*album, 1)), QSize(40, 30));

    album->Reset();
    EXPECT_EQ(album->BkgImg, nullptr);
    for (const auto& img : album->SurfImgs) EXPECT_EQ(img, nullptr);
}

// A file that does not read is tried once: every composition and every gallery would otherwise
// decode it again. Another file is tried, and so is the same one in an album opened anew.
TEST_F(AlbumPatterns, UnreadableFileTriedOnce) {
    Surface(TAlbumOpts::kCeiling, true, false);
    Surface(TAlbumOpts::kWalls, false, false);
    Surface(TAlbumOpts::kFloor, true, true);
    const QString broken = tc.dir.filePath("broken.jpg");
    const auto spoil = [&] {
        QFile f(broken);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a picture");
    };
    struct Case {
        const char* name;
        int which;
        std::function<void(const QByteArray&)> setFile;
    };
    const Case cases[] = {
        {"tile", TAlbum::kBkgTile, [&](const QByteArray& f) { album->SetBkgPattern(f); }},
        {"own_surface", 0, [&](const QByteArray& f) { album->SurfPatterns[0] = f; }},
        {"surface_on_the_albums", 2, [&](const QByteArray& f) { album->SetBkgPattern(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spoil();
        c.setFile(broken.toUtf8());
        const auto load = [&] {
            return c.which == TAlbum::kBkgTile ? LoadBkgImg(*album) : LoadSurfImg(*album, c.which);
        };
        ASSERT_TRUE(album->PatternWanted(c.which));
        EXPECT_EQ(load(), nullptr);
        EXPECT_FALSE(album->PatternWanted(c.which));

        Write("broken.jpg", 30, 20);
        EXPECT_EQ(load(), nullptr) << "tried again";
        c.setFile(Write("good.jpg", 30, 20));
        EXPECT_TRUE(album->PatternWanted(c.which)) << "another file";
        EXPECT_EQ(SizeOf(load()), QSize(30, 20));
        c.setFile(QByteArray());
    }
    album->Reset();
    album->BkgPattern = broken.toUtf8();
    EXPECT_TRUE(album->PatternWanted(TAlbum::kBkgTile)) << "an album opened anew";
}

// The tile decoded away from the album and handed back is the album's pattern: nothing loads it again.
TEST_F(AlbumPatterns, DecodedElsewhereAndHandedBack) {
    ASSERT_TRUE(album->PatternWanted(TAlbum::kBkgTile));
    std::unique_ptr<TDibImg> tile;
    const int which = TAlbum::kBkgTile;
    ASSERT_TRUE(TAppCore::DecodePattern(album->PreparePattern(which), album->PatternTiled(which), tile));
    const TDibImg* decoded = tile.get();
    album->TakePattern(TAlbum::kBkgTile, std::move(tile));
    EXPECT_FALSE(album->PatternWanted(TAlbum::kBkgTile));
    EXPECT_EQ(LoadBkgImg(*album), decoded);
    EXPECT_EQ(SizeOf(decoded), QSize(256, 256));

    // A second decode of the same file handed back late, whole or failed, leaves the first in
    // place: a window may be drawing with it.
    std::unique_ptr<TDibImg> again;
    ASSERT_TRUE(TAppCore::DecodePattern(album->PreparePattern(which), album->PatternTiled(which), again));
    album->TakePattern(which, std::move(again));
    album->TakePattern(which, nullptr);
    EXPECT_EQ(album->Pattern(which), decoded);
    EXPECT_FALSE(album->PatternWanted(which));
}

// The pictures as they are decoded, before a tile is made of any: no larger than what is drawn
// of them needs, which is the tile's 256 x 256 square for the tile, the texture's square for a
// surface that the texture stretches, and the whole picture where it is drawn at its own size.
// JPEG and JPEG-2000 decode reduced while loading, by eighths and by halves; the other formats,
// which read every pixel at any size, decode whole; and all are averaged down to exactly that.
TEST_F(AlbumPatterns, DecodedNoLargerThanItIsDrawn) {
    struct Case {
        const char* file;
        OrbImgUt::ImgType type;
        int w, h;
        QSize loaded, tile, texture;  // as the loader made it for the tile; kept for the tile; for a
                                      // surface on a texture of 512
    };
    const Case cases[] = {
        {"wide.jpg", OrbImgUt::ImgType::Jpeg, 1600, 1000, {800, 500}, {410, 256}, {819, 512}},
        {"wide.jp2", OrbImgUt::ImgType::Jp2, 1600, 1000, {800, 500}, {410, 256}, {819, 512}},
        {"wide.png", OrbImgUt::ImgType::Png, 1600, 1000, {1600, 1000}, {410, 256}, {819, 512}},
        {"wide.tif", OrbImgUt::ImgType::Tiff, 1600, 1000, {1600, 1000}, {410, 256}, {819, 512}},
        {"tall.png", OrbImgUt::ImgType::Png, 1000, 1600, {1000, 1600}, {256, 410}, {512, 819}},
        {"narrow.jpg", OrbImgUt::ImgType::Jpeg, 1600, 200, {1600, 200}, {1600, 200}, {1600, 200}},
    };
    TAppCore& core = *album->Core;
    core.GalOpts.SetHalfTexSize(512);
    Surface(TAlbumOpts::kCeiling, true, true);
    const auto decoded = [&](int which) {
        std::unique_ptr<TDibImg> img;
        EXPECT_TRUE(TAppCore::DecodePattern(album->PreparePattern(which), false, img));
        return SizeOf(img.get());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        album->SetBkgPattern(WritePhoto(c.file, c.type, c.w, c.h));
        core.GalOpts.SetTiling('s');
        pattern_decodes::Picture loaded;
        ASSERT_TRUE(pattern_decodes::Decode(album->PreparePattern(TAlbum::kBkgTile), TAppCore::kTileSide, loaded));
        EXPECT_EQ(SizeOf(&loaded.Get()), c.loaded);
        EXPECT_EQ(decoded(TAlbum::kBkgTile), c.tile);
        EXPECT_EQ(SizeOf(LoadBkgImg(*album)), QSize(256, 256));
        EXPECT_EQ(decoded(0), c.texture) << "stretched onto the texture";
        core.GalOpts.SetTiling('r');
        EXPECT_EQ(decoded(0), QSize(c.w, c.h)) << "repeated at its own size";
        EXPECT_EQ(decoded(TAlbum::kSurfBackdrop), QSize(c.w, c.h)) << "the photo window's";
        album->SetBkgPattern(QByteArray());
    }
}

// Decoded reduced, the tile looks as it does made from the whole picture.
TEST_F(AlbumPatterns, ReducedTileLooksAsTheWholePicturesTile) {
    for (const auto& [name, type] : {std::pair{"photo.jpg", OrbImgUt::ImgType::Jpeg},
                                     std::pair{"photo.tif", OrbImgUt::ImgType::Tiff},
                                     std::pair{"photo.jp2", OrbImgUt::ImgType::Jp2}}) {
        SCOPED_TRACE(name);
        const QString file = QString::fromUtf8(WritePhoto(name, type, 2400, 1600));
        std::unique_ptr<TDibImg> reduced, whole;
        ASSERT_TRUE(TAppCore::DecodePattern(album->Core->PreparePattern(file, TAppCore::kTileSide), true, reduced));
        ASSERT_TRUE(TAppCore::DecodePattern(album->Core->PreparePattern(file, 0), true, whole));
        ASSERT_EQ(SizeOf(reduced.get()), QSize(256, 256));
        ASSERT_EQ(SizeOf(whole.get()), QSize(256, 256));
        int64_t sum = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 3 * 256; ++x) sum += std::abs(int(reduced->Row(y)[x]) - int(whole->Row(y)[x]));
        EXPECT_LT(double(sum) / (256.0 * 256 * 3), kTileMeanDifference);
    }
}

// Bytes this process has read from files so far.
int64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// Three surfaces on the album's pattern and the tile: one decode of the file, at the texture's
// size, whichever order the batch's jobs run in (one thread: one after the other; four: at once,
// the others waiting for the first). Each still gets a picture of its own.
TEST_F(AlbumPatterns, OneFileNamedFourTimesIsDecodedOnce) {
    album->Core->GalOpts.SetTiling('s');
    album->Core->GalOpts.SetHalfTexSize(512);
    album->SetBkgPattern(WritePhoto("shared.bmp", OrbImgUt::ImgType::Bmp, 1600, 1200));
    for (int s = 0; s < 3; ++s) Surface(TAlbumOpts::Surface(s), true, true);
    ASSERT_GE(BytesRead(), 0) << "no /proc/self/io";
    int64_t before = BytesRead();
    {
        std::unique_ptr<TDibImg> alone;
        ASSERT_TRUE(TAppCore::DecodePattern(album->PreparePattern(0), false, alone));
    }
    const int64_t oneDecode = BytesRead() - before;
    ASSERT_GT(oneDecode, 1600 * 1200);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        album->DropPatterns();
        PhotoPreparation prep(threads);
        bool done = false;
        before = BytesRead();
        ASSERT_TRUE(PreparePatterns(prep, *album, {0, 1, 2, TAlbum::kBkgTile}, [&] { done = true; }));
        const QDeadlineTimer guard(60000);
        while (!done && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        ASSERT_TRUE(done) << "the patterns did not come back within a minute";
        EXPECT_LT(BytesRead() - before, oneDecode * 3 / 2) << "decoded more than once";
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(SizeOf(album->Pattern(s)), QSize(683, 512)) << s;
            for (int other = 0; other < s; ++other) EXPECT_NE(album->Pattern(s), album->Pattern(other));
        }
        EXPECT_EQ(SizeOf(album->Pattern(TAlbum::kBkgTile)), QSize(256, 256));
    }
}

// The photo window tiles a surface's whole picture: the texture's when that is whole, else its own.
TEST_F(AlbumPatterns, BackdropIsTheWholePicture) {
    album->SurfPatterns[0] = WritePhoto("own.png", OrbImgUt::ImgType::Png, 1200, 800);
    Surface(TAlbumOpts::kCeiling, true, false);
    const int backdrop = TAlbum::kSurfBackdrop;
    album->Core->GalOpts.SetHalfTexSize(256);
    album->Core->GalOpts.SetTiling('r');
    ASSERT_EQ(SizeOf(LoadSurfImg(*album, 0)), QSize(1200, 800));
    EXPECT_EQ(album->Pattern(backdrop), album->Pattern(0)) << "the repeated texture's picture is whole";
    EXPECT_FALSE(album->PatternWanted(backdrop));

    album->DropSurfacePattern(0);
    album->Core->GalOpts.SetTiling('s');
    ASSERT_EQ(SizeOf(LoadSurfImg(*album, 0)), QSize(384, 256));
    EXPECT_EQ(album->Pattern(backdrop), nullptr);
    ASSERT_TRUE(album->PatternWanted(backdrop));
    std::unique_ptr<TDibImg> whole;
    ASSERT_TRUE(TAppCore::DecodePattern(album->PreparePattern(backdrop), album->PatternTiled(backdrop), whole));
    album->TakePattern(backdrop, std::move(whole));
    EXPECT_EQ(SizeOf(album->Pattern(backdrop)), QSize(1200, 800));
    EXPECT_EQ(SizeOf(album->Pattern(0)), QSize(384, 256));

    Surface(TAlbumOpts::kCeiling, false, false);
    EXPECT_EQ(album->Pattern(backdrop), nullptr) << "the surface shows its colour";
}

}  // namespace
