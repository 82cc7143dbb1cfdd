#pragma once
// One reader for every image parser: over a file or over bytes in memory. Reads never step past the
// end: what is missing comes back as zeros and Short() remembers that the input ran out, so a
// truncated file decodes to zeros or trips a later check instead of reading out of bounds.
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

    uint64_t Size() const { return m_size; }
    uint64_t Tell() const { return m_pos; }
    uint64_t Left() const { return m_pos < m_size ? m_size - m_pos : 0; }
    bool AtEnd() const { return m_pos >= m_size; }
    // True once any read or seek asked for bytes past the end.
    bool Short() const { return m_short; }
    // Once *flag turns true the input ends where it is: a load whose result nobody wants any more
    // stops at its next read. Null: never. A load on a worker pool's job also stops with the job.
    void StopWhen(const std::atomic<bool>* flag) { m_stop = flag; }
    bool Stopped() const { return OrbImgUt::Stopped(m_stop); }
    // True when a stop can reach this reader: it has a flag or runs on a pool's job.
    bool Stoppable() const { return m_stop || InPoolJob(); }

    // Bytes asked for so far by every read, whether they arrived or not: what a loader costs in
    // input, and how far into a load it is.
    uint64_t Asked() const { return m_asked; }
    // Calls watch(Asked()) after every read, on the reading thread; empty: none. For tests and
    // benchmarks that act at a given point of a load, such as setting its stop flag once a share
    // of the file has been asked for.
    void WatchReads(std::function<void(uint64_t asked)> watch) { m_watch = std::move(watch); }
    // Calls watch(pid) on the reading thread once a load of this input has started the child
    // process that decodes for it (child_load.h), before it waits for the child; empty: none. For
    // tests and benchmarks that act on the child from its start.
    void WatchChild(std::function<void(int pid)> watch) { m_childWatch = std::move(watch); }
    void ChildStarted(int pid) const {
        if (m_childWatch) m_childWatch(pid);
    }

    // Positions at pos; past the end it stops at the end, sets Short() and returns false.
    bool Seek(uint64_t pos);
    bool Skip(uint64_t n);

    // Copies up to n bytes into dst and returns how many there were; the rest of dst is zeroed and
    // Short() set when fewer than n arrived.
    size_t Read(void* dst, size_t n);

    uint8_t U8();
    uint16_t U16LE();
    uint16_t U16BE();
    uint32_t U32LE();
    uint32_t U32BE();

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::span<const uint8_t> m_mem;
    uint64_t m_size = 0;
    uint64_t m_pos = 0;
    uint64_t m_filePos = 0;  // where the file's own position is, to avoid needless seeks
    bool m_short = false;
    uint64_t m_asked = 0;
    const std::atomic<bool>* m_stop = nullptr;
    std::function<void(uint64_t)> m_watch;
    std::function<void(int)> m_childWatch;
};

}  // namespace OrbImgUt
