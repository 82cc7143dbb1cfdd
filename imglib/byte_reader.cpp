/*
 * Implements ByteReader. A file source reads through a stdio stream opened on a regular file's
 * descriptor, and a memory source through a span; both share the position, short flag, read limit
 * and stop checks. Reads go through ReadParts, which splits them into kReadPart pieces and counts
 * the bytes asked for. Read zero-fills what did not arrive, and the fixed-width integers are built
 * on Read.
 */
#include "imglib/byte_reader.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/regular_file.h"

namespace OrbImgUt {

bool ByteReader::OpenFile(const QString& path, std::string& why) {
    // All source state is reset before the open, so a failed open leaves an empty source; the
    // limit, stop flag and watchers are kept.
    m_file.reset();
    m_mem = {};
    m_size = m_pos = m_filePos = m_asked = 0;
    m_short = m_pastLimit = false;
    // Only a regular file: a FIFO or device named like an image cannot stall the caller.
    platform::RegularFile file(path, O_RDONLY);
    struct stat st {};
    if (!file.IsOpen() || fstat(file.Fd(), &st) != 0) {
        why = file.Other().isEmpty() ? "cannot open file" : "not a regular file";
        return false;
    }
    std::FILE* f = fdopen(file.Fd(), "rb");
    if (!f) {
        why = "cannot open file";
        return false;
    }
    // After fdopen the stream owns the descriptor, and FileCloser's fclose closes it.
    file.Release();
    m_file.reset(f);
    m_size = uint64_t(st.st_size);
    return true;
}

bool ByteReader::Seek(uint64_t pos) {
    // Seeking to exactly m_size succeeds and leaves the reader at its end.
    if (pos > m_size || Ended()) {
        m_pos = m_size;
        m_short = true;
        return false;
    }
    m_pos = pos;
    return true;
}

// A skip past the end becomes Seek(m_size + 1) so that it fails and sets Short(): with size 10 at
// position 8, Skip(5) leaves the position at 10 and returns false.
bool ByteReader::Skip(uint64_t n) { return Seek(n > Left() ? m_size + 1 : m_pos + n); }

size_t ByteReader::Fetch(uint8_t* out, size_t want) {
    size_t got = 0;
    if (want == 0) return 0;
    if (m_file) {
        // The file is sought only when its own position differs. A failed seek marks m_filePos as
        // unknown so that the next Fetch seeks again, and it returns 0 bytes.
        if (m_filePos != m_pos && fseeko(m_file.get(), off_t(m_pos), SEEK_SET) != 0) {
            m_filePos = ~uint64_t{0};
        } else {
            got = std::fread(out, 1, want, m_file.get());
            m_filePos = m_pos + got;
        }
    } else {
        // The memory copy relies on ReadParts having capped want at Left().
        std::memcpy(out, m_mem.data() + m_pos, want);
        got = want;
    }
    m_pos += got;
    return got;
}

size_t ByteReader::ReadParts(uint8_t* out, size_t n, bool whole) {
    size_t done = 0, got = 0;
    while (done < n) {
        // Ended at its stop, a read asks for none of the parts it has not tried.
        if (done > 0 && Stopped()) return got;
        const size_t part = std::min(n - done, kReadPart);
        size_t want = size_t(std::min<uint64_t>(part, Left()));
        if (want > Allowed()) {
            want = size_t(Allowed());
            // The limit ends the reader for a whole read, and for a partial read only when its
            // first part gets nothing.
            if (whole || (want == 0 && done == 0)) m_pastLimit = true;
        }
        const size_t arrived = Fetch(out + done, want);
        if (!whole && arrived < want) m_short = true;
        got += arrived;
        // A whole read counts its full part as asked, whether the bytes arrived or not.
        m_asked += whole ? part : want;
        done += part;
        if (arrived < part) break;
        if (done < n && m_watch) m_watch(m_asked);
    }
    // The unread rest of a whole read that came short is also counted as asked, unless a stop
    // ended it.
    if (whole && !Stopped()) m_asked += n - done;
    return got;
}

size_t ByteReader::Read(void* dst, size_t n) {
    auto* out = static_cast<uint8_t*>(dst);
    const size_t got = ReadParts(out, n, true);
    if (got < n) {
        std::memset(out + got, 0, n - got);
        m_short = true;
    }
    if (m_watch) m_watch(m_asked);
    return got;
}

size_t ByteReader::ReadUpTo(void* dst, size_t n) {
    const size_t got = ReadParts(static_cast<uint8_t*>(dst), n, false);
    if (m_watch) m_watch(m_asked);
    return got;
}

uint8_t ByteReader::U8() {
    // This fast path covers memory sources with no watcher and skips ReadParts; any other case
    // goes through Read.
    if (!m_file && !m_watch && m_pos < m_size && m_asked < m_limit && !Stopped()) {
        ++m_asked;
        return m_mem[m_pos++];
    }
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}

uint16_t ByteReader::U16LE() {
    uint8_t b[2];
    Read(b, 2);
    return uint16_t(b[0] | b[1] << 8);
}

uint16_t ByteReader::U16BE() {
    uint8_t b[2];
    Read(b, 2);
    return uint16_t(b[0] << 8 | b[1]);
}

uint32_t ByteReader::U32LE() {
    uint8_t b[4];
    Read(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t ByteReader::U32BE() {
    uint8_t b[4];
    Read(b, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

}  // namespace OrbImgUt
