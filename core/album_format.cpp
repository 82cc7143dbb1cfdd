/*
 * Reads and writes the album file format: a fixed-size header whose characters 8..12 carry a
 * version number, followed by length-prefixed strings, little-endian integers of a set width and
 * raw option blocks. AlbumReader pulls bytes from a device, zero-fills short reads and records
 * where a string failed. ReadAlbumHead walks the header in an order that depends on the version.
 * UpgradeAlbumOpts then brings older option blocks up to current defaults. The reset functions
 * build a new album's defaults, and CompanionBytes writes companion data in the order
 * ReadCompanionData reads it back.
 */
#include "core/album_format.h"

#include <QBuffer>
#include <algorithm>
#include <cstring>

namespace {

// Bits of the caption flag text "110110000": bit i set where character i is "1".
constexpr int32_t kResetCaptionFlags = 27;

// Look colours given to an album whose look letter is unknown.
constexpr uint32_t kFallbackLook[3] = {0x241200, 0x029ECC, 0x17002F};

// Ceiling and floor use a pattern taken from the album, the walls do not. Used both by a full
// reset and by upgrading blocks older than 340.
void ResetGalleryFields(TAlbumOpts& o) {
    o.SetSurfColor(TAlbumOpts::kCeiling, 0x373737);
    o.SetSurfColor(TAlbumOpts::kWalls, 0x788AA7);
    o.SetSurfColor(TAlbumOpts::kFloor, 0x212C42);
    const bool pattern[3] = {true, false, true};
    for (int s = 0; s < 3; ++s) {
        o.SetSurfPattern(TAlbumOpts::Surface(s), pattern[s]);
        o.SetSurfUseAlbum(TAlbumOpts::Surface(s), pattern[s]);
    }
    o.SetAlternate(false);
    o.SetShowFrames(true);
    o.SetShowBorders(true);
    o.SetFrameWidth(11);
    o.SetFrameColor(0);
}

// Only the uppercase letters are valid; the older lowercase ones are mapped in UpgradeAlbumOpts.
bool IsLookLetter(char c) { return c == 'W' || c == 'S' || c == 'C'; }

}  // namespace

// Digits in positions 8..12 are joined and other characters skipped: "4.40" gives 440. With no
// digit the result is 0, which ReadAlbumHead rejects.
int VersionFromHeader(const uint8_t* header) {
    int v = 0;
    for (int i = 8; i <= 12; ++i)
        if (header[i] >= '0' && header[i] <= '9') v = v * 10 + (header[i] - '0');
    return v;
}

// Loops because one read may return fewer bytes than asked. A short read zero-fills the rest of
// dst, so callers see zeros, not stale bytes.
bool AlbumReader::Bytes(uint8_t* dst, qint64 n) {
    qint64 got = 0;
    while (got < n) {
        const qint64 r = m_dev.read(reinterpret_cast<char*>(dst) + got, n - got);
        if (r <= 0) break;
        got += r;
    }
    if (got == n) return true;
    std::memset(dst + got, 0, size_t(n - got));
    return false;
}

// Reads m_intSize bytes (kept in 1..8), but only the first four form the value. With size 2 the
// upper bytes stay 0 from buf's initialiser; with size 8 bytes 4..7 are dropped.
bool AlbumReader::Int(int32_t& v) {
    uint8_t buf[8] = {};
    const bool ok = Bytes(buf, std::clamp(m_intSize, 1, 8));
    v = int32_t(uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16 | uint32_t(buf[3]) << 24);
    return ok;
}

// A failed length records {length, empty}; failed content records {0, text so far}. A zero or
// negative length gives an empty text and success.
bool AlbumReader::Str(QByteArray& out) {
    out.clear();
    int32_t n = 0;
    if (!Int(n)) {
        m_failure = {n, {}};
        return false;
    }
    // The text grows only by what actually arrives, whatever the length claims.
    uint8_t chunk[kStrChunk];
    while (n > 0) {
        const int c = std::min<int32_t>(n, kStrChunk);
        n -= c;
        if (!Bytes(chunk, c)) {
            m_failure = {0, out};
            return false;
        }
        // Each chunk is cut at its first NUL, but later chunks are still read and appended: with a
        // chunk of "ab\0cd", only "ab" is kept from it.
        const void* zero = std::memchr(chunk, 0, size_t(c));
        out.append(reinterpret_cast<const char*>(chunk),
                   zero ? static_cast<const uint8_t*>(zero) - chunk : c);
    }
    return true;
}

// The length goes in intSize bytes, little-endian in the first four and zero beyond. An empty text
// writes only its length.
bool WriteAlbumString(QIODevice& out, const QByteArray& text, int intSize) {
    uint8_t len[8] = {};
    const uint32_t n = uint32_t(text.size());
    for (int i = 0; i < 4; ++i) len[i] = uint8_t(n >> (8 * i));
    const qint64 w = std::clamp(intSize, 1, 8);
    if (out.write(reinterpret_cast<const char*>(len), w) != w) return false;
    return text.isEmpty() || out.write(text) == text.size();
}

void ResetAlbumOpts(TAlbumOpts& o, char pageSize) {
    o = TAlbumOpts();
    o.SetPageType('L');
    o.SetCaptionFlags(kResetCaptionFlags);
    o.SetDefLayout('M');
    o.SetShowType(1);
    o.SetSequence(0);
    o.SetShowSecs(5);
    o.SetU8(26, 1);
    o.SetU8(27, 1);
    o.SetU8(29, 1);
    o.SetBkgColor(0);
    o.SetCaptionPoints(9);
    o.SetColorSecs(16);
    o.SetPageColor1(0x79ABD4);
    o.SetPageColor2(0x242424);
    o.SetLookColor(0, 0x484848);
    o.SetLookColor(1, 0xA9B3BB);
    o.SetLookColor(2, 0x402C15);
    ResetGalleryFields(o);
    o.SetCaptionWeight(400);
    o.SetBordersColor(0x554433);
    o.SetDoorChoice('o');
    o.SetDialogFrame(true);
    o.SetFrameChoice('y');
    o.SetBorderChoice('o');
    o.SetLookLetter('W');
    o.SetPageSize(pageSize);
    o.SetShowFrameChoice('y');
    o.SetShowFrameWidth(11);
}

void ResetAlbumAV(TTavAVCfgRec& av) {
    av = TTavAVCfgRec();
    av.SetPlayAudio(true);
    av.SetLoop(true);
    av.SetPlayVideos(true);
    av.SetIncludeSubDirs(true);
    av.SetAudioSource('P');
    av.SetAudioTiming('C');
    av.SetRandomSeq(true);
}

// ColorMs follows from ColorSecs: the reset 16 seconds give 16000.
void ResetAlbumHead(TAlbumHead& h, char pageSize) {
    h = TAlbumHead();
    ResetAlbumOpts(h.Opts, pageSize);
    ResetAlbumAV(h.AV);
    h.FontFace = "Arial";
    h.ColorMs = h.Opts.ColorSecs() * 1000;
}

// The version thresholds add up: a 330 block gets the gallery reset, the 16-second colour period,
// the door and frame choices and the show-frame fields. Old lowercase letters are mapped only when
// mapOldLookLetters is set, and below 440 any other letter becomes 'W'.
void UpgradeAlbumOpts(TAlbumOpts& o, int v, bool mapOldLookLetters) {
    if (mapOldLookLetters && v < 440) {
        const char l = o.LookLetter();
        o.SetLookLetter(l == 'c' ? 'C' : l == 's' ? 'S' : 'W');
    }
    if (!IsLookLetter(o.LookLetter())) {
        o.SetLookLetter('W');
        for (int i = 0; i < 3; ++i) o.SetLookColor(i, kFallbackLook[i]);
        o.SetButtonImage(false);
    }
    if (v < 340) {
        ResetGalleryFields(o);
        o.SetBordersColor(0x3F341D);
    }
    // Below 390, or when the value is outside 1..360 seconds, the colour period becomes 16.
    if (v < 390 || o.ColorSecs() < 1 || o.ColorSecs() > 360) o.SetColorSecs(16);
    if (v < 400) {
        o.SetDoorChoice('o');
        o.SetDialogFrame(true);
        o.SetFrameChoice('y');
        o.SetBorderChoice('o');
        o.SetButtonImage(false);
    }
    if (v < 420) {
        o.SetShowFrameChoice('y');
        o.SetShowFrameWidth(11);
    }
}

HeadRead ReadAlbumHead(AlbumReader& in, TAlbumHead& h) {
    uint8_t header[kAlbumHeaderSize];
    if (!in.Bytes(header, kAlbumHeaderSize)) return HeadRead::BadHeader;
    h.Version = VersionFromHeader(header);
    if (h.Version == 0) return HeadRead::BadHeader;
    const int v = h.Version;

    // The lambdas below store the kind of failure in fail, so each early return reports a string,
    // integer or byte failure.
    HeadRead fail = HeadRead::Complete;
    auto str = [&](QByteArray& s) {
        if (in.Str(s)) return true;
        fail = HeadRead::StringFailed;
        return false;
    };
    auto integer = [&](int32_t& x) {
        if (in.Int(x)) return true;
        fail = HeadRead::ShortRead;
        return false;
    };
    auto bytes = [&](size_t off, int n) {
        if (in.Bytes(h.Opts.data() + off, n)) return true;
        fail = HeadRead::ShortRead;
        return false;
    };
    auto optInt = [&](size_t off) {
        int32_t x = 0;
        if (!integer(x)) return false;
        h.Opts.SetI32(off, x);
        return true;
    };

    if (!str(h.Title)) return fail;
    if (!str(h.Author)) return fail;
    // Before 320, parts of the option block are scattered through the header and are read straight
    // into their offsets.
    if (v < 320 && !bytes(0, 1)) return fail;
    if (!str(h.PeriodFrom)) return fail;
    if (!str(h.PeriodTo)) return fail;
    if (v > 340 && !str(h.AlbumNote)) return fail;
    if (v < 320 && !bytes(9, 3)) return fail;

    int32_t names = 0;
    if (!integer(names)) return fail;
    // Bounded by the stream: every name takes at least the bytes of its length.
    for (int32_t i = 0; i < names; ++i) {
        QByteArray name;
        const bool ok = str(name);
        if (ok) h.PicNames.push_back(std::move(name));
        h.PicCount = int(h.PicNames.size());
        if (!ok) return fail;
    }

    if (v < 320 && !bytes(TAlbumOpts::kPageType, 1)) return fail;
    if (v >= 300 && (!str(h.AlbumAudio) || !str(h.AlbumVideo))) return fail;
    if (!str(h.PicDir)) return fail;
    if (v >= 300 && (!str(h.AudioDir) || !str(h.VideoDir))) return fail;

    if (v < 320) {
        if (!optInt(TAlbumOpts::kCaptionFlags)) return fail;
        uint8_t layout = 0;
        bool ok = in.Byte(layout);
        // From 3.10 on a layout byte "n" is a prefix and the layout follows it.
        if (ok && v >= 310 && layout == 'n') ok = in.Byte(layout);
        // Byte is not wrapped by a lambda, so a failure here is reported as ShortRead directly.
        if (!ok) return HeadRead::ShortRead;
        h.Opts.SetU8(TAlbumOpts::kDefLayout, layout);
        if (!optInt(TAlbumOpts::kShowType) || !optInt(TAlbumOpts::kSequence) ||
            !optInt(TAlbumOpts::kShowSecs) || !bytes(TAlbumOpts::kAnimPhotos, 6))
            return fail;
    } else {
        // From 320 on, the whole option block comes as one raw block, followed by the font face.
        if (!in.Bytes(h.Opts.data(), TAlbumOpts::kSize)) return HeadRead::ShortRead;
        if (!str(h.FontFace)) return fail;
    }
    // The upgrade runs before the AV block and the patterns are read, and it holds for every
    // version path.
    UpgradeAlbumOpts(h.Opts, v, true);

    if (v >= 300) {
        if (!in.Bytes(h.AV.data(), TTavAVCfgRec::kSize)) return HeadRead::ShortRead;
        if (!str(h.PlayDir)) return fail;
    }
    if (v < 320 && !optInt(TAlbumOpts::kBkgColor)) return fail;
    if (!str(h.BkgPattern)) return fail;
    if (v >= 340)
        for (QByteArray& p : h.SurfPatterns)
            if (!str(p)) return fail;

    // The positions just before and just after the three page-section integers are both recorded.
    h.PageSecPos = in.Pos();
    int32_t count = 0, first = 0, third = 0;
    const bool ok = integer(count) && integer(first) && integer(third);
    h.PageCount = count;
    h.FirstPageOff = first;
    h.PageSecInt = third;
    if (!ok) return fail;
    h.PageOffs.clear();
    // The first page offset is kept only when both the page count and the offset are nonzero.
    if (h.PageCount != 0 && h.FirstPageOff != 0) h.PageOffs.push_back(h.FirstPageOff);
    h.CurPageNo = 0;
    h.AfterPageSecPos = in.Pos();
    h.ColorMs = h.Opts.ColorSecs() * 1000;
    return HeadRead::Complete;
}

// Unlike the album head, a zero version is not rejected here. Options are upgraded without mapping
// the old look letters.
CompanionRead ReadCompanionData(AlbumReader& in, TCompanionData& c) {
    uint8_t header[kAlbumHeaderSize];
    if (!in.Bytes(header, kAlbumHeaderSize)) return CompanionRead::ShortHeader;
    c.Version = VersionFromHeader(header);

    if (!in.Str(c.PicDir) || !in.Str(c.AudioDir) || !in.Str(c.VideoDir)) return CompanionRead::StringFailed;
    if (!in.Bytes(c.Opts.data(), TAlbumOpts::kSize)) return CompanionRead::ShortRead;
    UpgradeAlbumOpts(c.Opts, c.Version, false);

    if (!in.Str(c.FontFace)) return CompanionRead::StringFailed;
    if (!in.Bytes(c.AV.data(), TTavAVCfgRec::kSize)) return CompanionRead::ShortRead;
    if (!in.Str(c.PlayDir) || !in.Str(c.BkgPattern)) return CompanionRead::StringFailed;
    // Surface patterns exist only from 340 on; HasSurfPatterns tells whether they were read.
    if (c.Version >= 340) {
        for (QByteArray& p : c.SurfPatterns)
            if (!in.Str(p)) return CompanionRead::StringFailed;
        c.HasSurfPatterns = true;
    }
    return CompanionRead::Complete;
}

// Writes the same sequence ReadCompanionData reads: header, three directories, options, font, AV
// block, play directory, pattern, then the surface patterns. verTag must supply kAlbumHeaderSize
// bytes.
QByteArray CompanionBytes(const char* verTag, const TCompanionFields& c, int intSize) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    out.write(verTag, kAlbumHeaderSize);
    for (const QByteArray* s : {&c.PicDir, &c.AudioDir, &c.VideoDir}) WriteAlbumString(out, *s, intSize);
    out.write(reinterpret_cast<const char*>(c.Opts.data()), TAlbumOpts::kSize);
    WriteAlbumString(out, c.FontFace, intSize);
    out.write(reinterpret_cast<const char*>(c.AV.data()), TTavAVCfgRec::kSize);
    WriteAlbumString(out, c.PlayDir, intSize);
    WriteAlbumString(out, c.BkgPattern, intSize);
    for (const QByteArray& p : c.SurfPatterns) WriteAlbumString(out, p, intSize);
    return bytes;
}
