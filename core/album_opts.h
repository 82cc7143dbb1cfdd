/*
 * Names the fields of a 120-byte record. Each getter and setter pair reads or writes the inherited
 * ByteRecord storage in place, at one Offset, through a typed helper: Char and U8 take one byte,
 * I16 two, I32 and U32 four. The layout lives entirely in the enum, and the accessors keep no
 * state of their own. Surface numbers the three per-surface groups; the indexed accessors turn it
 * into an offset by adding it, times the group's stride, to the group's first offset.
 */
#pragma once
// The album's 120-byte option block, kept as the bytes the album file holds. Bytes without an
// accessor are not interpreted and travel unchanged into the companion file.
#include <cstdint>

#include "platform/byte_record.h"

struct TAlbumOpts : platform::ByteRecord<120> {
    // Absolute byte positions within the 120 bytes, typed size_t like the strides that the indexed
    // accessors add to them.
    enum Offset : size_t {
        // Bytes 0, 2 and 3, 9 to 11, 26 and 27, 29 to 31, 88 to 95, 111 and 114 to 119 fall
        // between fields and have no accessor.
        kPageType = 1,
        kCaptionFlags = 4,
        kDefLayout = 8,
        kShowType = 12,
        kSequence = 16,
        kShowSecs = 20,
        kAnimPhotos = 24,
        kAnimBkg = 25,
        kShowTitles = 28,
        kBkgColor = 32,
        kCaptionPoints = 36,
        kColorSecs = 38,
        kPageColor1 = 40,
        kPageColor2 = 44,
        kLookColor1 = 48,
        kLookColor2 = 52,
        kLookColor3 = 56,
        kCeilingColor = 60,
        kWallsColor = 64,
        kFloorColor = 68,
        kFrameWidth = 72,
        kCaptionWeight = 74,
        kFrameColor = 76,
        kBordersColor = 80,
        kDoorChoice = 84,
        kDialogFrame = 85,
        kFrameChoice = 86,
        kBorderChoice = 87,
        kCaptionTransparent = 96,
        kButtonImage = 97,
        kSurfPattern = 98,   // ceiling, walls, floor at 98, 99, 100
        kSurfUseAlbum = 101, // ceiling, walls, floor at 101, 102, 103
        kAlternate = 104,
        kShowFrames = 105,
        kShowBorders = 106,
        kCaptionItalic = 107,
        kLookLetter = 108,
        kPageSize = 109,
        kCaptionCharset = 110,
        kShowFrameChoice = 112,
        kShowFrameWidth = 113,
    };
    // These values are both the index into the per-surface groups and the order of the album's
    // SurfPatterns array; a cast from 0..2, as TAlbumOpts::Surface(i), selects a surface.
    enum Surface { kCeiling = 0, kWalls = 1, kFloor = 2 };

    char PageType() const { return Char(kPageType); }
    void SetPageType(char v) { SetChar(kPageType, v); }
    int32_t CaptionFlags() const { return I32(kCaptionFlags); }
    void SetCaptionFlags(int32_t v) { SetI32(kCaptionFlags, v); }
    char DefLayout() const { return Char(kDefLayout); }
    void SetDefLayout(char v) { SetChar(kDefLayout, v); }
    int32_t ShowType() const { return I32(kShowType); }
    void SetShowType(int32_t v) { SetI32(kShowType, v); }
    int32_t Sequence() const { return I32(kSequence); }
    void SetSequence(int32_t v) { SetI32(kSequence, v); }
    int32_t ShowSecs() const { return I32(kShowSecs); }
    void SetShowSecs(int32_t v) { SetI32(kShowSecs, v); }
    // Flag getters treat any non-zero byte as set, and a bool setter stores 1 or 0, so a byte of 2
    // read from a file reads true and comes back as 1 once it is set again.
    bool AnimPhotos() const { return U8(kAnimPhotos) != 0; }
    void SetAnimPhotos(bool v) { SetU8(kAnimPhotos, v); }
    bool AnimBkg() const { return U8(kAnimBkg) != 0; }
    void SetAnimBkg(bool v) { SetU8(kAnimBkg, v); }
    bool ShowTitles() const { return U8(kShowTitles) != 0; }
    void SetShowTitles(bool v) { SetU8(kShowTitles, v); }
    uint32_t BkgColor() const { return U32(kBkgColor); }
    void SetBkgColor(uint32_t v) { SetU32(kBkgColor, v); }
    int16_t CaptionPoints() const { return I16(kCaptionPoints); }
    void SetCaptionPoints(int16_t v) { SetI16(kCaptionPoints, v); }
    int16_t ColorSecs() const { return I16(kColorSecs); }
    void SetColorSecs(int16_t v) { SetI16(kColorSecs, v); }
    uint32_t PageColor1() const { return U32(kPageColor1); }
    void SetPageColor1(uint32_t v) { SetU32(kPageColor1, v); }
    uint32_t PageColor2() const { return U32(kPageColor2); }
    void SetPageColor2(uint32_t v) { SetU32(kPageColor2, v); }
    // i: 0..2, the first, second and third look colour.
    uint32_t LookColor(int i) const { return U32(kLookColor1 + 4 * size_t(i)); }
    // Writes four bytes at 48 + 4 × i, so i = 2 gives 56; i is not checked here, and i = 3 would
    // address 60, kCeilingColor.
    void SetLookColor(int i, uint32_t v) { SetU32(kLookColor1 + 4 * size_t(i), v); }
    // A four-byte stride from 60: kFloor (2) reads the colour at 68.
    uint32_t SurfColor(Surface s) const { return U32(kCeilingColor + 4 * size_t(s)); }
    void SetSurfColor(Surface s, uint32_t v) { SetU32(kCeilingColor + 4 * size_t(s), v); }
    int16_t FrameWidth() const { return I16(kFrameWidth); }
    void SetFrameWidth(int16_t v) { SetI16(kFrameWidth, v); }
    int16_t CaptionWeight() const { return I16(kCaptionWeight); }
    void SetCaptionWeight(int16_t v) { SetI16(kCaptionWeight, v); }
    uint32_t FrameColor() const { return U32(kFrameColor); }
    void SetFrameColor(uint32_t v) { SetU32(kFrameColor, v); }
    uint32_t BordersColor() const { return U32(kBordersColor); }
    void SetBordersColor(uint32_t v) { SetU32(kBordersColor, v); }
    uint8_t DoorChoice() const { return U8(kDoorChoice); }
    void SetDoorChoice(uint8_t v) { SetU8(kDoorChoice, v); }
    bool DialogFrame() const { return U8(kDialogFrame) != 0; }
    void SetDialogFrame(bool v) { SetU8(kDialogFrame, v); }
    uint8_t FrameChoice() const { return U8(kFrameChoice); }
    void SetFrameChoice(uint8_t v) { SetU8(kFrameChoice, v); }
    uint8_t BorderChoice() const { return U8(kBorderChoice); }
    void SetBorderChoice(uint8_t v) { SetU8(kBorderChoice, v); }
    bool CaptionTransparent() const { return U8(kCaptionTransparent) != 0; }
    void SetCaptionTransparent(bool v) { SetU8(kCaptionTransparent, v); }
    bool ButtonImage() const { return U8(kButtonImage) != 0; }
    void SetButtonImage(bool v) { SetU8(kButtonImage, v); }
    // 1: the surface shows a pattern, 0: its colour.
    bool SurfPattern(Surface s) const { return U8(kSurfPattern + size_t(s)) != 0; }
    // One byte per surface from 98: SetSurfPattern(kWalls, true) writes 1 at byte 99. The album's
    // pattern lookups give no picture and no file for a surface whose byte here is 0.
    void SetSurfPattern(Surface s, bool v) { SetU8(kSurfPattern + size_t(s), v); }
    // 1: the surface takes the album's pattern instead of its own pattern file.
    bool SurfUseAlbum(Surface s) const { return U8(kSurfUseAlbum + size_t(s)) != 0; }
    // From 101, so kFloor is byte 103. When set, the surface's pattern file is the album's
    // background pattern, and setting a new background pattern drops this surface's loaded
    // pictures too.
    void SetSurfUseAlbum(Surface s, bool v) { SetU8(kSurfUseAlbum + size_t(s), v); }
    bool Alternate() const { return U8(kAlternate) != 0; }
    void SetAlternate(bool v) { SetU8(kAlternate, v); }
    bool ShowFrames() const { return U8(kShowFrames) != 0; }
    void SetShowFrames(bool v) { SetU8(kShowFrames, v); }
    bool ShowBorders() const { return U8(kShowBorders) != 0; }
    void SetShowBorders(bool v) { SetU8(kShowBorders, v); }
    bool CaptionItalic() const { return U8(kCaptionItalic) != 0; }
    void SetCaptionItalic(bool v) { SetU8(kCaptionItalic, v); }
    // The album's reading maps the older lower-case letters 'c' and 's' stored here; the
    // companion's reading leaves them as they are.
    char LookLetter() const { return Char(kLookLetter); }
    void SetLookLetter(char v) { SetChar(kLookLetter, v); }
    // A letter, 'l' or 'n', when an empty album's block is reset for the work area's page size.
    char PageSize() const { return Char(kPageSize); }
    void SetPageSize(char v) { SetChar(kPageSize, v); }
    uint8_t CaptionCharset() const { return U8(kCaptionCharset); }
    void SetCaptionCharset(uint8_t v) { SetU8(kCaptionCharset, v); }
    uint8_t ShowFrameChoice() const { return U8(kShowFrameChoice); }
    void SetShowFrameChoice(uint8_t v) { SetU8(kShowFrameChoice, v); }
    uint8_t ShowFrameWidth() const { return U8(kShowFrameWidth); }
    void SetShowFrameWidth(uint8_t v) { SetU8(kShowFrameWidth, v); }
};
