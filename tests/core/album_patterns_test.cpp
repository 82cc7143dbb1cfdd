// The album's background pattern and the gallery's surface pictures: which file each comes from,
// whether it is reduced, and that it is loaded once and dropped when its file changes.
#include <QFile>
#include <QTextBrowser>  // test_core.h holds a QPointer to one
#include <gtest/gtest.h>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "imglib/TDibImg.h"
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

}  // namespace
