#pragma once
// A load run in a child process, for a decoder that cannot be interrupted once it has the data (a
// single-tile JPEG-2000 picture decodes for seconds without a read in between), and that a damaged
// file can crash or hang: a stop kills the child and the load returns at once, and a crash ends the
// child alone. Nothing is decoded in the program instead: a child that could not start, was killed
// or failed is a failed load with its reason.
//
// The child is the small program `tavross-image-load` (child_request.h) in the folder of the
// program's own file. The child reads the file itself, through the parent's descriptor; bytes in
// memory travel through shared memory, as does the finished picture.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "imglib/load_img.h"

namespace OrbImgUt {

// Decodes the JPEG-2000 picture `in` holds, whose code stream starts at `codeStream`, in a child
// process and takes its picture (bytes in memory are copied for the child first, a stop ending the
// copy too): pixels and file size, no metadata. The picture must fit maxW x maxH pixels. False with a reason when it
// failed; a stop while the child runs kills it and returns kLoadStopped at once, the child being
// gone a moment later. The child's start does not wait for it: a child stopped at any moment, before
// it runs the decoder too, is killed at a stop like any other. `needs`: the data the child may take
// (Jp2Plan::takes); the child starts once that and its picture fit the children's share of the
// machine's memory (child_memory.h), a stop ending the wait.
bool LoadInChild(ByteReader& in, const LoadJob& job, uint64_t codeStream, int32_t maxW, int32_t maxH, uint64_t needs,
                 TDibImg& img, std::string& why);

// The decoding child's program: the file of that name in the folder of the file this program was
// started from, found once. Empty when that file cannot be known.
const std::string& DecoderProgram();

// Wakes every load that waits for its child, and every StopListener, to look at its stop now: whoever
// sets a load's stop flag calls it after (a pool's stop wakes them itself). A waiting load wakes for
// nothing else but its child's end.
void WakeStoppedLoads();

// For a wait of another kind that must end at a stop: while it lives, WakeStoppedLoads calls `wake`
// on the stopping thread. `wake` must not call WakeStoppedLoads or make a StopListener.
class StopListener {
public:
    explicit StopListener(std::function<void()> wake);
    ~StopListener();
    StopListener(const StopListener&) = delete;
    StopListener& operator=(const StopListener&) = delete;

private:
    std::function<void()> m_wake;
};

// Waits until the children of stopped loads have ended and been waited for, or `limit` has passed;
// true when none is left. For the program's end: a child it leaves behind would linger, ended but
// listed, until the system's first process took its status.
bool WaitForKilledLoads(std::chrono::milliseconds limit);

// Sends SIGKILL to every decoding child that is still there, waited for or not. Only async-signal-safe
// calls: for a program that leaves by _exit, from any thread, even inside a signal handler.
void KillLiveChildren();

// The wait status of a child killed for a stopped load, once it has been waited for (the last few
// are kept); false when it is not known (yet). -1: another part of the program took it.
bool KilledChildStatus(int pid, int& status);

}  // namespace OrbImgUt
