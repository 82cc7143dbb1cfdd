#pragma once
// The page records of the album file: the page header, the slot record, the slot mask and the
// chain of page offsets, as plain functions over a byte stream for tests and fuzzing.
#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <vector>

#include "platform/byte_record.h"

constexpr int kPageSlots = 9;

// The page header of albums above version 320, 20 bytes.
struct TPageHdr : platform::ByteRecord<20> {
    enum Offset : size_t { kNext = 0, kMask = 4, kLayout = 8, kSpare = 9, kOccupied = 12 };
    // File offset of the next page; 0 when there is none.
    int32_t Next() const { return I32(kNext); }
    void SetNext(int32_t v) { SetI32(kNext, v); }
    int32_t Mask() const { return I32(kMask); }
    void SetMask(int32_t v) { SetI32(kMask, v); }
    // 'M', 'G' or 'R'.
    char Layout() const { return Char(kLayout); }
    void SetLayout(char v) { SetChar(kLayout, v); }
    // In memory: the slots holding a photo, an audio or a video file, counted while reading.
    int32_t Occupied() const { return I32(kOccupied); }
    void SetOccupied(int32_t v) { SetI32(kOccupied, v); }
};

// The slot record of albums above version 320, 20 bytes; older albums keep one in memory too.
struct TSlotRec : platform::ByteRecord<20> {
    enum Offset : size_t { kLineCount = 0, kRotation = 4, kHasPhoto = 5, kHasAudio = 6, kHasVideo = 7, kHasAny = 8 };
    // Caption lines that follow the slot's texts.
    int32_t LineCount() const { return I32(kLineCount); }
    void SetLineCount(int32_t v) { SetI32(kLineCount, v); }
    // ' ' none, 'r' a quarter turn clockwise, 'l' counter-clockwise, 'u' half a turn.
    char Rotation() const { return Char(kRotation); }
    void SetRotation(char v) { SetChar(kRotation, v); }
    // In memory, set while reading.
    bool HasPhoto() const { return U8(kHasPhoto) != 0; }
    bool HasAudio() const { return U8(kHasAudio) != 0; }
    bool HasVideo() const { return U8(kHasVideo) != 0; }
    bool HasAny() const { return U8(kHasAny) != 0; }
};

// The slot flags of a mask, "1" for each slot present: the powers of two from 2^10 down to 2^0
// are taken in turn and each that fits is subtracted; 2^0..2^8 flag slots 0..8, 2^9 and 2^10
// flag nothing. So a remainder of 1024 or more after 2^10 spills into every lower power.
QByteArray SlotFlagsFromMask(int32_t mask);

// The combined mask of albums up to version 320: 1024 and up is layout 'R', else 512 and up
// is 'G' (that amount subtracted once), else 'M'.
struct OldMask {
    char layout = 'M';
    int32_t mask = 0;
};
OldMask DecodeOldMask(int32_t combined);

// Extends offs (entry i: the offset of page i + 1) by following the first int of each page
// from the last known offset (from firstPageOff when none is known) until it holds `want`
// entries. Ends early, keeping what was found, at a next offset of 0, at an offset already
// in offs (a loop), at a seek that does not land, or at a short read, so a hostile chain costs at
// most one entry per distinct offset in the file.
void WalkPageChain(QIODevice& file, int intSize, int32_t firstPageOff, size_t want, std::vector<int>& offs);
