#pragma once
// One fuzzed load of an image: the input's last two bytes choose the box (a zero byte: no limit on
// that side, so the full-size paths are fuzzed too), the bytes before them are the file. Every
// metadata path is switched on. The same bytes are read for their size only as well; and, for a
// loader that decodes here, loaded once more with a stop at one of the load's reads, chosen from the
// bytes: that load must end within a bound of reads after its stop, or the target aborts.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/load_img.h"

// Far more than any loader reads after its stop (a directory's tags at most), far fewer than a
// loop that never ends makes in the fuzzer's time limit.
constexpr uint64_t kFuzzReadsAfterStop = uint64_t{1} << 20;

inline uint64_t FuzzHash(const uint8_t* data, size_t size) {
    uint64_t h = 1469598103934665603u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211u;
    return h;
}

// A loader whose stoppable loads decode in a child process is not fuzzed stopped: that would start a
// child for every input.
enum class FuzzStop { None, AtARead };

inline int FuzzImageLoad(const uint8_t* data, size_t size, OrbImgUt::ImgType type, OrbImgUt::LoaderFn load,
                         FuzzStop stopped = FuzzStop::None) {
    OrbImgUt::LoadJob job;
    job.type = type;
    if (size >= 2) {
        job.maxW = int32_t(data[size - 2]) * 16;
        job.maxH = int32_t(data[size - 1]) * 16;
        size -= 2;
    }
    // Within the fuzzer's memory limit, with room for the decoders' own buffers.
    job.maxPictureBytes = size_t{64} << 20;
    job.keepImgRes = job.keepXmp = job.keepExif = job.keepComment = true;
    uint64_t reads = 0;
    for (const bool infoOnly : {true, false}) {
        job.infoOnly = infoOnly;
        OrbImgUt::ByteReader in({data, size});
        if (!infoOnly) in.WatchReads([&](uint64_t) { ++reads; });
        OrbImgUt::TDibImg img;
        std::string why;
        load(in, job, img, why);
    }
    if (stopped == FuzzStop::None) return 0;

    const uint64_t stopAt = FuzzHash(data, size) % (reads + 1);
    std::atomic<bool> stop{stopAt == 0};
    uint64_t made = 0, afterStop = 0;
    OrbImgUt::ByteReader in({data, size});
    in.WatchReads([&](uint64_t) {
        ++made;
        if (!stop) {
            stop = made == stopAt;
        } else if (++afterStop > kFuzzReadsAfterStop) {
            std::fprintf(stderr, "the load stopped at read %llu reads on\n", (unsigned long long)stopAt);
            std::abort();
        }
    });
    job.stop = &stop;
    OrbImgUt::TDibImg img;
    std::string why;
    load(in, job, img, why);
    return 0;
}
