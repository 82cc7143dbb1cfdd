// Slot photos: when a loaded photo is kept, the turns, finding photos named as Windows names
// them, and the one CD prompt per album.
#include <QCoreApplication>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/TAlbumPage.h"
#include "core/album_page_photo.h"
#include "imglib/jpeg_writer.h"
#include "tests/imglib/dib_test_util.h"
#include "tests/support/album_fixture.h"
#include "tools/lib/loads_here.h"

namespace {

using albumfile::AlbumDesc;
using dibtest::Bgr;
using dibtest::Px;
using OrbImgUt::TDibImg;

// A loaded photo is kept when it reaches the requested box along the side that limits the fit, or
// when it is already the file's full size. A zero limit means no limit and asks for the full size.
TEST(SlotPhoto, KeepOrReload) {
    struct Row {
        int w, h, fileW, fileH, maxW, maxH;
        bool keep;
    };
    const Row rows[] = {
        {1000, 750, 4000, 3000, 800, 600, true},
        {1000, 750, 4000, 3000, 1024, 768, false},
        {1000, 750, 4000, 3000, 640, 480, true},
        {1000, 750, 4000, 3000, 2000, 800, false},   // height limits: 750 < 800
        {1000, 750, 4000, 3000, 2000, 700, true},    // height limits: 750 >= 700
        {400, 300, 400, 300, 2000, 2000, true},      // the file's full size
        {400, 300, 400, 300, 0, 0, true},
        {100, 75, 400, 300, 0, 600, false},          // unlimited asks for the full size
        {100, 75, 400, 300, 0, 0, false},
        {75, 100, 300, 400, 100, 120, false},        // portrait: height limits, 100 < 120
        {75, 100, 300, 400, 50, 200, true},          // width limits: 75 >= 50
    };
    for (const Row& r : rows) {
        TDibImg img;
        ASSERT_TRUE(img.CreateDib(r.w, r.h, 0, 0));
        img.FileWidth = r.fileW;
        img.FileHeight = r.fileH;
        EXPECT_EQ(KeepLoadedPhoto(img, r.maxW, r.maxH), r.keep)
            << r.w << "x" << r.h << " of " << r.fileW << "x" << r.fileH << " for " << r.maxW << "x" << r.maxH;
    }
    // CreateDib fails for 0x0, and a pixel-less image with file size 0 is still not kept.
    TDibImg empty;
    EXPECT_FALSE(empty.CreateDib(0, 0, 0, 0));
    empty.FileWidth = empty.FileHeight = 0;
    EXPECT_FALSE(KeepLoadedPhoto(empty, 800, 600)) << "an image without pixels is loaded again";
}

// A 3 x 2 picture with a colour of its own in every pixel, turned by each letter.
TEST(SlotPhoto, RotationOfEveryPixel) {
    // Every pixel gets a distinct colour: blue is 10, 50 or 90 by x, and green is 100 or 150 by y.
    auto colour = [](int x, int y) { return Bgr{uint8_t(10 + 40 * x), uint8_t(100 + 50 * y), 7}; };
    struct Row {
        char code;
        int w, h;
        // Where the pixel at (x, y) of the 3 x 2 source lands.
        void (*to)(int x, int y, int& tx, int& ty);
    };
    // ' ' and 'x' leave the picture as it is, and 'u' turns it a half. 'r' and 'l' turn it a
    // quarter and swap width and height: for 'r', (0,0) goes to (1,0) and (2,1) goes to (0,2).
    const Row rows[] = {
        {' ', 3, 2, [](int x, int y, int& tx, int& ty) { tx = x, ty = y; }},
        {'x', 3, 2, [](int x, int y, int& tx, int& ty) { tx = x, ty = y; }},
        {'u', 3, 2, [](int x, int y, int& tx, int& ty) { tx = 2 - x, ty = 1 - y; }},
        {'r', 2, 3, [](int x, int y, int& tx, int& ty) { tx = 1 - y, ty = x; }},
        {'l', 2, 3, [](int x, int y, int& tx, int& ty) { tx = y, ty = 2 - x; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        auto img = std::make_unique<TDibImg>();
        dibtest::Paint(*img, 3, 2, colour);
        img->FileWidth = 30;
        img->FileHeight = 20;
        img->XRes = 300;
        img->YRes = 150;
        ASSERT_TRUE(img->AllocAlpha());
        // Alpha rows are stored from the bottom, so row y of the picture starts at index (1-y)*3.
        // The values run from 0 to 5 and follow the pixels through the turn.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) img->Alpha[size_t(1 - y) * 3 + x] = uint8_t(x + 3 * y);
        // A four-byte Exif block is attached to check that it survives the turn.
        ASSERT_TRUE(OrbImgUt::SetDibBlock(img->Exif, "Exif", 4));

        ASSERT_TRUE(RotateDib(img, r.code));
        ASSERT_EQ(img->Width(), r.w);
        ASSERT_EQ(img->Height(), r.h);
        // A quarter turn swaps the file size and the resolutions: 30x20 becomes 20x30, and XRes
        // takes the old YRes of 150.
        const bool quarter = r.w == 2;
        EXPECT_EQ(img->FileWidth, quarter ? 20 : 30);
        EXPECT_EQ(img->FileHeight, quarter ? 30 : 20);
        EXPECT_EQ(img->XRes, quarter ? 150 : 300);
        ASSERT_TRUE(img->HasAlpha());
        EXPECT_TRUE(img->Exif.has_value());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                int tx = 0, ty = 0;
                r.to(x, y, tx, ty);
                EXPECT_EQ(Px(*img, tx, ty), colour(x, y)) << x << "," << y;
                EXPECT_EQ(img->Alpha[size_t(r.h - 1 - ty) * r.w + tx], x + 3 * y) << x << "," << y;
            }
    }
}

class SlotPhotos : public AlbumFixture {
protected:
    // A JPEG whose left half is red and right half blue.
    QString PutPhoto(const QString& path, int w, int h) {
        const std::vector<uint8_t> jpeg = jpegwrite::Write(
            {.width = w, .height = h, .quality = 95, .pixel = [w](int x, int, uint8_t* s) {
                 const bool left = x < w / 2;
                 s[0] = left ? 255 : 0;
                 s[1] = 0;
                 s[2] = left ? 0 : 255;
             }});
        return Put(path, QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())));
    }
    // Opens an album of one page whose slots hold the given photo names.
    void OpenWith(TAlbum& album, const QByteArray& picDir, const std::vector<QByteArray>& photos,
                  char rotation = ' ') {
        AlbumDesc d;
        d.picDir = picDir;
        PageDescFor(d, photos, rotation);
        ASSERT_TRUE(album.Open(PutAlbum("photos.tvb", d)));
        ASSERT_TRUE(album.LoadPage(album.CurPage.get(), 1));
    }
    static void PageDescFor(AlbumDesc& d, const std::vector<QByteArray>& photos, char rotation) {
        albumfile::PageDesc page;
        for (size_t i = 0; i < photos.size(); ++i)
            page.filledSlots.push_back({.slot = int(i), .photo = photos[i], .rotation = rotation});
        d.pages = {page};
    }
    // The thresholds allow for JPEG blur, and the callers sample two pixels inside the corners,
    // away from the edge.
    static bool Reddish(Bgr c) { return c[2] > 180 && c[0] < 80; }
    static bool Bluish(Bgr c) { return c[0] > 180 && c[2] < 80; }
};

// The 400x300 photo read at 1/4 is 100x75, which reaches 80x60, while 1/8 would give 50x37. For
// 120x90 the read needs 1/2, which is 200x150, and 0x0 reads the full 400 width.
TEST_F(SlotPhotos, ReloadedOnlyWhenLarger) {
    PutPhoto(albumDir + "pics/big.jpg", 400, 300);
    TAlbum album(core);
    OpenWith(album, (albumDir + "pics/").toUtf8(), {"big.jpg"});
    TAlbumPage* page = album.CurPage.get();

    LoadSlotPhoto(album, page, 0, 80, 60);
    ASSERT_TRUE(page->Imgs[0]);
    EXPECT_EQ(page->Imgs[0]->Width(), 100) << "the smallest DCT scale that reaches 80 x 60";
    const TDibImg* first = page->Imgs[0].get();
    LoadSlotPhoto(album, page, 0, 50, 40);
    EXPECT_EQ(page->Imgs[0].get(), first) << "kept: it reaches 50 x 40";
    LoadSlotPhoto(album, page, 0, 120, 90);
    EXPECT_EQ(page->Imgs[0]->Width(), 200) << "reloaded for 120 x 90";
    LoadSlotPhoto(album, page, 0, 0, 0);
    EXPECT_EQ(page->Imgs[0]->Width(), 400);
    const TDibImg* full = page->Imgs[0].get();
    LoadSlotPhoto(album, page, 0, 4000, 3000);
    EXPECT_EQ(page->Imgs[0].get(), full) << "the full size is never loaded again";

    // Slot -1, slots past the filled ones and a null page are all ignored: nothing is loaded and
    // no message is shown.
    for (int slot : {-1, 1, 9}) LoadSlotPhoto(album, page, slot, 80, 60);
    LoadSlotPhoto(album, nullptr, 0, 80, 60);
    EXPECT_EQ(page->Imgs[1], nullptr);
    EXPECT_TRUE(Messages().empty());
}

// A 400 x 200 photo, red on the left, for a 100 x 80 area: read within 80 x 100 (100 x 50 by
// DCT scaling), then turned.
TEST_F(SlotPhotos, TurnedAfterAReducedRead) {
    struct Row {
        char code;
        int w, h;
        bool redFirst;  // red at the top (quarter turns) or on the left
    };
    // 'u' moves the red half to the right. 'r' puts it at the top and 'l' at the bottom, and the
    // read box is swapped to 80x100 before the quarter turns.
    const Row rows[] = {{' ', 100, 50, true}, {'u', 100, 50, false}, {'r', 50, 100, true}, {'l', 50, 100, false}};
    PutPhoto(albumDir + "wide.jpg", 400, 200);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        std::unique_ptr<TDibImg> slot;
        TAlbum album(core);
        OpenWith(album, {}, {});
        ASSERT_TRUE(LoadPhoto(album, slot, "wide.jpg", 100, 80, r.code));
        ASSERT_EQ(slot->Width(), r.w);
        ASSERT_EQ(slot->Height(), r.h);
        // After a quarter turn the file size is swapped too, so FileWidth becomes the photo's 200
        // rows.
        const bool quarter = r.w < r.h;
        EXPECT_EQ(slot->FileWidth, quarter ? 200 : 400);
        const Bgr first = Px(*slot, 2, 2);
        const Bgr last = Px(*slot, r.w - 3, r.h - 3);
        EXPECT_TRUE(r.redFirst ? Reddish(first) && Bluish(last) : Bluish(first) && Reddish(last));
    }
}

// Names as albums made on Windows store them: backslashes, another case, a drive letter whose
// path lives on under the photo folder or on a medium mounted here, a bare name beside the album.
TEST_F(SlotPhotos, WindowsNamesFindTheirPhotos) {
    const QString media = t.dir.path() + "/cdmount";
    PutPhoto(albumDir + "Photos/Trip/IMG.jpg", 16, 16);
    PutPhoto(albumDir + "beside.jpg", 16, 16);
    PutPhoto(media + "/DCIM/x.jpg", 16, 16);
    // The fake mountinfo mounts media read-only as iso9660, and RemovableMedia reads this file
    // under the fake root instead of the real system files.
    Put(t.dir.path() + "/root/proc/self/mountinfo",
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 11:0 / " + media.toUtf8() + " ro - iso9660 /dev/sr0 ro\n");
    const platform::RemovableMedia fake(t.dir.path() + "/root");

    TAlbum album(core);
    album.Media = &fake;
    // Slots: a relative name with backslashes and another case, a drive path whose tail is found
    // under the photo folder, a drive path found on the mounted medium, and a name that is found
    // nowhere.
    OpenWith(album, "C:\\Users\\Ann\\Photos\\",
             {"trip\\img.JPG", "D:\\Old\\Photos\\Trip\\IMG.jpg", "E:\\DCIM\\X.JPG", "missing.jpg"});
    EXPECT_EQ(album.LocalPath(album.PicDir), albumDir + "Photos/") << "repaired when the album opened";
    for (int slot = 0; slot < 4; ++slot) LoadSlotPhoto(album, album.CurPage.get(), slot, 0, 0);
    for (int slot = 0; slot < 3; ++slot) EXPECT_TRUE(album.CurPage->Imgs[slot]) << slot;
    EXPECT_FALSE(album.CurPage->Imgs[3]);

    TAlbum bare(core);
    OpenWith(bare, {}, {"beside.jpg"});
    LoadSlotPhoto(bare, bare.CurPage.get(), 0, 0, 0);
    EXPECT_TRUE(bare.CurPage->Imgs[0]) << "a bare name is looked for beside the album";
    EXPECT_TRUE(Messages().empty());
}

// fstab lists a udf/iso9660 noauto entry at cd, but mountinfo does not mount it, so cd stands for
// a removable drive with no disc in it.
class CdPrompt : public SlotPhotos {
protected:
    void SetUp() override {
        SlotPhotos::SetUp();
        root = t.dir.path() + "/root";
        cd = t.dir.path() + "/cdrom0";
        Put(root + "/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
        Put(root + "/etc/fstab", "/dev/sr0 " + cd.toUtf8() + " udf,iso9660 user,noauto 0 0\n");
        media = std::make_unique<platform::RemovableMedia>(root);
    }
    QString root, cd;
    std::unique_ptr<platform::RemovableMedia> media;
};

// Three loads from one album give one prompt, and CdAsked is set even though the answer was
// Cancel.
TEST_F(CdPrompt, AskedOncePerAlbumWhateverTheAnswer) {
    TAlbum album(core);
    album.Media = media.get();
    OpenWith(album, (cd + "/photos/").toUtf8(), {"a.jpg", "b.jpg"});
    t.prompt.okAnswer = false;
    TAlbumPage* page = album.CurPage.get();
    LoadSlotPhoto(album, page, 0, 80, 60);
    LoadSlotPhoto(album, page, 1, 80, 60);
    LoadSlotPhoto(album, page, 0, 80, 60);
    EXPECT_FALSE(page->Imgs[0]);
    EXPECT_FALSE(page->Imgs[1]);
    ASSERT_EQ(t.prompt.calls.size(), 1u);
    EXPECT_EQ(t.prompt.calls[0].kind, platform::RecordingPrompt::Kind::OkCancel);
    EXPECT_EQ(t.prompt.calls[0].text,
              "Please load the CD with album image files on Drive " + cd + " - Press OK when ready");
    EXPECT_TRUE(album.CdAsked);

    // OK with the disc still missing: no second prompt from this album either.
    t.prompt.okAnswer = true;
    // A second album prompts once more, bringing the count to 2. Answering OK with the disc still
    // absent loads nothing, and this album asks no second time.
    TAlbum other(core);
    other.Media = media.get();
    OpenWith(other, (cd + "/photos/").toUtf8(), {"a.jpg", "b.jpg"});
    LoadSlotPhoto(other, other.CurPage.get(), 0, 80, 60);
    LoadSlotPhoto(other, other.CurPage.get(), 1, 80, 60);
    EXPECT_EQ(t.prompt.calls.size(), 2u);
    EXPECT_FALSE(other.CurPage->Imgs[0]);
}

// The folder is not on any removable drive, so a missing photo there brings no prompt and CdAsked
// stays false.
TEST_F(CdPrompt, NoneForAFixedDrive) {
    TAlbum album(core);
    album.Media = media.get();
    OpenWith(album, (t.dir.path() + "/gone/photos/").toUtf8(), {"a.jpg"});
    LoadSlotPhoto(album, album.CurPage.get(), 0, 80, 60);
    EXPECT_TRUE(t.prompt.calls.empty());
    EXPECT_FALSE(album.CdAsked);
}

// The disc goes in while the prompt is open.
class InsertingPrompt : public platform::Prompt {
public:
    explicit InsertingPrompt(std::function<void()> insert) : m_insert(std::move(insert)) {}
    void Info(const QString&) override {}
    // The insert callback runs before OK is returned, so the photo exists when the load tries
    // again.
    bool OkCancel(const QString&) override {
        ++asked;
        m_insert();
        return true;
    }
    void Exclamation(const QString&) override {}
    int asked = 0;

private:
    std::function<void()> m_insert;
};

// The core is built with the inserting prompt. The 40x20 photo is turned by 'r', so it loads 20
// wide.
TEST_F(CdPrompt, PhotoLoadsWhenTheDiscIsInAfterOk) {
    InsertingPrompt prompt([&] { PutPhoto(cd + "/photos/a.jpg", 40, 20); });
    TAppCore own(nullptr, QStringLiteral("TavroSS"), TCoreEnv{t.config, t.random, prompt, t.help, t.folders, {}});
    TAlbum album(&own);
    album.Media = media.get();
    OpenWith(album, (cd + "/photos/").toUtf8(), {"a.jpg"}, 'r');
    LoadSlotPhoto(album, album.CurPage.get(), 0, 0, 0);
    EXPECT_EQ(prompt.asked, 1);
    ASSERT_TRUE(album.CurPage->Imgs[0]);
    EXPECT_EQ(album.CurPage->Imgs[0]->Width(), 20);
}

// A load during the window's paint never prompts; the next one outside it does.
class LoadingInPaint : public QWidget {
public:
    // load runs while a QPainter is active on the widget.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (load) load();
        painted = true;
    }
    std::function<void()> load;
    bool painted = false;
};

TEST_F(CdPrompt, NotFromInsideAPaint) {
    TAlbum album(core);
    album.Media = media.get();
    OpenWith(album, (cd + "/photos/").toUtf8(), {"a.jpg"});
    t.prompt.okAnswer = false;
    LoadingInPaint window;
    window.load = [&] { LoadSlotPhoto(album, album.CurPage.get(), 0, 80, 60); };
    window.resize(40, 30);
    window.show();
    // The offscreen platform exposes the window through its event queue.
    for (int i = 0; i < 20 && !window.painted; ++i) {
        QCoreApplication::processEvents();
        window.repaint();
    }
    ASSERT_TRUE(window.painted);
    EXPECT_TRUE(t.prompt.calls.empty());
    // A load inside the paint neither prompts nor marks the album as asked, so the load after it
    // outside the paint prompts once.
    EXPECT_FALSE(album.CdAsked);

    window.load = nullptr;
    LoadSlotPhoto(album, album.CurPage.get(), 0, 80, 60);
    EXPECT_EQ(t.prompt.calls.size(), 1u);
}

}  // namespace
