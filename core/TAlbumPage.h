#pragma once
// One album page in memory: up to nine slots, each with its photo file, texts, caption lines,
// audio and video file, rotation, its loaded bitmap and where it is placed on the screen.
// TAlbum::LoadPage fills it from the album file; its bitmaps are the photos decoded for it.
#include <QByteArray>
#include <array>
#include <memory>
#include <vector>

#include "core/album_page_format.h"
#include "imglib/TDibImg.h"

class AlbumReader;
class TAppCore;

// Attribute indexes of a slot.
enum SlotAttr : int {
    kAttrPhoto = 0,  // the photo file; empty for none
    kAttrTitle = 1,  // then texts 2..5
    kAttrAudio = 6,
    kAttrVideo = 7,
    kAttrExtra = 8,  // albums above version 350; not interpreted
    kSlotAttrs = 9,
};

enum class PageRead {
    Complete,
    StringFailed,  // a str was cut short: the reader's Failure() has the details
    ShortRead,     // an int, byte or record was cut short
};

class TAlbumPage {
public:
    // layout: the album's default layout letter ('M' for an empty album, ' ' for none).
    TAlbumPage(TAppCore* core, char layout);
    ~TAlbumPage();
    TAlbumPage(const TAlbumPage&) = delete;
    TAlbumPage& operator=(const TAlbumPage&) = delete;

    // An empty page: header zeroed with layout DefLayout, no slots, no texts, no bitmaps.
    // Rects are left alone (the page layout sets them).
    void Clear();
    // Reads one page record of an album of the given version from the stream's position. On
    // failure the page holds what was read before it. Texts stay the album's raw bytes.
    PageRead Read(AlbumReader& in, int version);

    // Exchanges everything read from the file (header, slots, texts, lines) and the bitmaps
    // with other; Core, DefLayout and Rects stay.
    void SwapContents(TAlbumPage& other);
    enum class Bitmaps { Copy, Leave };
    // Makes dest a deep copy of src: header, slot flags, slot records (each line count set to the
    // lines src holds), texts, lines and, with Bitmaps::Copy, bitmaps (dest's own copies; a copy
    // that cannot be made leaves that slot without one). With Bitmaps::Leave dest ends with none.
    // Core, DefLayout and Rects of dest stay.
    static void CopyPage(TAlbumPage& dest, const TAlbumPage& src, Bitmaps bitmaps = Bitmaps::Copy);

    // The slot is present in the file.
    bool HasSlot(int slot) const { return slot >= 0 && slot < kPageSlots && SlotFlags[slot] == '1'; }

    TAppCore* Core = nullptr;
    char DefLayout = 'M';
    TPageHdr Hdr;
    QByteArray SlotFlags;  // nine characters, '1' for each slot present in the file
    std::array<TSlotRec, kPageSlots> Slots;
    std::array<std::array<QByteArray, kSlotAttrs>, kPageSlots> Attr;
    std::array<std::vector<QByteArray>, kPageSlots> Lines;
    std::array<std::unique_ptr<OrbImgUt::TDibImg>, kPageSlots> Imgs;
    // The slot's photo did not load (its file not found, or its decode failed): it is drawn as a
    // photo that does not load and not decoded again while the page is held.
    std::array<bool, kPageSlots> Failed{};
    std::array<OrbImgUt::TRect, kPageSlots> Rects;

private:
    PageRead ReadSlot(AlbumReader& in, int slot, int version);
};
