#pragma once
// A test core with a small album of three pages and gallery options that tests set per case.
#include <gtest/gtest.h>

#include "core/TAlbumPage.h"
#include "gallery/TGallery.h"
#include "imglib/TDibImg.h"
#include "tests/support/album_fixture.h"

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
