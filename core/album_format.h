#pragma once
// The album (.tvb) and companion (.tvv) file formats as plain functions over a byte stream, so
// that tests and fuzzing reach them without a core, a file system or a prompt.
//
// Both files start with a 14-byte header ("TavroVer04.40" and a zero byte); texts are "str":
// a 32-bit little-endian length, then that many bytes, no terminator.
#include <QByteArray>
#include <QIODevice>
#include <array>
#include <cstdint>
#include <vector>

#include "core/album_opts.h"
#include "core/option_records.h"

constexpr int kAlbumHeaderSize = 14;
constexpr int kStrChunk = 259;  // a str is read in pieces of at most this many bytes

// The decimal number formed by the digit characters among header bytes 8 to 12; 0 when none.
int VersionFromHeader(const uint8_t* header);

// What a failed str read leaves behind for its message.
struct StrFailure {
    int len = 0;      // the length still to come (0 once the length itself was read)
    QByteArray text;  // the bytes read so far
};

// Reads the files' items from a stream. A short read fills what never arrived with zeros and
// returns false; nothing is ever allocated from a length or count read from the stream.
class AlbumReader {
public:
    explicit AlbumReader(QIODevice& device, int intSize = 4) : m_dev(device), m_intSize(intSize) {}

    bool Bytes(uint8_t* dst, qint64 n);
    bool Byte(uint8_t& v) { return Bytes(&v, 1); }
    // An int of intSize bytes, little-endian (its low 32 bits).
    bool Int(int32_t& v);
    // A str: a length of 0 or less is empty; otherwise the bytes come in pieces of kStrChunk,
    // and a zero byte inside a piece ends that piece. On failure Failure() tells what was read.
    bool Str(QByteArray& out);
    const StrFailure& Failure() const { return m_failure; }
    qint64 Pos() const { return m_dev.pos(); }

private:
    QIODevice& m_dev;
    int m_intSize;
    StrFailure m_failure;
};

// Writes a str; true when every byte was written.
bool WriteAlbumString(QIODevice& out, const QByteArray& text, int intSize = 4);

// What the companion file carries over the album: folders, the two blocks, font and patterns.
struct TCompanionFields {
    QByteArray PicDir, AudioDir, VideoDir;
    TAlbumOpts Opts;
    QByteArray FontFace;
    TTavAVCfgRec AV;
    QByteArray PlayDir;
    QByteArray BkgPattern;
    std::array<QByteArray, 3> SurfPatterns;  // ceiling, walls, floor
};

// The album head: everything before the pages. TAlbum is one of these plus the open file.
struct TAlbumHead : TCompanionFields {
    int Version = 0;
    QByteArray Title, Author, PeriodFrom, PeriodTo;
    QByteArray AlbumNote;  // albums above version 340; not interpreted
    int PicCount = 0;
    std::vector<QByteArray> PicNames;
    QByteArray AlbumAudio, AlbumVideo;
    int PageCount = 0;
    int FirstPageOff = 0;
    int PageSecInt = 0;  // not interpreted
    qint64 PageSecPos = 0, AfterPageSecPos = 0;
    std::vector<int> PageOffs;  // entry i: file offset of page i + 1, as far as known
    int CurPageNo = 0;
    int ColorMs = 0;
};

// The option block, the audio/video block and the whole head of an empty album. pageSize is
// the page size letter ("l" or "n") that the work area calls for.
void ResetAlbumOpts(TAlbumOpts& opts, char pageSize);
void ResetAlbumAV(TTavAVCfgRec& av);
void ResetAlbumHead(TAlbumHead& head, char pageSize);

// The corrections an option block of the given version gets after it was read. The album also
// maps the old lower-case look letters ("c", "s"); the companion does not.
void UpgradeAlbumOpts(TAlbumOpts& opts, int version, bool mapOldLookLetters);

enum class HeadRead {
    Complete,
    BadHeader,     // fewer than 14 header bytes, or version 0
    StringFailed,  // a str was cut short: the reader's Failure() has the details
    ShortRead,     // an int, byte or block was cut short
};

// Reads the album head (header through the three page-section ints) into head, which should
// have been reset; on failure head keeps what was read before it.
HeadRead ReadAlbumHead(AlbumReader& in, TAlbumHead& head);

// What a companion file holds.
struct TCompanionData : TCompanionFields {
    int Version = 0;
    bool HasSurfPatterns = false;  // companions below version 340 carry none
};

enum class CompanionRead { Complete, ShortHeader, StringFailed, ShortRead };

// Reads a whole companion into data, with the option block's upgrades for its version applied.
CompanionRead ReadCompanionData(AlbumReader& in, TCompanionData& data);

// The bytes of a companion file: header verTag (14 bytes) and all eight items.
QByteArray CompanionBytes(const char* verTag, const TCompanionFields& fields, int intSize = 4);
