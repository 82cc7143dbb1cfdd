#pragma once
// A load run in a child process, for decoders that cannot be interrupted once they have the data (a
// single-tile JPEG-2000 picture decodes for seconds without a read in between): a stop kills the child
// and the load returns at once, leaving nothing behind.
//
// The child is this program started again (/proc/self/exe) with its shared memory's descriptor in
// its environment; the request there is found and served before main, so every program that links
// the image library can be its own child. The child reads the file itself, through the parent's
// descriptor; bytes in memory travel through shared memory, as does the finished picture.
#include <chrono>
#include <cstdint>
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

enum class ChildLoad {
    Loaded,   // the picture is in img
    Failed,   // the load failed or was stopped; why says which
    NotRun,   // no child could be started: load here instead
};

// Runs the job's loader on everything `in` holds in a child process and takes its picture (bytes in
// memory are copied for the child first, a stop ending the copy too): pixels, file size and
// resolution, no metadata. The picture must fit maxW x maxH pixels. A stop while the child runs kills
// it and returns; the child is gone a moment later.
ChildLoad LoadInChild(ByteReader& in, const LoadJob& job, int32_t maxW, int32_t maxH, TDibImg& img, std::string& why);

// Waits until the children of stopped loads have ended and been waited for, or `limit` has passed;
// true when none is left. For the program's end: a child it leaves behind would linger, ended but
// listed, until the system's first process took its status.
bool WaitForKilledLoads(std::chrono::milliseconds limit);

}  // namespace OrbImgUt
