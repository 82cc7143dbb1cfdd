#include "imglib/child_load.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"

extern char** environ;

namespace OrbImgUt {

namespace {

constexpr char kChildVar[] = "TAVROSS_LOAD_CHILD";
constexpr int kChildFd = 3;
constexpr int kInputFd = 4;  // the file, when the load reads one
constexpr uint64_t kMagic = 0x54564c4f41444348;
constexpr uint32_t kVersion = 2;
// The parent copies bytes in memory in parts of this size, looking at its stop between them, and looks
// at it this often while the child works.
constexpr size_t kReadPart = size_t{4} << 20;
constexpr int kLookMs = 5;

enum State : int32_t { Requested = 0, Started = 1, Done = 2, Refused = 3 };

// The first page of the shared memory: the request, then the child's answer. The input's bytes when
// they come from memory, and the picture's rows, follow at page boundaries.
struct Shared {
    uint64_t magic = 0;
    uint32_t version = 0;
    int32_t type = 0;
    int32_t boxW = 0, boxH = 0;  // the job's maxima
    uint64_t maxPictureBytes = 0;
    int32_t outW = 0, outH = 0;  // the picture must fit this
    int32_t inputInFile = 0;  // the input is the file at kInputFd, not bytes at inputAt
    uint64_t inputAt = 0, inputBytes = 0;
    uint64_t outputAt = 0, outputBytes = 0;
    int32_t state = Requested;  // through std::atomic_ref: two processes share it
    int32_t width = 0, height = 0, fileWidth = 0, fileHeight = 0, xRes = 0, yRes = 0;
    char why[256] = {};
};

int32_t StateOf(Shared& s) { return std::atomic_ref<int32_t>(s.state).load(std::memory_order_acquire); }
void SetState(Shared& s, State v) { std::atomic_ref<int32_t>(s.state).store(v, std::memory_order_release); }

size_t PageSize() { return size_t(sysconf(_SC_PAGESIZE)); }
uint64_t PageUp(uint64_t n) { return (n + PageSize() - 1) / PageSize() * PageSize(); }

class SharedMemory {
public:
    SharedMemory() = default;
    SharedMemory(SharedMemory&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)),
          m_ownsFd(std::exchange(other.m_ownsFd, false)),
          m_base(std::exchange(other.m_base, nullptr)),
          m_size(std::exchange(other.m_size, 0)) {}
    SharedMemory& operator=(SharedMemory&&) = delete;
    ~SharedMemory() {
        if (m_base) munmap(m_base, m_size);
        if (m_ownsFd) close(m_fd);
    }
    // A new shared memory of `size` zero bytes; false when there is none.
    bool Create(uint64_t size) {
        m_fd = memfd_create("image-load", MFD_CLOEXEC);
        m_ownsFd = m_fd >= 0;
        return m_fd >= 0 && ftruncate(m_fd, off_t(size)) == 0 && Map(size);
    }
    // The memory behind a descriptor this process was given; the descriptor stays open.
    bool Adopt(int fd) {
        struct stat st {};
        if (fstat(fd, &st) != 0 || uint64_t(st.st_size) < sizeof(Shared)) return false;
        m_fd = fd;
        return Map(uint64_t(st.st_size));
    }
    int Fd() const { return m_fd; }
    uint64_t Size() const { return m_size; }
    uint8_t* At(uint64_t offset) { return static_cast<uint8_t*>(m_base) + offset; }
    Shared& Header() { return *static_cast<Shared*>(m_base); }

private:
    bool Map(uint64_t size) {
        void* base = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        if (base == MAP_FAILED) return false;
        m_base = base;
        m_size = size_t(size);
        return true;
    }
    int m_fd = -1;
    bool m_ownsFd = false;
    void* m_base = nullptr;
    size_t m_size = 0;
};

// Waits for the child to end and takes its status, unless another part of the program took it.
void Reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Starts this program again as the child of the request in `memory`, with the file `inputFd` (-1:
// none); 0 when it cannot.
pid_t SpawnChild(const SharedMemory& memory, int inputFd) {
    char var[64];
    std::snprintf(var, sizeof var, "%s=%d:%d", kChildVar, kChildFd, int(getpid()));
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, kChildVar, sizeof kChildVar - 1) != 0) env.push_back(*e);
    env.push_back(var);
    env.push_back(nullptr);
    char name[] = "image-load";
    char* argv[] = {name, nullptr};

    // Copies numbered above the child's descriptors: putting one in place never overwrites the other.
    const int shared = fcntl(memory.Fd(), F_DUPFD_CLOEXEC, kInputFd + 1);
    const int input = inputFd >= 0 ? fcntl(inputFd, F_DUPFD_CLOEXEC, kInputFd + 1) : -1;
    if (shared < 0 || (inputFd >= 0 && input < 0)) {
        for (const int fd : {shared, input})
            if (fd >= 0) close(fd);
        return 0;
    }
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&files, shared, kChildFd);
    if (input >= 0) posix_spawn_file_actions_adddup2(&files, input, kInputFd);
    // Signals the program ignores or blocks are the child's own again.
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", &files, &attr, argv, env.data()) != 0) pid = 0;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    for (const int fd : {shared, input})
        if (fd >= 0) close(fd);
    return pid;
}

// Waits for the child while looking at the stop. True when the child ended by itself (and was waited
// for); false when the stop came first.
bool WaitForChild(pid_t pid, const ByteReader& in) {
    const int exitFd = int(syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    while (!ended && !in.Stopped()) {
        if (exitFd >= 0) {
            pollfd p{exitFd, POLLIN, 0};
            ended = poll(&p, 1, kLookMs) > 0;
        } else {
            const pid_t r = waitpid(pid, nullptr, WNOHANG);
            ended = r == pid || (r < 0 && errno == ECHILD);
            if (!ended) usleep(kLookMs * 1000);
        }
    }
    if (exitFd >= 0) close(exitFd);
    if (ended) Reap(pid);
    return ended;
}

// The killed children not yet waited for. Never destroyed: their threads may outlive static objects.
struct Killed {
    std::mutex mutex;
    std::condition_variable gone;
    int left = 0;
};
Killed& KilledChildren() {
    static Killed* const killed = new Killed;
    return *killed;
}

// Kills a child whose load was stopped. Its memory goes back to the system while it ends, which takes
// tens of milliseconds for a camera photo's decode: a thread of its own waits for that, and then
// releases the shared memory, so that the stop does not.
void KillChild(pid_t pid, SharedMemory memory) {
    kill(pid, SIGKILL);
    Killed& killed = KilledChildren();
    {
        std::lock_guard lock(killed.mutex);
        ++killed.left;
    }
    const auto reap = [pid, &killed](SharedMemory) {
        Reap(pid);
        std::lock_guard lock(killed.mutex);
        if (--killed.left == 0) killed.gone.notify_all();
    };
    try {
        std::thread(reap, std::move(memory)).detach();
    } catch (const std::system_error&) {
        reap(std::move(memory));
    }
}

// The child's side: when this program was started as a child of a load, it serves the request and
// ends, before main; otherwise it returns at once.
void ServeChildRequest() {
    const char* value = std::getenv(kChildVar);
    if (!value) return;
    int fd = -1, parent = 0;
    const bool parsed = std::sscanf(value, "%d:%d", &fd, &parent) == 2;
    unsetenv(kChildVar);
    SharedMemory memory;
    if (!parsed || fd < 0 || !memory.Adopt(fd)) return;
    Shared& req = memory.Header();
    const uint64_t size = memory.Size();
    if (req.magic != kMagic || req.version != kVersion ||
        (!req.inputInFile && (req.inputAt > size || req.inputBytes > size - req.inputAt)) || req.outputAt > size ||
        req.outputBytes > size - req.outputAt)
        return;
    // From here this process is the child: it ends with its parent, and never reaches main. The
    // signals a terminal or a session sends the whole group are its parent's to act on.
    prctl(PR_SET_NAME, "image-load");
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    for (const int sig : {SIGHUP, SIGINT, SIGTERM}) signal(sig, SIG_IGN);
    SetState(req, Started);
    LoadJob job;
    job.type = ImgType(req.type);
    job.maxW = req.boxW;
    job.maxH = req.boxH;
    job.maxPictureBytes = req.maxPictureBytes;
    job.skipMeta = true;
    TDibImg img;
    std::string why;
    ByteReader in(std::span<const uint8_t>(memory.At(req.inputAt), size_t(req.inputBytes)));
    // Opened anew, the file has a read position of its own, which the parent's reader does not see.
    const bool opened = !req.inputInFile || in.OpenFile(QStringLiteral("/proc/self/fd/%1").arg(kInputFd), why);
    const LoaderFn load = LoaderFor(job.type);
    const bool ok = opened && load && load(in, job, img, why);
    if (ok && img.HasPixels() && img.Width() <= req.outW && img.Height() <= req.outH &&
        img.ImageBytes() <= req.outputBytes) {
        std::memcpy(memory.At(req.outputAt), img.Pixels(), img.ImageBytes());
        req.width = img.Width();
        req.height = img.Height();
        req.fileWidth = img.FileWidth;
        req.fileHeight = img.FileHeight;
        req.xRes = img.XRes;
        req.yRes = img.YRes;
        SetState(req, Done);
    } else {
        std::snprintf(req.why, sizeof req.why, "%s", ok ? "picture larger than its header said" : why.c_str());
        SetState(req, Refused);
    }
    _exit(0);
}

[[maybe_unused]] const bool kServed = (ServeChildRequest(), true);

}  // namespace

ChildLoad LoadInChild(ByteReader& in, const LoadJob& job, int32_t maxW, int32_t maxH, TDibImg& img, std::string& why) {
    if (maxW <= 0 || maxH <= 0) return ChildLoad::NotRun;
    // A file is read by the child itself: copied here, a camera photo's tens of megabytes would be
    // read twice and, at a stop, take the program's end as long again to give back.
    const int inputFd = in.FileDescriptor();
    const uint64_t inputBytes = inputFd >= 0 ? 0 : in.Size();
    const uint64_t outputBytes = uint64_t(DibStride(size_t(maxW), 24)) * uint64_t(maxH);
    const uint64_t inputAt = PageUp(sizeof(Shared)), outputAt = inputAt + PageUp(inputBytes);
    SharedMemory memory;
    if (!memory.Create(outputAt + PageUp(outputBytes))) return ChildLoad::NotRun;

    // Bytes in memory, copied in parts so that a stop ends the copy too; a short read ends the data.
    uint64_t have = 0;
    in.Seek(0);
    while (have < inputBytes && !in.Stopped()) {
        const size_t n = size_t(std::min<uint64_t>(kReadPart, inputBytes - have));
        const size_t got = in.Read(memory.At(inputAt + have), n);
        have += got;
        if (got < n) break;
    }
    if (StopsHere(in, why)) return ChildLoad::Failed;

    Shared& req = *new (memory.At(0)) Shared{.magic = kMagic,
                                             .version = kVersion,
                                             .type = int32_t(job.type),
                                             .boxW = job.maxW,
                                             .boxH = job.maxH,
                                             .maxPictureBytes = job.maxPictureBytes,
                                             .outW = maxW,
                                             .outH = maxH,
                                             .inputInFile = inputFd >= 0,
                                             .inputAt = inputAt,
                                             .inputBytes = have,
                                             .outputAt = outputAt,
                                             .outputBytes = outputBytes};
    const pid_t pid = SpawnChild(memory, inputFd);
    if (pid <= 0) return ChildLoad::NotRun;
    if (!WaitForChild(pid, in)) {
        KillChild(pid, std::move(memory));
        why = kLoadStopped;
        return ChildLoad::Failed;
    }

    const int32_t state = StateOf(req);
    // A child that never took the request is no answer (this program could not be started again).
    if (state == Requested) return ChildLoad::NotRun;
    if (state != Done) {
        why = state == Refused ? std::string(req.why, strnlen(req.why, sizeof req.why)) : "decoder ended without a picture";
        return ChildLoad::Failed;
    }
    if (req.width < 1 || req.height < 1 || req.width > maxW || req.height > maxH) {
        why = "picture larger than its header said";
        return ChildLoad::Failed;
    }
    if (!img.CreateDib(req.width, req.height, req.xRes, req.yRes)) {
        why = "out of memory";
        return ChildLoad::Failed;
    }
    std::memcpy(img.Pixels(), memory.At(outputAt), img.ImageBytes());
    img.FileWidth = req.fileWidth;
    img.FileHeight = req.fileHeight;
    return ChildLoad::Loaded;
}

bool WaitForKilledLoads(std::chrono::milliseconds limit) {
    Killed& killed = KilledChildren();
    std::unique_lock lock(killed.mutex);
    return killed.gone.wait_for(lock, limit, [&killed] { return killed.left == 0; });
}

}  // namespace OrbImgUt
