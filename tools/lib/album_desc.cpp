/*
 * Reads a JSON description of an album into an AlbumDesc, and reports the first fault it finds as
 * a dotted key path with the reason, such as "pages[0].slots[2].slot: outside 0..8". Text fields
 * are converted into the album's character set. Paths are kept as UTF-8. The option and
 * audio/video blocks are fixed byte arrays: a field table maps each named field to an offset and a
 * kind. The Parser builds small reader functions that write into the target fields, and Object
 * walks a JSON object's keys against them. ParseAlbumDesc reads the options twice: first only to
 * learn the character set, then as part of the full read.
 */
#include "tools/lib/album_desc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <optional>

#include "core/album_text.h"

namespace albumfile {
namespace {

// How a named field is stored: one byte for Letter and Byte, two bytes for Int16, four for Int32
// and Colour.
enum class Kind { Letter, Byte, Int16, Int32, Colour };

// Where the option block keeps the look letter and the character set of the album's texts.
constexpr int kLookOffset = 108;
constexpr int kCharsetOffset = 110;

// One named field of a byte block: its JSON name, its byte offset in the block, and how its value
// is read and written there.
struct FieldRow {
    const char* name;
    int offset;
    Kind kind;
};

// Offsets into the option block. Bytes no row names, such as 0 and 88 to 95, can be set only
// through the block's hex digits.
constexpr FieldRow kOptionFields[] = {
    {"pageType", 1, Kind::Letter},          {"captionFlags", 4, Kind::Int32},
    {"layout", 8, Kind::Letter},            {"showType", 12, Kind::Int32},
    {"sequence", 16, Kind::Int32},          {"showSecs", 20, Kind::Int32},
    {"animPhotos", 24, Kind::Byte},         {"animBkg", 25, Kind::Byte},
    {"showTitles", 28, Kind::Byte},         {"bkgColor", 32, Kind::Colour},
    {"captionPoints", 36, Kind::Int16},     {"colorSecs", 38, Kind::Int16},
    {"captionColor", 40, Kind::Colour},     {"captionBkgColor", 44, Kind::Colour},
    {"lookColor1", 48, Kind::Colour},       {"lookColor2", 52, Kind::Colour},
    {"lookColor3", 56, Kind::Colour},       {"ceilingColor", 60, Kind::Colour},
    {"wallsColor", 64, Kind::Colour},       {"floorColor", 68, Kind::Colour},
    {"frameWidth", 72, Kind::Int16},        {"captionWeight", 74, Kind::Int16},
    {"frameColor", 76, Kind::Colour},       {"bordersColor", 80, Kind::Colour},
    {"doorChoice", 84, Kind::Letter},       {"dialogFrame", 85, Kind::Byte},
    {"frameChoice", 86, Kind::Letter},      {"borderChoice", 87, Kind::Letter},
    {"captionTransparent", 96, Kind::Byte}, {"buttonImage", 97, Kind::Byte},
    {"ceilingPattern", 98, Kind::Byte},     {"wallsPattern", 99, Kind::Byte},
    {"floorPattern", 100, Kind::Byte},      {"ceilingUseAlbum", 101, Kind::Byte},
    {"wallsUseAlbum", 102, Kind::Byte},     {"floorUseAlbum", 103, Kind::Byte},
    {"alternate", 104, Kind::Byte},         {"showFrames", 105, Kind::Byte},
    {"showBorders", 106, Kind::Byte},       {"captionItalic", 107, Kind::Byte},
    {"look", kLookOffset, Kind::Letter},    {"pageSize", 109, Kind::Letter},
    {"captionCharset", kCharsetOffset, Kind::Byte}, {"showFrameChoice", 112, Kind::Letter},
    {"showFrameWidth", 113, Kind::Byte},
};

// Each audio/video field is one byte, at offsets 0 to 8.
constexpr FieldRow kAVFields[] = {
    {"playAudio", 0, Kind::Byte},  {"loop", 1, Kind::Byte},   {"showPlayer", 2, Kind::Byte},
    {"playVideos", 3, Kind::Byte}, {"subDirs", 4, Kind::Byte}, {"source", 5, Kind::Letter},
    {"timing", 6, Kind::Letter},   {"showVideoControls", 7, Kind::Byte}, {"random", 8, Kind::Byte},
};

// A character set's name as people write it.
QString CharsetName(QString codec) {
    // For example "windows-1252" becomes "Windows-1252"; other names pass unchanged.
    if (codec.startsWith("windows-")) codec[0] = 'W';
    return codec;
}

// Each reader returns false on the first fault, after Fail has written the key and reason into the
// caller's string. The readers stop there, so the target may be left partly filled.
class Parser {
public:
    // charset: the character set the texts are stored in (the options' caption charset).
    Parser(QString& why, uint8_t charset) : m_why(why), m_charset(charset) {}

    bool Fail(const QString& key, const QString& what) {
        m_why = key + ": " + what;
        return false;
    }

    // The string is converted to the album's character set by AlbumTextBytes, and it fails when a
    // character has no place in that set.
    bool Text(const QJsonValue& v, const QString& key, QByteArray& out) {
        if (!v.isString()) return Fail(key, "expected a string");
        bool representable = false;
        QString codec;
        out = AlbumTextBytes(v.toString(), m_charset, representable, &codec);
        if (!representable) return Fail(key, "not representable in " + CharsetName(codec));
        return true;
    }
    // Paths are stored as UTF-8 whatever the album's character set.
    bool Path(const QJsonValue& v, const QString& key, QByteArray& out) {
        if (!v.isString()) return Fail(key, "expected a string");
        out = v.toString().toUtf8();
        return true;
    }
    // Accepts true and false as 1 and 0. Any other non-number fails as not a whole number. A
    // fraction fails too: for 2.5, int64_t gives 2, and 2.0 != 2.5. The range check comes after.
    bool Int(const QJsonValue& v, const QString& key, int64_t lo, int64_t hi, int64_t& out) {
        if (v.isBool()) {
            out = v.toBool();
        } else {
            const double d = v.toDouble(-1e300);
            if (!v.isDouble() || d != double(int64_t(d))) return Fail(key, "expected a whole number");
            out = int64_t(d);
        }
        if (out < lo || out > hi) return Fail(key, QStringLiteral("outside %1..%2").arg(lo).arg(hi));
        return true;
    }
    // One ASCII letter, a byte by its number, or a byte as albuminspect prints one that is not a
    // letter ("0x00").
    bool Letter(const QJsonValue& v, const QString& key, uint8_t& out) {
        if (v.isString()) {
            const QString s = v.toString();
            bool hex = false;
            // Only exactly four characters starting "0x" are read as hex, as in "0x41" giving 65.
            // A failed hex read then fails the one-letter test, since its size is 4.
            const uint byte = s.size() == 4 && s.startsWith("0x") ? s.mid(2).toUInt(&hex, 16) : 0;
            if (hex) {
                out = uint8_t(byte);
                return true;
            }
            if (s.size() != 1 || s[0].unicode() > 0x7F) return Fail(key, "expected one ASCII letter");
            out = uint8_t(s[0].unicode());
            return true;
        }
        int64_t n = 0;
        // A number is taken as the byte itself, from 0 to 255.
        if (!Int(v, key, 0, 255, n)) return false;
        out = uint8_t(n);
        return true;
    }
    bool Colour(const QJsonValue& v, const QString& key, int64_t& out) {
        if (v.isString()) {
            const QString s = v.toString();
            bool ok = false;
            // The string's red and blue bytes are swapped into stored order: "#FF8000" gives
            // 0xFF8000, which is stored as 0x0080FF.
            const uint rgb = s.mid(1).toUInt(&ok, 16);
            if (!s.startsWith('#') || s.size() != 7 || !ok) return Fail(key, "expected #RRGGBB");
            out = int64_t((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));  // COLORREF
            return true;
        }
        // A number is taken as already in stored byte order.
        return Int(v, key, 0, 0xFFFFFFFF, out);
    }

    // fromHex skips characters that are not hex digits, so a string like "zz" decodes to fewer
    // than N bytes and the size test rejects it. A value that is not a string reads as empty and
    // fails the same way.
    template <size_t N>
    bool Hex(const QJsonValue& v, const QString& key, std::array<uint8_t, N>& block) {
        const QString digits = v.toString();
        const QByteArray raw = QByteArray::fromHex(digits.toLatin1());
        if (!v.isString() || digits.size() != int(2 * N) || raw.size() != int(N))
            return Fail(key, QStringLiteral("expected %1 hex digits").arg(2 * N));
        std::copy(raw.begin(), raw.end(), block.begin());
        return true;
    }

    // The block as albuminspect prints it (its hex digits), or an object of named fields over
    // the defaults or over "hex".
    template <size_t N, size_t M>
    bool Block(const QJsonValue& v, const QString& key, const FieldRow (&rows)[M], std::array<uint8_t, N>& block) {
        if (v.isString()) return Hex(v, key, block);
        if (!v.isObject()) return Fail(key, "expected an object or hex digits");
        const QJsonObject o = v.toObject();
        // The hex digits are applied first, whatever their place in the object, so that the named
        // fields overwrite them.
        if (o.contains("hex") && !Hex(o["hex"], key + ".hex", block)) return false;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() == "hex") continue;
            const QString name = key + "." + it.key();
            const FieldRow* row = nullptr;
            for (const FieldRow& r : rows)
                if (it.key() == r.name) row = &r;
            if (!row) return Fail(name, "unknown field");
            uint8_t* at = block.data() + row->offset;
            int64_t n = 0;
            switch (row->kind) {
                case Kind::Letter:
                    if (!Letter(*it, name, at[0])) return false;
                    break;
                case Kind::Byte:
                    if (!Int(*it, name, 0, 255, n)) return false;
                    at[0] = uint8_t(n);
                    break;
                case Kind::Int16:
                    // The range admits both the signed and the unsigned reading of two bytes.
                    if (!Int(*it, name, -32768, 65535, n)) return false;
                    Put16(at, int(n));
                    break;
                case Kind::Int32:
                    // The range admits both the signed and the unsigned reading of four bytes.
                    if (!Int(*it, name, INT32_MIN, UINT32_MAX, n)) return false;
                    Put32(at, n);
                    break;
                case Kind::Colour:
                    if (!Colour(*it, name, n)) return false;
                    Put32(at, n);
                    break;
            }
        }
        return true;
    }

    using Reader = std::function<bool(const QJsonValue&, const QString&)>;

    // Walks an object's keys against a table of readers; unknown keys are errors.
    bool Object(const QJsonValue& v, const QString& key, const std::vector<std::pair<QString, Reader>>& readers) {
        if (!v.isObject()) return Fail(key, "expected an object");
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString name = key.isEmpty() ? it.key() : key + "." + it.key();
            bool known = false;
            for (const auto& [k, read] : readers) {
                if (k != it.key()) continue;
                known = true;
                if (!read(*it, name)) return false;
            }
            if (!known) return Fail(name, "unknown key");
        }
        return true;
    }

    // The list is cleared first. Each element starts value-initialised and is named key[i] in
    // errors.
    template <typename T>
    bool List(const QJsonValue& v, const QString& key, std::vector<T>& out,
              const std::function<bool(const QJsonValue&, const QString&, T&)>& item) {
        if (!v.isArray()) return Fail(key, "expected an array");
        out.clear();
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            T t{};
            if (!item(a[i], key + "[" + QString::number(i) + "]", t)) return false;
            out.push_back(std::move(t));
        }
        return true;
    }

    // The returned readers keep references to this parser and to the target, so they are used only
    // while both exist, inside the Object call they are built for.
    Reader TextTo(QByteArray& out) {
        return [this, &out](const QJsonValue& v, const QString& k) { return Text(v, k, out); };
    }
    Reader PathTo(QByteArray& out) {
        return [this, &out](const QJsonValue& v, const QString& k) { return Path(v, k, out); };
    }
    Reader IntTo(int32_t& out) {
        return [this, &out](const QJsonValue& v, const QString& k) {
            int64_t n = 0;
            if (!Int(v, k, INT32_MIN, INT32_MAX, n)) return false;
            out = int32_t(n);
            return true;
        };
    }
    // The optional stays empty unless the key is present and reads as a whole number.
    Reader OptionalIntTo(std::optional<int32_t>& out) {
        return [this, &out](const QJsonValue& v, const QString& k) {
            int32_t n = 0;
            if (!IntTo(n)(v, k)) return false;
            out = n;
            return true;
        };
    }
    // With paths set, each element is kept as UTF-8; otherwise it is converted to the album's
    // character set.
    Reader TextListTo(std::vector<QByteArray>& out, bool paths) {
        return [this, &out, paths](const QJsonValue& v, const QString& k) {
            return List<QByteArray>(v, k, out, [this, paths](const QJsonValue& e, const QString& ek, QByteArray& t) {
                return paths ? Path(e, ek, t) : Text(e, ek, t);
            });
        };
    }

    Reader BoolTo(bool& out) {
        return [this, &out](const QJsonValue& v, const QString& k) {
            if (!v.isBool()) return Fail(k, "expected true or false");
            out = v.toBool();
            return true;
        };
    }

    // The slot number is limited to 0..8. "title" fills attribute 1 (index 0), and "texts" fills
    // indices 1 to 4. "attr8" and "extra" write the same field, so whichever is read last wins.
    bool Slot(const QJsonValue& v, const QString& key, SlotDesc& s) {
        std::vector<QByteArray> texts;
        std::optional<bool> occupied;
        const bool ok = Object(v, key, {
            {"slot", [&](const QJsonValue& e, const QString& k) {
                 int64_t n = 0;
                 if (!Int(e, k, 0, 8, n)) return false;
                 s.slot = int(n);
                 return true;
             }},
            {"photo", PathTo(s.photo)},
            {"title", TextTo(s.attrs[0])},
            {"texts", TextListTo(texts, false)},
            {"lines", TextListTo(s.lines, false)},
            {"audio", PathTo(s.audio)},
            {"video", PathTo(s.video)},
            {"rotation", [&](const QJsonValue& e, const QString& k) {
                 uint8_t r = 0;
                 if (!Letter(e, k, r)) return false;
                 s.rotation = char(r);
                 return true;
             }},
            {"attr8", TextTo(s.attr8)},
            {"extra", TextTo(s.attr8)},  // albuminspect's name for it
            {"occupied", [&](const QJsonValue& e, const QString& k) {
                 bool b = false;
                 if (!BoolTo(b)(e, k)) return false;
                 occupied = b;
                 return true;
             }},
        });
        if (!ok) return false;
        // What albuminspect prints of a slot it read; the writer sets it from the slot's files.
        if (occupied && *occupied != (!s.photo.isEmpty() || !s.audio.isEmpty() || !s.video.isEmpty()))
            return Fail(key + ".occupied", "true exactly when the slot names a photo, audio or video");
        if (texts.size() > 4) return Fail(key + ".texts", "at most four texts (attributes 2 to 5)");
        for (size_t i = 0; i < texts.size(); ++i) s.attrs[i + 1] = texts[i];
        return true;
    }

    // number: the page's place in the list, from 1.
    bool Page(const QJsonValue& v, const QString& key, PageDesc& p, int number) {
        return Object(v, key, {
            {"page", [&](const QJsonValue& e, const QString& k) {
                 int64_t n = 0;
                 if (!Int(e, k, INT32_MIN, INT32_MAX, n)) return false;
                 // When the number matches, the comparison is true and Fail is never called;
                 // otherwise Fail records the fault and returns false.
                 return n == number || Fail(k, QStringLiteral("expected %1, the page's place in the list").arg(number));
             }},
            {"layout", [&](const QJsonValue& e, const QString& k) {
                 uint8_t l = 0;
                 if (!Letter(e, k, l)) return false;
                 p.layout = char(l);
                 return true;
             }},
            {"next", OptionalIntTo(p.nextOffset)},
            {"slots", [&](const QJsonValue& e, const QString& k) {
                 return List<SlotDesc>(e, k, p.filledSlots, [this](const QJsonValue& se, const QString& sk, SlotDesc& s) {
                     return Slot(se, sk, s);
                 });
             }},
        });
    }

    bool Options(const QJsonValue& v, OptsBytes& opts) { return Block(v, "options", kOptionFields, opts); }

    // The root's keys are reported without a prefix. "folders" writes the same three fields as
    // picDir, audioDir and videoDir, so the last one read wins.
    bool Album(const QJsonValue& root, AlbumDesc& d) {
        return Object(root, {}, {
            {"version", IntTo(d.version)},
            {"header", [&](const QJsonValue& e, const QString& k) {
                 if (!e.isString()) return Fail(k, "expected a string");
                 // toLatin1 turns characters outside Latin-1 into '?' instead of failing.
                 d.header = e.toString().toLatin1();
                 return true;
             }},
            {"title", TextTo(d.title)},
            {"author", TextTo(d.author)},
            {"periodFrom", TextTo(d.periodFrom)},
            {"periodTo", TextTo(d.periodTo)},
            {"note", TextTo(d.note)},
            {"photos", TextListTo(d.photos, false)},
            {"albumAudio", PathTo(d.albumAudio)},
            {"albumVideo", PathTo(d.albumVideo)},
            {"picDir", PathTo(d.picDir)},
            {"audioDir", PathTo(d.audioDir)},
            {"videoDir", PathTo(d.videoDir)},
            {"folders", [&](const QJsonValue& e, const QString& k) {  // as albuminspect prints them
                 return Object(e, k, {{"photo", PathTo(d.picDir)}, {"audio", PathTo(d.audioDir)},
                                      {"video", PathTo(d.videoDir)}});
             }},
            {"playDir", PathTo(d.playDir)},
            {"bkgPattern", PathTo(d.bkgPattern)},
            {"surfPatterns", [&](const QJsonValue& e, const QString& k) {
                 std::vector<QByteArray> three;
                 if (!TextListTo(three, true)(e, k)) return false;
                 // The three paths are copied in the order ceiling, walls, floor.
                 if (three.size() != 3) return Fail(k, "expected three paths: ceiling, walls, floor");
                 std::copy(three.begin(), three.end(), d.surfPatterns.begin());
                 return true;
             }},
            {"fontFace", TextTo(d.fontFace)},
            {"options", [&](const QJsonValue& e, const QString&) { return Options(e, d.opts); }},
            {"av", [&](const QJsonValue& e, const QString& k) { return Block(e, k, kAVFields, d.av); }},
            {"layoutPrefixN", BoolTo(d.layoutPrefixN)},
            {"pageCount", OptionalIntTo(d.pageCount)},
            {"firstPageOffset", OptionalIntTo(d.firstPageOffset)},
            {"pageSecInt", IntTo(d.pageSecInt)},
            {"pages", [&](const QJsonValue& e, const QString& k) {
                 int number = 0;
                 return List<PageDesc>(e, k, d.pages, [this, &number](const QJsonValue& pe, const QString& pk, PageDesc& p) {
                     return Page(pe, pk, p, ++number);
                 });
             }},
        });
    }

private:
    QString& m_why;
    uint8_t m_charset;
};

// The fields' JSON names, in table order.
template <size_t M>
QStringList Names(const FieldRow (&rows)[M]) {
    QStringList names;
    for (const FieldRow& r : rows) names << r.name;
    return names;
}

}  // namespace

bool ParseAlbumDesc(const QByteArray& json, AlbumDesc& out, QString& why) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (doc.isNull()) {
        why = "not JSON: " + error.errorString() + " at offset " + QString::number(error.offset);
        return false;
    }
    if (!doc.isObject()) {
        why = "the description must be a JSON object";
        return false;
    }
    // The description is reset first, so fields missing from the JSON keep AlbumDesc's defaults.
    out = AlbumDesc();
    // The texts are stored in the character set the options name: that is read first. A fault in
    // the options is reported by the whole read below.
    OptsBytes opts = DefaultOpts();
    QString ignored;
    const QJsonValue options = doc.object().value("options");
    // This first pass uses a throw-away message and a local copy of the block. With no options, or
    // options that fail to read, the charset is 0, and the second pass reports that fault.
    const uint8_t charset = options.isUndefined() || !Parser(ignored, 0).Options(options, opts) ? 0 : opts[kCharsetOffset];
    if (!Parser(why, charset).Album(doc.object(), out)) return false;
    // Below 4.40 the looks were lower-case letters, and the reader shows them upper-case: a look
    // is written as that version keeps it, so the album shows the look the description names.
    uint8_t& look = out.opts[kLookOffset];
    // For example, at version 400 a look of 'S' (0x53) is stored as 0x53 + 0x20 = 's'. 'W' and
    // versions outside 320..439 are left as they are.
    if (out.version >= 320 && out.version < 440 && (look == 'S' || look == 'C')) look = uint8_t(look + 'a' - 'A');
    return true;
}

// Lists the named option fields and audio/video fields in table order.
QStringList OptionFieldNames() { return Names(kOptionFields); }
QStringList AVFieldNames() { return Names(kAVFields); }

}  // namespace albumfile
