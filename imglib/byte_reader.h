#pragma once
// One reader for every image parser: over a file or over bytes in memory. Reads never step past the
// end: what is missing comes back as zeros and Short() remembers that the input ran out, so a
// truncated file decodes to zeros or trips a later check instead of reading out of bounds.
// A stopped reader, and one past its read limit, is a reader at its end: every loop that reads until
// the data runs out ends there, and none can wait for a byte that will not come.
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "imglib/worker_pool.h"

namespace OrbImgUt {

class ByteReader {
public:
    // An empty source.
    ByteReader() = default;
    // Reads the given bytes, which must outlive the reader.
    explicit ByteReader(std::span<const uint8_t> bytes) : m_mem(bytes), m_size(bytes.size()) {}

    // Opens a file for reading, replacing the current source. False with a reason when it cannot be
    // opened or is not a regular file.
    bool OpenFile(const QString& path, std::string& why);

    // The descriptor of the file being read; -1 for bytes in memory.
    int FileDescriptor() const { return m_file ? fileno(m_file.get()) : -1; }

    // The size of the source, stopped or not.
    uint64_t Size() const { return m_size; }
    uint64_t Tell() const { return m_pos; }
    // Once ended (stopped, or past the read limit) nothing is left, the reader is at its end and short.
    uint64_t Left() const { return m_pos < m_size && !Ended() ? m_size - m_pos : 0; }
    bool AtEnd() const { return m_pos >= m_size || Ended(); }
    // True once any read or seek asked for bytes past the end, and once ended.
    bool Short() const { return m_short || Ended(); }
    // Once *flag turns true the input ends where it is: a load whose result nobody wants any more
    // stops at its next read. Null: never. A load on a worker pool's job also stops with the job.
    void StopWhen(const std::atomic<bool>* flag) { m_stop = flag; }
    bool Stopped() const { return OrbImgUt::Stopped(m_stop); }
    // True when a stop can reach this reader: it has a flag or runs on a pool's job.
    bool Stoppable() const { return m_stop || InPoolJob(); }

    // Reads may ask for at most this many bytes in all (seeks cost nothing): a read that would pass
    // the limit gets only what lies within it and ends the reader, as its end would. For reads that
    // want a header and no more, so that a file whose header never ends cannot hold its caller.
    void LimitReads(uint64_t bytes) { m_limit = bytes; }
    // True once a read asked for bytes past the limit that the source holds.
    bool PastLimit() const { return m_pastLimit; }
    // Bytes asked for so far by every read, whether they arrived or not (but for the parts of a long
    // read that its stop kept it from trying): what a loader costs in input, and how far into a load it is.
    uint64_t Asked() const { return m_asked; }
    // Calls watch(Asked()) after every read, and between the parts of a long one (kReadPart), on the
    // reading thread; empty: none. For tests and benchmarks that act at a given point of a load, such
    // as setting its stop flag once a share of the file has been asked for.
    void WatchReads(std::function<void(uint64_t asked)> watch) { m_watch = std::move(watch); }
    // Calls watch(pid) on the reading thread once a load of this input has started the child
    // process that decodes for it (child_load.h), before it waits for the child; empty: none. For
    // tests and benchmarks that act on the child from its start.
    void WatchChild(std::function<void(int pid)> watch) { m_childWatch = std::move(watch); }
    void ChildStarted(int pid) const {
        if (m_childWatch) m_childWatch(pid);
    }

    // Positions at pos; past the end, or once ended, it stops at the end, sets Short() and returns false.
    bool Seek(uint64_t pos);
    bool Skip(uint64_t n);

    // Copies up to n bytes into dst and returns how many there were; the rest of dst is zeroed and
    // Short() set when fewer than n arrived. Once ended every read gives 0 bytes and zeros.
    size_t Read(void* dst, size_t n);
    // Copies what there is of the next n bytes, within the limit, into dst and returns how many: for
    // readers that take their input in blocks and meet its end as data. 0 at the end; the reader is
    // not short for what the source does not hold.
    size_t ReadUpTo(void* dst, size_t n);
    // Both read a longer block in parts of this size and look at the stop between them: a stop that
    // comes during a read of hundreds of megabytes (a library reading a tag's value whole) ends it
    // within one part, the rest of the block given as not there.
    static constexpr size_t kReadPart = size_t{1} << 20;

    uint8_t U8();
    uint16_t U16LE();
    uint16_t U16BE();
    uint32_t U32LE();
    uint32_t U32BE();

private:
    bool Ended() const { return m_pastLimit || Stopped(); }
    // Copies up to want bytes from the position on and moves past what arrived.
    size_t Fetch(uint8_t* out, size_t want);
    // Reads n bytes part by part into out, each part counted as asked; with `whole`, a part asks for
    // all of itself, else only for what the source and the limit hold, and the rest of a read that
    // came short is asked for too. Stops after a part that came short, and before the next once
    // stopped. The bytes that arrived.
    size_t ReadParts(uint8_t* out, size_t n, bool whole);
    // Bytes the limit still allows.
    uint64_t Allowed() const { return m_asked < m_limit ? m_limit - m_asked : 0; }

    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::span<const uint8_t> m_mem;
    uint64_t m_size = 0;
    uint64_t m_pos = 0;
    uint64_t m_filePos = 0;  // where the file's own position is, to avoid needless seeks
    bool m_short = false;
    bool m_pastLimit = false;
    uint64_t m_asked = 0;
    uint64_t m_limit = UINT64_MAX;
    const std::atomic<bool>* m_stop = nullptr;
    std::function<void(uint64_t)> m_watch;
    std::function<void(int)> m_childWatch;
};

}  // namespace OrbImgUt
