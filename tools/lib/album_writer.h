#pragma once
// Writes album (.tvb) and companion (.tvv) files of any version from a plain description. It is
// written from the file layout alone, apart from the reader, so tests can hold one against the
// other; it also builds the demo album.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace albumfile {

constexpr int kCurrentVersion = 440;

using OptsBytes = std::array<uint8_t, 120>;
using AVBytes = std::array<uint8_t, 16>;

// The option block and audio/video block an album editor writes by default.
OptsBytes DefaultOpts();
AVBytes DefaultAV();

// Little-endian field setters for the blocks above.
void Put16(uint8_t* at, int v);
void Put32(uint8_t* at, int64_t v);

struct SlotDesc {
    int slot = 0;                      // 0..8
    QByteArray photo;                  // empty: no photo (stored as ".")
    std::array<QByteArray, 5> attrs;   // attribute 1 (the photo's title) to 5
    std::vector<QByteArray> lines;     // caption lines
    QByteArray audio, video;
    char rotation = ' ';               // ' ', 'r', 'l', 'u'
    QByteArray attr8;                  // albums above version 350
};

struct PageDesc {
    char layout = 'M';  // 'M', 'G', 'R'
    std::vector<SlotDesc> filledSlots;
    std::optional<int32_t> nextOffset;  // replaces the chained next-page offset
};

struct AlbumDesc {
    int version = kCurrentVersion;
    QByteArray header;  // when not empty: the header bytes instead of the version's (cut or padded to 14)
    QByteArray title, author, periodFrom, periodTo, note;
    std::vector<QByteArray> photos;
    QByteArray albumAudio, albumVideo;
    QByteArray picDir, audioDir, videoDir;
    OptsBytes opts = DefaultOpts();
    bool layoutPrefixN = false;  // versions 310 to 319: write "n" before the layout byte
    QByteArray fontFace = "Arial";
    AVBytes av = DefaultAV();
    QByteArray playDir, bkgPattern;
    std::array<QByteArray, 3> surfPatterns;
    std::optional<int32_t> pageCount;        // default: the number of pages
    std::optional<int32_t> firstPageOffset;  // default: where page 1 is written
    int32_t pageSecInt = 0;
    std::vector<PageDesc> pages;
};

struct CompanionDesc {
    int version = kCurrentVersion;
    QByteArray picDir, audioDir, videoDir;
    OptsBytes opts = DefaultOpts();
    QByteArray fontFace = "Arial";
    AVBytes av = DefaultAV();
    QByteArray playDir, bkgPattern;
    std::array<QByteArray, 3> surfPatterns;  // written from version 340 on
};

// Where each item of a written file lies, so tests can cut a file inside a chosen item.
enum class FieldKind { Header, Str, Int, Bytes };
struct Field {
    qint64 begin = 0, end = 0;
    FieldKind kind = FieldKind::Bytes;
    QByteArray name;
};

struct WrittenFile {
    QByteArray bytes;
    std::vector<Field> fields;
    qint64 headEnd = 0;                 // albums: the end of the page section
    std::vector<int32_t> pageOffsets;   // albums: where each page was written
};

// The 14 header bytes of a version: "TavroVer" + "dd.dd" + a zero byte.
QByteArray HeaderFor(int version);

// False with a reason for a description that cannot be written (a slot outside 0..8, a slot
// given twice, a version without a header).
bool BuildAlbum(const AlbumDesc& desc, WrittenFile& out, QString& why);
bool BuildCompanion(const CompanionDesc& desc, WrittenFile& out, QString& why);

// Builds and writes the file; false with a reason.
bool WriteFile(const QString& path, const QByteArray& bytes, QString& why);

}  // namespace albumfile
