// The show's view of a real album file: pages, slots, photos and the audio of all pages.
#include <gtest/gtest.h>

#include "imglib/jpeg_writer.h"
#include "core/TAlbumPage.h"
#include "show/show_album.h"
#include "tests/support/album_fixture.h"

namespace {

using albumfile::AlbumDesc;
using albumfile::PageDesc;

class ShowAlbumOverTAlbum : public AlbumFixture {
protected:
    void PutPhoto(const QString& path) {
        const std::vector<uint8_t> jpeg = jpegwrite::Write({.width = 64, .height = 48});
        Put(path, QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())));
    }
};

TEST_F(ShowAlbumOverTAlbum, PagesSlotsAndAudio) {
    PutPhoto(albumDir + "pics/a.jpg");
    Put(albumDir + "pics/bad.jpg", QByteArray(500, 'x'));
    AlbumDesc d;
    d.picDir = (albumDir + "pics/").toUtf8();
    d.albumAudio = "theme.mp3";
    PageDesc p1;
    p1.filledSlots.push_back({.slot = 0, .photo = "a.jpg", .audio = "one.mp3"});
    p1.filledSlots.push_back({.slot = 4, .photo = "missing.jpg", .video = "clip.avi"});
    p1.filledSlots.push_back({.slot = 5, .photo = "bad.jpg"});
    PageDesc p2;
    p2.filledSlots.push_back({.slot = 2, .audio = "two.mp3"});
    PageDesc p3;
    d.pages = {p1, p2, p3};

    TAlbum album(core);
    ASSERT_TRUE(album.Open(PutAlbum("show.tvb", d)));
    std::unique_ptr<ShowAlbum> show = MakeShowAlbum(album);
    EXPECT_EQ(show->PageCount(), 3);
    EXPECT_EQ(show->HeldPage(), 0);
    EXPECT_TRUE(show->SlotPhoto(0).isEmpty());  // no page held yet

    ASSERT_TRUE(show->LoadPage(1));
    EXPECT_EQ(show->HeldPage(), 1);
    EXPECT_EQ(show->SlotPhoto(0), "a.jpg");
    EXPECT_EQ(show->SlotAudio(0), "one.mp3");
    EXPECT_EQ(show->SlotVideo(4), "clip.avi");
    EXPECT_TRUE(show->SlotPhoto(-1).isEmpty());
    EXPECT_TRUE(show->SlotPhoto(9).isEmpty());
    // Readable: found, and its header reads; the pixels are left to the decodes off this thread.
    EXPECT_TRUE(show->PhotoReadable(0));
    EXPECT_FALSE(album.CurPage->Imgs[0]) << "checking a photo decodes nothing";
    EXPECT_FALSE(show->PhotoReadable(4)) << "missing";
    EXPECT_FALSE(show->PhotoReadable(5)) << "no JPEG header";
    EXPECT_FALSE(show->PhotoReadable(6)) << "no photo";

    // Reading another page for its audio leaves the page held alone.
    std::vector<QByteArray> audio;
    ASSERT_TRUE(show->PageAudios(2, audio));
    EXPECT_EQ(audio, std::vector<QByteArray>{"two.mp3"});
    EXPECT_EQ(show->HeldPage(), 1);
    EXPECT_EQ(show->SlotPhoto(0), "a.jpg");
    EXPECT_FALSE(show->PageAudios(4, audio));

    EXPECT_FALSE(show->LoadPage(4));
    EXPECT_EQ(show->HeldPage(), 1);
    EXPECT_EQ(show->AlbumAudio(), "theme.mp3");
    EXPECT_EQ(show->Album(), &album);
}

}  // namespace
