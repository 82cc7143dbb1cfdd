// The album's background pattern and the gallery's surface pictures: which file each comes from,
// whether it is reduced, and that it is loaded once and dropped when its file changes.
#include <QFile>
#include <functional>
#include <QTextBrowser>  // test_core.h holds a QPointer to one
#include <gtest/gtest.h>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/jpeg_writer.h"
#include "tests/support/test_core.h"

using OrbImgUt::TDibImg;

namespace {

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

    void Surface(TAlbumOpts::Surface s, bool pattern, bool useAlbum) {
        album->Opts.SetSurfPattern(s, pattern);
        album->Opts.SetSurfUseAlbum(s, useAlbum);
    }

    static QSize SizeOf(const TDibImg* img) { return img ? QSize(img->Width(), img->Height()) : QSize(); }

    TestCore tc;
    std::unique_ptr<TAlbum> album;
};

TEST_F(AlbumPatterns, BackgroundReducedAndLoadedOnce) {
    TDibImg* bkg = album->LoadBkgImg();
    ASSERT_EQ(bkg, album->BkgImg.get());
    EXPECT_EQ(SizeOf(bkg), QSize(256, 256));
    ASSERT_TRUE(QFile::remove(QString::fromUtf8(album->BkgPattern)));
    EXPECT_EQ(album->LoadBkgImg(), bkg) << "a second call keeps what was loaded";

    album->SetBkgPattern(Write("other.jpg", 20, 10));
    EXPECT_EQ(album->BkgImg, nullptr) << "a new pattern file drops the old picture";
    EXPECT_EQ(SizeOf(album->LoadBkgImg()), QSize(20, 10));

    album->SetBkgPattern(QByteArray());
    EXPECT_EQ(album->LoadBkgImg(), nullptr);
    QFile broken(tc.dir.filePath("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    album->SetBkgPattern(broken.fileName().toUtf8());
    EXPECT_EQ(album->LoadBkgImg(), nullptr) << "a file that cannot be read leaves the colour";
}

TEST_F(AlbumPatterns, SurfacesAtFullSizeFromTheirSource) {
    Surface(TAlbumOpts::kCeiling, true, false);
    Surface(TAlbumOpts::kWalls, false, false);
    Surface(TAlbumOpts::kFloor, true, true);
    EXPECT_EQ(SizeOf(album->LoadSurfImg(0)), QSize(260, 270)) << "its own file, not reduced";
    EXPECT_EQ(album->LoadSurfImg(1), nullptr) << "the surface shows its colour";
    EXPECT_EQ(SizeOf(album->LoadSurfImg(2)), QSize(300, 200)) << "the album's pattern, not reduced";
    EXPECT_EQ(album->SurfImgs[2].get(), album->LoadSurfImg(2));
    EXPECT_EQ(album->LoadSurfImg(3), nullptr);
    EXPECT_EQ(album->LoadSurfImg(-1), nullptr);

    Surface(TAlbumOpts::kWalls, true, false);
    TDibImg* ceiling = album->SurfImgs[0].get();
    album->SetBkgPattern(Write("other.jpg", 20, 10));
    EXPECT_EQ(album->SurfImgs[0].get(), ceiling) << "a surface with its own file keeps it";
    EXPECT_EQ(album->SurfImgs[2], nullptr) << "the surface on the album's pattern follows it";
    EXPECT_EQ(SizeOf(album->LoadSurfImg(2)), QSize(20, 10));
    EXPECT_EQ(SizeOf(album->LoadSurfImg(1)), QSize(40, 30));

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
            return c.which == TAlbum::kBkgTile ? album->LoadBkgImg() : album->LoadSurfImg(c.which);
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
    EXPECT_EQ(album->LoadBkgImg(), decoded);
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

}  // namespace
