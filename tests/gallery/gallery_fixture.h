#pragma once
// A test core with a small album of three pages and gallery options that tests set per case.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "core/TAlbumPage.h"
#include "gallery/TGallery.h"
#include "imglib/TDibImg.h"
#include "tests/support/album_fixture.h"

// One pixel of a rendered frame.
struct Bgr {
    uint8_t b, g, r;
    bool operator==(const Bgr&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Bgr& p) {
    return os << std::hex << "(" << int(p.b) << " " << int(p.g) << " " << int(p.r) << ")" << std::dec;
}

inline Bgr At(const OrbImgUt::TDibImg& img, int x, int yFromTop) {
    const uint8_t* p = img.TopRow(yFromTop) + 3 * x;
    return {p[0], p[1], p[2]};
}

// The album's default ceiling, wall and floor colours.
constexpr Bgr kCeiling{0x37, 0x37, 0x37}, kWalls{0x78, 0x8A, 0xA7}, kFloor{0x21, 0x2C, 0x42};

// The corridor seen from its middle: ceiling above, floor below, a wall on either side.
inline void ExpectCorridorColours(const OrbImgUt::TDibImg& img) {
    const int w = img.Width(), h = img.Height();
    EXPECT_EQ(At(img, w / 2, 4), kCeiling);
    EXPECT_EQ(At(img, w / 2, h - 5), kFloor);
    EXPECT_EQ(At(img, 4, h / 2), kWalls);
    EXPECT_EQ(At(img, w - 5, h / 2), kWalls);
}

inline albumfile::SlotDesc Photo(int slot, const char* name) {
    albumfile::SlotDesc s;
    s.slot = slot;
    s.photo = name;
    return s;
}

inline albumfile::SlotDesc Empty(int slot) {
    albumfile::SlotDesc s;
    s.slot = slot;
    return s;
}

// Photographs on page 1 slots 0..3, page 2 slots 0 and 5, page 3 slot 8 (and an empty slot 2).
inline albumfile::AlbumDesc ThreePages() {
    albumfile::AlbumDesc d;
    d.pages.resize(3);
    d.pages[0].filledSlots = {Photo(0, "a.jpg"), Photo(1, "b.jpg"), Photo(2, "c.jpg"), Photo(3, "d.jpg")};
    d.pages[1].filledSlots = {Photo(0, "e.jpg"), Photo(5, "f.jpg")};
    d.pages[2].filledSlots = {Empty(2), Photo(8, "g.jpg")};
    // Black doors, no borders, plain frames: no texture loads unless a test asks for them.
    d.opts[TAlbumOpts::kDoorChoice] = 0;
    d.opts[TAlbumOpts::kBorderChoice] = 0;
    d.opts[TAlbumOpts::kFrameChoice] = 0;
    return d;
}

class GalleryFixture : public AlbumFixture {
protected:
    void SetUp() override {
        AlbumFixture::SetUp();
        core->GalOpts = TGalOptsRec::Defaults();
        core->ScreenW = 320;
        core->ScreenH = 200;
        OpenAlbum(ThreePages());
    }

    void OpenAlbum(const albumfile::AlbumDesc& d) {
        album = std::make_unique<TAlbum>(core);
        ASSERT_TRUE(album->Open(PutAlbum("gallery.tvb", d)));
        ASSERT_TRUE(album->LoadPage(album->CurPage.get(), 1));
    }

    // An album of pages x 8 photographs of 30 x 20 in the colour; the files named in missing
    // are not written.
    void PhotoAlbum(int pages, std::initializer_list<int> missing = {}, QColor colour = Qt::darkCyan) {
        albumfile::AlbumDesc d = ThreePages();
        d.pages.assign(size_t(pages), {});
        QImage img(30, 20, QImage::Format_RGB888);
        img.fill(colour);
        for (int n = 0; n < pages * 8; ++n) {
            const QString name = QStringLiteral("p%1.png").arg(n);
            d.pages[size_t(n / 8)].filledSlots.push_back(Photo(n % 8, qPrintable(name)));
            if (std::find(missing.begin(), missing.end(), n) == missing.end()) ASSERT_TRUE(img.save(albumDir + name));
        }
        OpenAlbum(d);
    }

    // Photographs of 30 x 20 in the colour, written under the names into the album's folder.
    void SavePhotos(std::initializer_list<const char*> names, QColor colour = Qt::darkCyan) {
        QImage img(30, 20, QImage::Format_RGB888);
        img.fill(colour);
        for (const char* name : names) ASSERT_TRUE(img.save(albumDir + name));
    }

    // Another album, other.tvb, on page `page`: three pages of eight portrait photographs of 20 x 30
    // in dark red, q0.png to q23.png.
    void OpenOtherAlbum(TAlbum& other, int page) {
        albumfile::AlbumDesc d = ThreePages();
        d.pages.assign(3, {});
        QImage img(20, 30, QImage::Format_RGB888);
        img.fill(Qt::darkRed);
        for (int n = 0; n < 24; ++n) {
            const QString name = QStringLiteral("q%1.png").arg(n);
            ASSERT_TRUE(img.save(albumDir + name));
            d.pages[size_t(n / 8)].filledSlots.push_back(Photo(n % 8, qPrintable(name)));
        }
        ASSERT_TRUE(other.Open(PutAlbum("other.tvb", d)));
        ASSERT_TRUE(other.LoadPage(other.CurPage.get(), page));
    }

    // A file under the name that no image loader reads.
    void SaveUnreadable(const char* name) {
        QFile f(albumDir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("no picture in here"), 18);
    }

    void Script(std::vector<int> values) { t.random = platform::ScriptedRandom(std::move(values)); }

    void Only(std::initializer_list<int> styles, int sequence = 0) {
        for (int s = 1; s <= 6; ++s) core->GalOpts.SetStyleEnabled(s, std::find(styles.begin(), styles.end(), s) != styles.end());
        core->GalOpts.SetSequence(sequence);
    }

    void Photos(int lo, int hi) {
        core->GalOpts.SetMinPhotos(lo);
        core->GalOpts.SetMaxPhotos(hi);
    }

    // A gallery of the one style, after its first generation.
    std::unique_ptr<TGallery> Started(int style, int photos, gallery::Axes axes = gallery::Axes::Direct3D) {
        Only({style});
        Photos(photos, photos);
        auto g = std::make_unique<TGallery>(0, core, album.get(), axes);
        EXPECT_TRUE(g->Init(true));
        return g;
    }

    std::unique_ptr<TAlbum> album;
};
