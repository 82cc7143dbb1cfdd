// tavross-image-load: the decoding child of a JPEG-2000 load (child_load.h, child_request.h). It
// serves one request and ends: 0 once it has answered, kBadRequest, having written nothing, for a
// request it cannot trust. It links the C++ library and the JPEG-2000 decoder alone, so that it starts
// as fast as a process can, opens no file but the photo its parent handed it, and limits its own
// memory before it decodes.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "imglib/child_request.h"
#include "imglib/image_limits.h"
#include "imglib/jp2_decode.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVROSS_ADDRESS_SANITIZER 1
#endif
#endif

using namespace OrbImgUt;

namespace {

// The parent's process id as the command line gives it; 0 when it does not.
pid_t ParentNamed(int argc, char** argv) {
    if (argc != 2 || !std::strchr("123456789", argv[1][0])) return 0;
    errno = 0;
    char* end = nullptr;
    const long pid = std::strtol(argv[1], &end, 10);
    return errno == 0 && *end == '\0' && pid > 0 && pid == pid_t(pid) ? pid_t(pid) : 0;
}

// The data this process holds now (its heap and private writable mappings), in bytes; 0 when unknown.
uint64_t DataNow() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return 0;
    char line[256];
    unsigned long long kb = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "VmData: %llu kB", &kb) == 1;
    std::fclose(status);
    return found ? uint64_t(kb) * 1024 : 0;
}

// The decoder may take `bytes` more data than the child held at `start`, before it decoded, and no
// more: past that an allocation fails and the decode with it, at once, before the machine's memory is
// gone. Counted from what the child held, so that the start's own reservations do not use it up. A
// limit may only be lowered after it is set. The input file is read, not mapped, so that the decoder's
// copy of it is all the child holds of it, and counts.
bool LimitData(uint64_t start, uint64_t bytes) {
    if (start == 0) return false;
#if TAVROSS_ADDRESS_SANITIZER
    // The sanitizer's allocator pads every block and holds freed ones (up to 256 MB) before reuse.
    bytes += bytes / 4 + (uint64_t{256} << 20);
#endif
    const rlimit limit{rlim_t(start + bytes), rlim_t(start + bytes)};
    return setrlimit(RLIMIT_DATA, &limit) == 0;
}

int Serve(int argc, char** argv) {
    // It ends with the parent that asked, and only serves that one: a parent gone before this line
    // has left it to another process.
    const pid_t parent = ParentNamed(argc, argv);
    if (parent == 0 || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) return kBadRequest;
    SharedMemory memory;
    if (!memory.Adopt(kRequestFd)) return kBadRequest;
    ChildRequest& shared = memory.Header();
    // A copy: what is checked is what is used, whatever the memory holds later.
    const ChildRequest req = shared;
    if (!RequestFits(req, memory.Size())) return kBadRequest;
    Jp2File file;
    if (req.inputInFile && !file.Open(kInputFd)) return kBadRequest;
    SetState(shared, Started);

    const Jp2Bytes inMemory(req.inputInFile ? std::span<const uint8_t>()
                                            : std::span<const uint8_t>(memory.At(req.inputAt), size_t(req.inputBytes)));
    const Jp2Source& input = req.inputInFile ? static_cast<const Jp2Source&>(file) : inMemory;
    // Until the file's headers say what its decode takes, what any decode may take; then that.
    const uint64_t start = DataNow();
    const Jp2Decode job{.maxW = req.boxW,
                        .maxH = req.boxH,
                        .maxPictureBytes = req.maxPictureBytes,
                        .codeStream = req.codeStream,
                        .limitMemory = [start](uint64_t bytes) { return LimitData(start, bytes); }};
    // Straight into the parent's memory, when the picture fits what the parent made room for.
    const Jp2Rows rows = [&](int32_t w, int32_t h) -> uint8_t* {
        const uint64_t bytes = uint64_t(DibStride(size_t(w), 24)) * uint64_t(h);
        return w <= req.outW && h <= req.outH && bytes <= req.outputBytes ? memory.At(req.outputAt) : nullptr;
    };
    Jp2Picture pic;
    std::string why;
    bool ok = false;
    if (!LimitData(start, kMaxJp2DecodeBytes)) {
        why = "image decoder cannot limit its memory";
    } else {
        // At its limit, even the reason may find no memory: the answer is then written without any.
        try {
            ok = DecodeJp2(input, job, rows, pic, why);
        } catch (const std::bad_alloc&) {
            std::snprintf(shared.why, sizeof shared.why, "image decoder out of memory");
            SetState(shared, Refused);
            return 0;
        }
    }
    if (ok) {
        shared.width = pic.width;
        shared.height = pic.height;
        shared.fileWidth = pic.fileWidth;
        shared.fileHeight = pic.fileHeight;
        SetState(shared, Done);
    } else {
        std::snprintf(shared.why, sizeof shared.why, "%s", why.c_str());
        SetState(shared, Refused);
    }
    return 0;
}

}  // namespace

#if TAVROSS_ADDRESS_SANITIZER
// Built with the address sanitizer, an allocation past the data limit would end the child with the
// sanitizer's report instead of failing: the decoder must see it fail, as it does in a plain build.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

int main(int argc, char** argv) {
    // The group signals came blocked from the spawn: ignored first, they can never end this process,
    // whenever they arrive. Its parent ends it when they end the parent.
    for (const int sig : kGroupSignals) signal(sig, SIG_IGN);
    const sigset_t group = GroupSignals();
    sigprocmask(SIG_UNBLOCK, &group, nullptr);
    return Serve(argc, argv);
}
