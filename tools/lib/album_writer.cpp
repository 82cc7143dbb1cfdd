/*
 * Serializes an AlbumDesc or CompanionDesc into bytes, and records where each item landed. Out
 * appends every item through Raw, which adds a Field with its byte range, kind and name, so the
 * bytes and their map are built together. BuildAlbum writes the head items, some of which exist
 * only above or below version thresholds (300, 310, 320, 330, 340, 350), and then the pages. It
 * leaves zeros for the page count, the first-page offset and each page's next offset, and patches
 * them once every page position is known. Integers are 4 bytes little-endian, and strings are a
 * 4-byte byte count followed by the bytes. WriteFile stores finished bytes through QSaveFile,
 * which replaces the target only on commit.
 */
#include "tools/lib/album_writer.h"

#include <QSaveFile>
#include <algorithm>

namespace albumfile {
namespace {

// Appends items and notes where each one lies.
class Out {
public:
    // Holds a reference, so the WrittenFile must outlive this Out.
    explicit Out(WrittenFile& file) : m_file(file) {}

    qint64 Pos() const { return m_file.bytes.size(); }

    // Every writer below ends here, so each item gets exactly one Field whose end is the size
    // after appending.
    void Raw(const QByteArray& bytes, FieldKind kind, const QByteArray& name) {
        const qint64 begin = Pos();
        m_file.bytes.append(bytes);
        m_file.fields.push_back({begin, Pos(), kind, name});
    }
    void Int(int64_t v, const QByteArray& name) { Raw(IntBytes(v), FieldKind::Int, name); }
    void Byte(uint8_t v, const QByteArray& name) { Raw(QByteArray(1, char(v)), FieldKind::Bytes, name); }
    void Block(const uint8_t* p, int n, const QByteArray& name) {
        Raw(QByteArray(reinterpret_cast<const char*>(p), n), FieldKind::Bytes, name);
    }
    // The length counts bytes, not characters: "abc" becomes 03 00 00 00 'a' 'b' 'c', and its
    // Field spans 7 bytes.
    void Str(const QByteArray& s, const QByteArray& name) { Raw(IntBytes(s.size()) + s, FieldKind::Str, name); }

    // Overwrites a 32-bit value written earlier (the next-page offsets).
    void Patch(qint64 at, int64_t v) { m_file.bytes.replace(at, 4, IntBytes(v)); }

    // Keeps the low 32 bits, least significant byte first: 0x12345678 gives 78 56 34 12, and -1
    // gives FF FF FF FF. Larger values are cut to 32 bits.
    static QByteArray IntBytes(int64_t v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i) b[i] = char(uint8_t(uint64_t(v) >> (8 * i)));
        return b;
    }

private:
    WrittenFile& m_file;
};

// A given header lifts the range check, because only HeaderFor needs the version to fit four
// digits.
bool CheckVersion(int version, const QByteArray& header, QString& why) {
    if (header.isEmpty() && (version < 1 || version > 9999)) {
        why = QStringLiteral("version %1 has no header; give the header bytes").arg(version);
        return false;
    }
    return true;
}

// Cuts or pads the given header with zero bytes to 14 bytes: a 13-byte header gets one zero.
QByteArray HeaderBytes(int version, const QByteArray& header) {
    if (header.isEmpty()) return HeaderFor(version);
    QByteArray h = header.left(14);
    h.append(QByteArray(14 - h.size(), '\0'));
    return h;
}

// Sets one bit per slot: slots 0 and 4 give 1 + 16 = 17. CheckPages has already kept slots in
// 0..8, so the shift stays below bit 9.
int PageMask(const PageDesc& page) {
    int mask = 0;
    for (const SlotDesc& s : page.filledSlots) mask |= 1 << s.slot;
    return mask;
}

void WriteSlot(Out& out, const SlotDesc& s, int v) {
    const QByteArray at = "slot" + QByteArray::number(s.slot) + ".";
    if (v > 320) {
        uint8_t rec[20] = {};
        Put32(rec, int64_t(s.lines.size()));
        rec[4] = uint8_t(s.rotation);
        rec[5] = !s.photo.isEmpty();
        rec[6] = !s.audio.isEmpty();
        rec[7] = !s.video.isEmpty();
        rec[8] = rec[5] || rec[6] || rec[7];
        out.Block(rec, 20, at + "record");
    }
    // An empty photo is written as "." rather than as an empty string.
    out.Str(s.photo.isEmpty() ? QByteArray(".") : s.photo, at + "photo");
    for (int i = 0; i < 5; ++i) out.Str(s.attrs[i], at + "attr" + QByteArray::number(i + 1));
    // Versions 321..329 carry the line count twice, in the record and here; from 330 on it is only
    // in the record.
    if (v < 330) out.Int(int64_t(s.lines.size()), at + "lineCount");
    for (const QByteArray& line : s.lines) out.Str(line, at + "line");
    if (v >= 300) {
        out.Str(s.audio, at + "audio");
        out.Str(s.video, at + "video");
    }
    // Rotation is a separate byte only for 300..329; versions 321..329 also carry it in the
    // record.
    if (v >= 300 && v < 330) out.Byte(uint8_t(s.rotation), at + "rotation");
    if (v > 350) out.Str(s.attr8, at + "attr8");
}

// Writes one page; returns where its next-page offset lies.
qint64 WritePage(Out& out, const PageDesc& page, int v) {
    // In both layouts the page begins with its 4-byte next offset. In the 20-byte header it is
    // bytes 0..3, left zero, and the old layout writes it first, so the caller patches it here.
    const qint64 nextAt = out.Pos();
    const int mask = PageMask(page);
    if (v > 320) {
        uint8_t hdr[20] = {};
        Put32(hdr + 4, mask);
        hdr[8] = uint8_t(page.layout);
        hdr[9] = ' ';
        Put32(hdr + 12, int64_t(page.filledSlots.size()));
        out.Block(hdr, 20, "page.header");
    } else {
        out.Int(0, "page.next");
        // Older versions fold the layout into the mask: 'R' adds 1024 and 'G' adds 512. Any other
        // letter adds nothing, so an 'R' page with slots 0 and 1 writes 3 + 1024 = 1027.
        const int layoutBits = page.layout == 'R' ? 1024 : page.layout == 'G' ? 512 : 0;
        out.Int(mask + layoutBits, "page.mask");
    }
    // Slots are written in ascending slot order, whatever order the description gives. The mask
    // and the count do not depend on that order.
    std::vector<SlotDesc> filledSlots = page.filledSlots;
    std::sort(filledSlots.begin(), filledSlots.end(), [](const SlotDesc& a, const SlotDesc& b) { return a.slot < b.slot; });
    for (const SlotDesc& s : filledSlots) WriteSlot(out, s, v);
    return nextAt;
}

bool CheckPages(const std::vector<PageDesc>& pages, QString& why) {
    for (size_t p = 0; p < pages.size(); ++p) {
        int seen = 0;
        for (const SlotDesc& s : pages[p].filledSlots) {
            // Page numbers in messages are 1-based.
            if (s.slot < 0 || s.slot > 8) {
                why = QStringLiteral("page %1: slot %2 is outside 0..8").arg(p + 1).arg(s.slot);
                return false;
            }
            // The bit already being set means this slot number appeared earlier on the same page.
            if (seen & (1 << s.slot)) {
                why = QStringLiteral("page %1: slot %2 is given twice").arg(p + 1).arg(s.slot);
                return false;
            }
            seen |= 1 << s.slot;
        }
    }
    return true;
}

}  // namespace

void Put16(uint8_t* at, int v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* at, int64_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(uint64_t(v) >> (8 * i));
}

// Value-initialisation leaves every byte not set here at zero.
OptsBytes DefaultOpts() {
    OptsBytes o{};
    o[1] = 'L';
    Put32(&o[4], 27);  // caption flags "110110000"
    o[8] = 'M';
    Put32(&o[12], 1);  // individual photos
    Put32(&o[20], 5);  // seconds
    o[26] = o[27] = o[29] = 1;
    Put16(&o[36], 9);   // caption points
    Put16(&o[38], 16);  // colour seconds
    Put32(&o[40], 0x79ABD4);
    Put32(&o[44], 0x242424);
    Put32(&o[48], 0x484848);
    Put32(&o[52], 0xA9B3BB);
    Put32(&o[56], 0x402C15);
    Put32(&o[60], 0x373737);
    Put32(&o[64], 0x788AA7);
    Put32(&o[68], 0x212C42);
    Put16(&o[72], 11);   // frame width
    Put16(&o[74], 400);  // caption weight
    Put32(&o[80], 0x554433);
    o[84] = 'o';
    o[85] = 1;
    o[86] = 'y';
    o[87] = 'o';
    o[98] = 1;
    o[100] = 1;
    o[101] = 1;
    o[103] = 1;
    o[105] = 1;
    o[106] = 1;
    o[108] = 'W';
    o[109] = 'n';
    o[112] = 'y';
    o[113] = 11;
    return o;
}

AVBytes DefaultAV() {
    AVBytes a{};
    a[0] = 1;    // play audio
    a[1] = 1;    // loop
    a[3] = 1;    // play album videos
    a[4] = 1;    // sub-directories
    a[5] = 'P';  // play directory
    a[6] = 'C';  // continuously
    a[8] = 1;    // random
    return a;
}

// Each digit is taken modulo 10, so 440 gives "TavroVer04.40" plus a zero byte, 14 bytes in all.
QByteArray HeaderFor(int version) {
    QByteArray h = "TavroVer";
    h += char('0' + version / 1000 % 10);
    h += char('0' + version / 100 % 10);
    h += '.';
    h += char('0' + version / 10 % 10);
    h += char('0' + version % 10);
    h += '\0';
    return h;
}

bool BuildAlbum(const AlbumDesc& d, WrittenFile& file, QString& why) {
    // Both checks run before the file is reset, so a failed build leaves the caller's WrittenFile
    // unchanged.
    if (!CheckVersion(d.version, d.header, why) || !CheckPages(d.pages, why)) return false;
    file = WrittenFile();
    Out out(file);
    const int v = d.version;
    const uint8_t* o = d.opts.data();

    out.Raw(HeaderBytes(v, d.header), FieldKind::Header, "header");
    out.Str(d.title, "title");
    out.Str(d.author, "author");
    // Below 320 single option bytes are scattered among the head items; from 320 on the whole
    // block is written at once further down.
    if (v < 320) out.Byte(o[0], "opts[0]");
    out.Str(d.periodFrom, "periodFrom");
    out.Str(d.periodTo, "periodTo");
    if (v > 340) out.Str(d.note, "note");
    if (v < 320) out.Block(o + 9, 3, "opts[9..11]");
    out.Int(int64_t(d.photos.size()), "photoCount");
    for (const QByteArray& p : d.photos) out.Str(p, "photo");
    if (v < 320) out.Byte(o[1], "pageType");
    if (v >= 300) {
        out.Str(d.albumAudio, "albumAudio");
        out.Str(d.albumVideo, "albumVideo");
    }
    out.Str(d.picDir, "picDir");
    if (v >= 300) {
        out.Str(d.audioDir, "audioDir");
        out.Str(d.videoDir, "videoDir");
    }
    if (v < 320) {
        out.Block(o + 4, 4, "captionFlags");
        // The 'n' is written only for versions 310..319, and only when the description asks for
        // it.
        if (v >= 310 && d.layoutPrefixN) out.Byte('n', "layoutPrefix");
        out.Byte(o[8], "layout");
        out.Block(o + 12, 4, "showType");
        out.Block(o + 16, 4, "sequence");
        out.Block(o + 20, 4, "showSecs");
        out.Block(o + 24, 6, "opts[24..29]");
    } else {
        out.Block(o, 120, "opts");
        out.Str(d.fontFace, "fontFace");
    }
    if (v >= 300) {
        out.Block(d.av.data(), 16, "av");
        out.Str(d.playDir, "playDir");
    }
    if (v < 320) out.Block(o + 32, 4, "bkgColor");
    out.Str(d.bkgPattern, "bkgPattern");
    if (v >= 340)
        for (const QByteArray& p : d.surfPatterns) out.Str(p, "surfPattern");

    // The page count and first-page offset are written as zeros here and patched at the end, once
    // the page positions are known.
    const qint64 sectionAt = out.Pos();
    out.Int(0, "pageCount");
    out.Int(0, "firstPageOffset");
    out.Int(d.pageSecInt, "pageSecInt");
    // headEnd marks where the first page starts.
    file.headEnd = out.Pos();

    std::vector<qint64> nextAt;
    for (const PageDesc& page : d.pages) {
        file.pageOffsets.push_back(int32_t(out.Pos()));
        nextAt.push_back(WritePage(out, page, v));
    }
    for (size_t i = 0; i < d.pages.size(); ++i) {
        // Each page points at the next page's start, and the last one points at 0. With pages at
        // 200 and 310, page 1 gets 310 and page 2 gets 0; a page's nextOffset replaces this.
        const int64_t chained = i + 1 < d.pages.size() ? file.pageOffsets[i + 1] : 0;
        out.Patch(nextAt[i], d.pages[i].nextOffset.value_or(int32_t(chained)));
    }
    const int32_t first = d.pages.empty() ? 0 : file.pageOffsets[0];
    // The overrides replace the derived values even when they disagree with the pages actually
    // written.
    out.Patch(sectionAt, d.pageCount.value_or(int32_t(d.pages.size())));
    out.Patch(sectionAt + 4, d.firstPageOffset.value_or(first));
    return true;
}

bool BuildCompanion(const CompanionDesc& d, WrittenFile& file, QString& why) {
    // Companions always take HeaderFor's header, so their version must lie in 1..9999.
    if (!CheckVersion(d.version, {}, why)) return false;
    file = WrittenFile();
    Out out(file);
    out.Raw(HeaderFor(d.version), FieldKind::Header, "header");
    out.Str(d.picDir, "picDir");
    out.Str(d.audioDir, "audioDir");
    out.Str(d.videoDir, "videoDir");
    out.Block(d.opts.data(), 120, "opts");
    out.Str(d.fontFace, "fontFace");
    out.Block(d.av.data(), 16, "av");
    out.Str(d.playDir, "playDir");
    out.Str(d.bkgPattern, "bkgPattern");
    if (d.version >= 340)
        for (const QByteArray& p : d.surfPatterns) out.Str(p, "surfPattern");
    // For a companion headEnd is the end of the file; no pages follow.
    file.headEnd = out.Pos();
    return true;
}

bool WriteFile(const QString& path, const QByteArray& bytes, QString& why) {
    QSaveFile f(path);
    // A failed open, a short write or a failed commit all report the QSaveFile's error string;
    // without a commit the target is left as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        why = f.errorString();
        return false;
    }
    return true;
}

}  // namespace albumfile
