#pragma once
// What a load that decodes in a child process (child_load.h) and its child share. The child is the
// program `tavross-image-load` from the folder of the program's own file, started as
//     tavross-image-load PARENT_PID
// with the shared memory at descriptor 3 and, when the input is a file, that file at descriptor 4.
// The shared memory holds the request, then the child's answer, in its first page; the input's bytes
// when they come from memory, and the picture's rows, follow at page boundaries. The child answers
// there and ends with 0; a request it cannot trust ends it with kBadRequest before it writes anything.
#include <signal.h>

#include <atomic>
#include <cstdint>

namespace OrbImgUt {

constexpr char kDecoderProgramName[] = "tavross-image-load";
constexpr int kRequestFd = 3;
constexpr int kInputFd = 4;
constexpr uint64_t kRequestMagic = 0x54564c4f41444348;
constexpr uint32_t kRequestVersion = 4;
constexpr int kBadRequest = 2;

// What a terminal, a logout or a service manager sends a whole process group. They are the parent's
// to act on: the child starts with them blocked and ignores them before it lets them through.
constexpr int kGroupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
sigset_t GroupSignals();

enum RequestState : int32_t { Requested = 0, Started = 1, Done = 2, Refused = 3 };

struct ChildRequest {
    uint64_t magic = 0;
    uint32_t version = 0;
    int32_t boxW = 0, boxH = 0;  // the job's maxima
    uint64_t maxPictureBytes = 0;
    int32_t outW = 0, outH = 0;  // the picture must fit this
    uint64_t codeStream = 0;     // where the input's code stream starts, as the parent read its header
    int32_t inputInFile = 0;     // the input is the file at kInputFd, not bytes at inputAt
    uint64_t inputAt = 0, inputBytes = 0;
    uint64_t outputAt = 0, outputBytes = 0;
    int32_t state = Requested;  // through StateOf and SetState: two processes share it
    int32_t width = 0, height = 0, fileWidth = 0, fileHeight = 0;
    char why[256] = {};
};

inline int32_t StateOf(ChildRequest& r) { return std::atomic_ref<int32_t>(r.state).load(std::memory_order_acquire); }
inline void SetState(ChildRequest& r, RequestState v) { std::atomic_ref<int32_t>(r.state).store(v, std::memory_order_release); }

// Where the input and the picture go: the header page, then each part at a page boundary.
uint64_t RequestPageUp(uint64_t n);

// True when a request the child found in `memorySize` bytes of shared memory may be served: this
// version's, not yet taken, and every part of the memory it names inside the memory, after the header.
bool RequestFits(const ChildRequest& r, uint64_t memorySize);

// Shared memory that a child cannot shrink or grow under its parent, whose reads of it would fault.
class SharedMemory {
public:
    SharedMemory() = default;
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&&) = delete;
    ~SharedMemory();
    // A new shared memory of `size` zero bytes, sealed at that size; false when there is none.
    bool Create(uint64_t size);
    // The memory behind a descriptor this process was given, which must be shared memory sealed as
    // Create seals it and hold at least a header; the descriptor stays open.
    bool Adopt(int fd);
    int Fd() const { return m_fd; }
    uint64_t Size() const { return m_size; }
    uint8_t* At(uint64_t offset) { return static_cast<uint8_t*>(m_base) + offset; }
    ChildRequest& Header() { return *static_cast<ChildRequest*>(m_base); }

private:
    bool Map(uint64_t size);
    int m_fd = -1;
    bool m_ownsFd = false;
    void* m_base = nullptr;
    uint64_t m_size = 0;
};

}  // namespace OrbImgUt
