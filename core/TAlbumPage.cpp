/*
 * Holds one album page in memory and reads it from the album stream. Read clears the page, reads
 * the header in the layout its version uses, derives the slot flags from the header's mask, and
 * then reads each present slot in order. It stops at the first cut value. Clear, SwapContents and
 * CopyPage reset, exchange or duplicate the page while leaving Core, DefLayout and Rects alone.
 */
#include "core/TAlbumPage.h"

#include "core/album_format.h"

TAlbumPage::TAlbumPage(TAppCore* core, char layout) : Core(core), DefLayout(layout) { Clear(); }

TAlbumPage::~TAlbumPage() = default;

void TAlbumPage::Clear() {
    // The header starts zeroed, then takes the album's default layout and a blank spare field.
    // Every slot flag becomes '0', and each rotation becomes ' '.
    Hdr = TPageHdr();
    Hdr.SetLayout(DefLayout);
    Hdr.SetChar(TPageHdr::kSpare, ' ');
    SlotFlags = QByteArray(kPageSlots, '0');
    for (int i = 0; i < kPageSlots; ++i) {
        Slots[i] = TSlotRec();
        Slots[i].SetRotation(' ');
        for (QByteArray& a : Attr[i]) a.clear();
        Lines[i].clear();
        Imgs[i].reset();
        Failed[i] = false;
    }
}

void TAlbumPage::SwapContents(TAlbumPage& other) {
    std::swap(Hdr, other.Hdr);
    std::swap(SlotFlags, other.SlotFlags);
    std::swap(Slots, other.Slots);
    std::swap(Attr, other.Attr);
    std::swap(Lines, other.Lines);
    std::swap(Imgs, other.Imgs);
    // Failed marks move with the bitmaps, so a slot's "did not load" state stays with the page
    // that holds its image.
    std::swap(Failed, other.Failed);
}

void TAlbumPage::CopyPage(TAlbumPage& dest, const TAlbumPage& src, Bitmaps bitmaps) {
    // Copying a page onto itself would clear its bitmaps below, so it returns at once.
    if (&dest == &src) return;
    dest.Hdr = src.Hdr;
    dest.SlotFlags = src.SlotFlags;
    for (int i = 0; i < kPageSlots; ++i) {
        dest.Slots[i] = src.Slots[i];
        // The record's line count is set to the lines actually held, so it matches even when src's
        // read stopped partway through its lines.
        dest.Slots[i].SetLineCount(int32_t(src.Lines[i].size()));
        dest.Attr[i] = src.Attr[i];
        dest.Lines[i] = src.Lines[i];
        // With Bitmaps::Leave, dest also loses its Failed marks, so its photos will be decoded
        // again.
        dest.Failed[i] = bitmaps == Bitmaps::Copy && src.Failed[i];
        const OrbImgUt::TDibImg* photo = bitmaps == Bitmaps::Copy ? src.Imgs[i].get() : nullptr;
        if (!photo) {
            dest.Imgs[i].reset();
            continue;
        }
        // An existing bitmap in dest is reused as the copy's target; a failed copy leaves the slot
        // empty.
        if (!dest.Imgs[i]) dest.Imgs[i] = std::make_unique<OrbImgUt::TDibImg>();
        if (!dest.Imgs[i]->CopyFrom(photo)) dest.Imgs[i].reset();
    }
}

PageRead TAlbumPage::Read(AlbumReader& in, int version) {
    Clear();
    // Versions above 320 store the raw header record. Older ones store a next-page int and a
    // combined int, which is split into mask and layout.
    if (version > 320) {
        if (!in.Bytes(Hdr.data(), TPageHdr::kSize)) return PageRead::ShortRead;
    } else {
        int32_t next = 0, combined = 0;
        const bool ok = in.Int(next) && in.Int(combined);
        const OldMask old = DecodeOldMask(combined);
        // The header is filled before the failure check, so a short read still leaves the values
        // decoded.
        Hdr.SetNext(next);
        Hdr.SetMask(old.mask);
        Hdr.SetLayout(old.layout);
        if (!ok) return PageRead::ShortRead;
    }
    // Occupied is recounted from the slots that actually hold a file rather than taken from the
    // stored header.
    Hdr.SetOccupied(0);
    SlotFlags = SlotFlagsFromMask(Hdr.Mask());
    for (int i = 0; i < kPageSlots; ++i) {
        if (!HasSlot(i)) continue;
        const PageRead r = ReadSlot(in, i, version);
        if (r != PageRead::Complete) return r;
    }
    return PageRead::Complete;
}

PageRead TAlbumPage::ReadSlot(AlbumReader& in, int slot, int v) {
    TSlotRec& rec = Slots[slot];
    std::array<QByteArray, kSlotAttrs>& attr = Attr[slot];

    // Fields by version: slot record above 320, line count int below 330, audio and video from
    // 300, rotation byte from 300 to 329, extra text above 350. For example, version 310 reads no
    // record, then count, lines, audio, video and rotation.
    if (v > 320 && !in.Bytes(rec.data(), TSlotRec::kSize)) return PageRead::ShortRead;
    if (!in.Str(attr[kAttrPhoto])) return PageRead::StringFailed;
    // "." stored as the photo means no photo.
    if (attr[kAttrPhoto] == ".") attr[kAttrPhoto].clear();
    for (int k = kAttrTitle; k <= 5; ++k)
        if (!in.Str(attr[k])) return PageRead::StringFailed;
    if (v < 330) {
        int32_t count = 0;
        if (!in.Int(count)) return PageRead::ShortRead;
        rec.SetLineCount(count);
    }
    // The lines grow only as they arrive: the count is the file's word, not a size.
    for (int32_t k = 0; k < rec.LineCount(); ++k) {
        QByteArray line;
        if (!in.Str(line)) return PageRead::StringFailed;
        Lines[slot].push_back(std::move(line));
    }
    if (v >= 300 && (!in.Str(attr[kAttrAudio]) || !in.Str(attr[kAttrVideo]))) return PageRead::StringFailed;
    if (v >= 300 && v < 330) {
        uint8_t rotation = 0;
        if (!in.Byte(rotation)) return PageRead::ShortRead;
        rec.SetU8(TSlotRec::kRotation, rotation);
    }
    if (v > 350 && !in.Str(attr[kAttrExtra])) return PageRead::StringFailed;

    // The has-flags are derived from the texts read, not taken from the stored record.
    const bool photo = !attr[kAttrPhoto].isEmpty();
    const bool audio = !attr[kAttrAudio].isEmpty();
    const bool video = !attr[kAttrVideo].isEmpty();
    rec.SetU8(TSlotRec::kHasPhoto, photo);
    rec.SetU8(TSlotRec::kHasAudio, audio);
    rec.SetU8(TSlotRec::kHasVideo, video);
    rec.SetU8(TSlotRec::kHasAny, photo || audio || video);
    if (rec.HasAny()) Hdr.SetOccupied(Hdr.Occupied() + 1);
    return PageRead::Complete;
}
