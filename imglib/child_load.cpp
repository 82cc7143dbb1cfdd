#include "imglib/child_load.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/child_memory.h"
#include "imglib/child_request.h"
#include "imglib/image_limits.h"

extern char** environ;

namespace OrbImgUt {

namespace {

// The parent copies bytes in memory in parts of this size, looking at its stop between them.
constexpr size_t kReadPart = size_t{4} << 20;

// The folder of the file this code was loaded from: the file mapped at this function's own address.
// /proc/self/exe names the same file, except when the program was started through the dynamic
// loader ("ld-linux-x86-64.so.2 ./tavross"), where it names the loader.
std::string OwnFolder() {
    const auto here = reinterpret_cast<uintptr_t>(&OwnFolder);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> maps(std::fopen("/proc/self/maps", "re"), std::fclose);
    if (!maps) return {};
    char* line = nullptr;
    size_t capacity = 0;
    std::string file;
    while (file.empty() && getline(&line, &capacity, maps.get()) > 0) {
        unsigned long from = 0, to = 0;
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &from, &to, &pathAt) < 2 || pathAt == 0) continue;
        if (here < from || here >= to || line[pathAt] != '/') continue;
        file = line + pathAt;
        file.erase(file.find_last_not_of('\n') + 1);
        // A program replaced while it runs: the folder is still where its programs are.
        constexpr char kDeleted[] = " (deleted)";
        if (file.ends_with(kDeleted)) file.resize(file.size() - (sizeof kDeleted - 1));
    }
    std::free(line);
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

// The children alive now, each in a slot of its own, for KillLiveChildren: read through atomics, so
// that a signal handler may read them. A slot is taken before its child exists, and the system
// writes the child's number into it before the child first runs. More children than slots are not
// expected: a pool runs at most a few dozen loads at once.
constexpr size_t kLiveSlots = 256;
constexpr pid_t kSlotTaken = -1;
pid_t g_live[kLiveSlots];

std::atomic_ref<pid_t> LiveSlot(pid_t& slot) { return std::atomic_ref<pid_t>(slot); }

// A slot for a child about to start; null when every slot is in use.
pid_t* TakeLiveSlot() {
    for (pid_t& slot : g_live) {
        pid_t none = 0;
        if (LiveSlot(slot).compare_exchange_strong(none, kSlotTaken)) return &slot;
    }
    return nullptr;
}

void NoteGone(pid_t pid) {
    for (pid_t& slot : g_live) {
        pid_t was = pid;
        if (LiveSlot(slot).compare_exchange_strong(was, 0)) return;
    }
}

// Waits for the child to end and takes its status; false when another part of the program took it.
// Called only once the child has ended or been killed: after the wait its number may be another's.
bool Reap(pid_t pid, int& status) {
    NoteGone(pid);
    for (;;) {
        if (waitpid(pid, &status, 0) == pid) return true;
        if (errno != EINTR) return false;
    }
}

// The loads waiting for their children, each woken through its own event, and the other waits that
// a stop ends.
struct Waiting {
    std::mutex mutex;
    std::vector<int> events;
    std::vector<const std::function<void()>*> listeners;
};
Waiting& WaitingLoads() {
    static Waiting* const waiting = new Waiting;  // never destroyed: workers may wait past static objects
    return *waiting;
}

// A load's event that WakeStoppedLoads signals while the load waits.
class WakeEvent {
public:
    WakeEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_error(m_fd < 0 ? errno : 0) {
        if (m_fd < 0) return;
        Waiting& waiting = WaitingLoads();
        std::lock_guard lock(waiting.mutex);
        waiting.events.push_back(m_fd);
    }
    ~WakeEvent() {
        if (m_fd < 0) return;
        Waiting& waiting = WaitingLoads();
        {
            std::lock_guard lock(waiting.mutex);
            std::erase(waiting.events, m_fd);
        }
        close(m_fd);
    }
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;
    int Fd() const { return m_fd; }
    // Why there is no event (Fd() < 0).
    int Error() const { return m_error; }
    // Nothing to read once a wake has been taken: the event is not blocking.
    void Clear() const {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(m_fd, &count, sizeof count);
    }

private:
    int m_fd;
    int m_error;
};

// Why a decoding child cannot be started, from the error of what failed.
std::string CannotStart(int error) {
    return error == EMFILE || error == ENFILE ? "image decoder cannot be started: no descriptor left"
                                              : "image decoder cannot be started: " + std::string(std::strerror(error));
}

// Why the decoder program's exec failed: not found only when its file is not there; a file that is
// there but cannot be run says why, an interpreter it names that is not there included.
std::string CannotRun(int error) {
    if (error == ENOENT) {
        struct stat st {};
        if (stat(DecoderProgram().c_str(), &st) != 0) return "image decoder program not found";
        return "image decoder program cannot be run: interpreter not found";
    }
    return "image decoder program cannot be run: " + std::string(std::strerror(error));
}

// For tests: with TAVROSS_TEST_STOP_CHILD_BEFORE_EXEC=1 every decoding child stops itself
// (SIGSTOP) as soon as it exists, before its exec, as a child stopped from outside at that moment
// would (a debugger, an exec held by a hung file system). Read once, here, never in the child.
bool StopChildBeforeExec() {
    static const bool stop = [] {
        const char* value = std::getenv("TAVROSS_TEST_STOP_CHILD_BEFORE_EXEC");
        return value && std::strcmp(value, "1") == 0;
    }();
    return stop;
}

// Code that runs in the decoding child before its exec. The child shares this process's memory
// until then, the calling thread's errno and sanitizer state with it, while this process runs on:
// it calls nothing but the system, and no sanitizer or coverage code may run in it.
#if defined(__clang__)
#define TAVROSS_CHILD_CODE __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define TAVROSS_CHILD_CODE __attribute__((no_sanitize("address", "undefined"), no_sanitize_coverage))
#endif

// A system call that leaves errno alone; a failure is -errno.
TAVROSS_CHILD_CODE long Sys(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
#if defined(__x86_64__)
    register long r10 asm("r10") = d;
    long result;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
    return result;
#elif defined(__aarch64__)
    register long x8 asm("x8") = number;
    register long x0 asm("x0") = a;
    register long x1 asm("x1") = b;
    register long x2 asm("x2") = c;
    register long x3 asm("x3") = d;
    asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
    return x0;
#else
#error "the decoding child's start needs this machine's system call"
#endif
}

template <typename T>
TAVROSS_CHILD_CODE long Arg(T* p) {
    return long(reinterpret_cast<uintptr_t>(p));
}

// The system's signal action and mask (rt_sigaction, rt_sigprocmask), not the C library's.
struct KernelSigaction {
    uintptr_t handler = 0;  // SIG_DFL
    unsigned long flags = 0;
    uintptr_t restorer = 0;
    uint64_t mask = 0;
};
constexpr KernelSigaction kDefaultAction{};
constexpr int kKernelSignals = 64;
constexpr uint64_t KernelBit(int sig) { return uint64_t{1} << (sig - 1); }

// What the decoding child reads of this process's memory before its exec, and its stack: made before
// it starts, and given back only once it has been waited for, whenever it ran its exec.
struct ChildStart {
    const char* program = nullptr;
    char* argv[3] = {};
    char* const* envp = nullptr;
    char name[sizeof kDecoderProgramName] = {};
    char parentText[24] = {};
    long parent = 0;
    int shared = -1, input = -1;  // copies of the request's descriptors, put in place in the child
    int closeFrom = 0;
    uint64_t groupMask = 0;
    bool stopFirst = false;
    int execError = 0;  // the child's: why its exec failed
    alignas(16) std::byte stack[16384];
};

// The child from its start to its exec, on its own stack. It dies with the thread that started it
// (a parent gone already has left it to another), then takes its descriptors, every signal's
// default action, and a mask of the group signals alone, which stay blocked until the decoder
// program ignores them. Every signal was blocked from before the child existed until here, so no
// handler of this process ever runs in it.
TAVROSS_CHILD_CODE int ChildUntilExec(void* arg) {
    ChildStart& s = *static_cast<ChildStart*>(arg);
    Sys(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
    if (Sys(SYS_getppid) != s.parent) Sys(SYS_exit_group, 127);
    if (s.stopFirst) Sys(SYS_kill, Sys(SYS_getpid), SIGSTOP);
    Sys(SYS_dup3, s.shared, kRequestFd, 0);
    if (s.input >= 0) Sys(SYS_dup3, s.input, kInputFd, 0);
    Sys(SYS_close_range, s.closeFrom, long(~0U), 0);
    for (int sig = 1; sig <= kKernelSignals; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) Sys(SYS_rt_sigaction, sig, Arg(&kDefaultAction), 0, sizeof(uint64_t));
    Sys(SYS_rt_sigprocmask, SIG_SETMASK, Arg(&s.groupMask), 0, sizeof(uint64_t));
    s.execError = int(-Sys(SYS_execve, Arg(s.program), Arg(s.argv), Arg(s.envp)));
    Sys(SYS_exit_group, 127);
    return 127;
}

// A started child: its number, the descriptor that sees its end, and what it may still read.
struct Child {
    pid_t pid = 0;
    int exitFd = -1;
    std::unique_ptr<ChildStart> start;
};

void KillChild(pid_t pid, SharedMemory memory, std::unique_ptr<ChildStart> start, ChildMemory share = {});

// Starts the decoding child on the request in `memory`, with the file `inputFd` (-1: none); no child
// (pid 0) with a reason when it cannot. Its start never waits for the child: a child stopped before
// its exec holds nothing here. A child that starts but cannot be watched is killed at once.
Child StartChild(const SharedMemory& memory, int inputFd, std::string& why) {
    Child child;
    if (DecoderProgram().empty()) {
        why = "image decoder program not found";
        return child;
    }
    auto start = std::unique_ptr<ChildStart>(new (std::nothrow) ChildStart);
    if (!start) {
        why = "out of memory";
        return child;
    }
    ChildStart& s = *start;
    s.program = DecoderProgram().c_str();
    std::memcpy(s.name, kDecoderProgramName, sizeof s.name);
    s.parent = getpid();
    std::snprintf(s.parentText, sizeof s.parentText, "%ld", s.parent);
    s.argv[0] = s.name;
    s.argv[1] = s.parentText;
    s.envp = environ;
    s.stopFirst = StopChildBeforeExec();
    for (const int sig : kGroupSignals) s.groupMask |= KernelBit(sig);

    // Copies numbered above the child's descriptors: putting one in place never overwrites the other.
    s.shared = fcntl(memory.Fd(), F_DUPFD_CLOEXEC, kInputFd + 1);
    s.input = inputFd >= 0 && s.shared >= 0 ? fcntl(inputFd, F_DUPFD_CLOEXEC, kInputFd + 1) : -1;
    const int copyError = errno;
    const auto closeCopies = [&s] {
        for (const int fd : {s.shared, s.input})
            if (fd >= 0) close(fd);
    };
    // Only what the request names: no descriptor the program left inheritable.
    s.closeFrom = inputFd >= 0 ? kInputFd + 1 : kInputFd;
    if (s.shared < 0 || (inputFd >= 0 && s.input < 0)) {
        closeCopies();
        why = CannotStart(copyError);
        return child;
    }
    pid_t* slot = TakeLiveSlot();
    if (!slot) {
        closeCopies();
        why = "image decoder cannot be started: too many at once";
        return child;
    }

    uint64_t all = ~uint64_t{0}, before = 0;
    Sys(SYS_rt_sigprocmask, SIG_SETMASK, Arg(&all), Arg(&before), sizeof(uint64_t));
    // Sharing this process's memory, as a spawn does, so that the start costs the same whatever this
    // process holds; but this thread goes on at once.
    const pid_t pid = clone(ChildUntilExec, s.stack + sizeof s.stack, CLONE_VM | CLONE_PARENT_SETTID | SIGCHLD,
                            &s, slot);
    const int cloneError = errno;
    Sys(SYS_rt_sigprocmask, SIG_SETMASK, Arg(&before), 0, sizeof(uint64_t));
    if (pid <= 0) {
        LiveSlot(*slot).store(0);
        closeCopies();
        why = CannotStart(cloneError);
        return child;
    }
    LiveSlot(*slot).store(pid);

    // Made while the copies are still open: a load one descriptor short fails here every time, not
    // only when another thread takes the one a copy gave back.
    child.exitFd = int(syscall(SYS_pidfd_open, pid, 0));
    const int watchError = errno;
    closeCopies();
    if (child.exitFd < 0) {
        KillChild(pid, SharedMemory(), std::move(start));
        why = CannotStart(watchError);
        return child;
    }
    child.pid = pid;
    child.start = std::move(start);
    return child;
}

// Waits for the child while looking at the stop: it wakes when the child ends or a stop signals the
// load's event, never on a clock. True with the child's wait status when it ended by itself (-1:
// another part of the program took it); false when the stop came first.
bool WaitForChild(const Child& child, const WakeEvent& wake, const ByteReader& in, int& status) {
    bool ended = false;
    while (!ended && !in.Stopped()) {
        pollfd p[2] = {{wake.Fd(), POLLIN, 0}, {child.exitFd, POLLIN, 0}};
        poll(p, 2, -1);
        wake.Clear();
        ended = p[1].revents != 0;
    }
    if (!ended) return false;
    if (!Reap(child.pid, status)) status = -1;
    return true;
}

// The killed children not yet waited for, and how the last ones ended. Never destroyed: their
// threads may outlive static objects.
struct Killed {
    std::mutex mutex;
    std::condition_variable gone;
    int left = 0;
    static constexpr size_t kKept = 64;
    std::deque<std::pair<pid_t, int>> ended;  // pid and wait status, the latest last
};
Killed& KilledChildren() {
    static Killed* const killed = new Killed;
    return *killed;
}

// Kills a child whose load was stopped. Its memory goes back to the system while it ends, which takes
// tens of milliseconds for a camera photo's decode: a thread of its own waits for that, and then
// releases the shared memory, so that the stop does not.
void KillChild(pid_t pid, SharedMemory memory, std::unique_ptr<ChildStart> start, ChildMemory share) {
    kill(pid, SIGKILL);
    Killed& killed = KilledChildren();
    {
        std::lock_guard lock(killed.mutex);
        ++killed.left;
    }
    // Kept until the child has been waited for: it may run on for a moment after the kill, on its
    // start's stack, and its memory is the system's again only then.
    struct Kept {
        SharedMemory memory;
        std::unique_ptr<ChildStart> start;
        ChildMemory share;
    };
    auto kept = std::unique_ptr<Kept>(new Kept{std::move(memory), std::move(start), std::move(share)});
    const auto reap = [pid, &killed](std::unique_ptr<Kept> kept) {
        int status = 0;
        if (!Reap(pid, status)) status = -1;
        // Given back before the child counts as gone: its memory, descriptor and share of the machine.
        kept.reset();
        std::lock_guard lock(killed.mutex);
        killed.ended.emplace_back(pid, status);
        if (killed.ended.size() > Killed::kKept) killed.ended.pop_front();
        if (--killed.left == 0) killed.gone.notify_all();
    };
    // The thread owns what is kept from its start; a thread that cannot start leaves it here.
    Kept* const handed = kept.get();
    try {
        std::thread([reap, handed] { reap(std::unique_ptr<Kept>(handed)); }).detach();
        kept.release();
    } catch (const std::system_error&) {
        reap(std::move(kept));
    }
}

// Why a child that ended by itself gave no picture, from its status and its answer's state; empty
// when it answered.
std::string HowItEnded(int status, int32_t state) {
    if (status != -1 && WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        return name ? std::string("image decoder killed by SIG") + name
                    : "image decoder killed by signal " + std::to_string(WTERMSIG(status));
    }
    if (status != -1 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
        return "image decoder failed with exit code " + std::to_string(WEXITSTATUS(status));
    if (state != Done && state != Refused) return "image decoder ended without an answer";
    return {};
}

}  // namespace

const std::string& DecoderProgram() {
    static const std::string program = [] {
        const std::string folder = OwnFolder();
        return folder.empty() ? std::string() : folder + "/" + kDecoderProgramName;
    }();
    return program;
}

void WakeStoppedLoads() {
    Waiting& waiting = WaitingLoads();
    std::lock_guard lock(waiting.mutex);
    const uint64_t one = 1;
    // A write that finds the count full leaves the load woken all the same.
    for (const int fd : waiting.events) {
        [[maybe_unused]] const ssize_t put = write(fd, &one, sizeof one);
    }
    for (const std::function<void()>* wake : waiting.listeners) (*wake)();
}

StopListener::StopListener(std::function<void()> wake) : m_wake(std::move(wake)) {
    Waiting& waiting = WaitingLoads();
    std::lock_guard lock(waiting.mutex);
    waiting.listeners.push_back(&m_wake);
}

StopListener::~StopListener() {
    Waiting& waiting = WaitingLoads();
    std::lock_guard lock(waiting.mutex);
    std::erase(waiting.listeners, &m_wake);
}

bool LoadInChild(ByteReader& in, const LoadJob& job, uint64_t codeStream, int32_t maxW, int32_t maxH, uint64_t needs,
                 TDibImg& img, std::string& why) {
    if (maxW <= 0 || maxH <= 0 || maxW > kMaxSide || maxH > kMaxSide) {
        why = maxW <= 0 || maxH <= 0 ? "image has no pixels" : "image too large";
        return false;
    }
    // Made first: from here on a stop reaches the load, and a load that cannot be woken by one
    // starts no child.
    const WakeEvent wake;
    if (wake.Fd() < 0) {
        why = CannotStart(wake.Error());
        return false;
    }
    // A file is read by the child itself: copied here, a camera photo's tens of megabytes would be
    // read twice and, at a stop, take the program's end as long again to give back.
    const int inputFd = in.FileDescriptor();
    const uint64_t inputBytes = inputFd >= 0 ? 0 : in.Size();
    const uint64_t outputBytes = uint64_t(DibStride(size_t(maxW), 24)) * uint64_t(maxH);
    const uint64_t inputAt = RequestPageUp(sizeof(ChildRequest)), outputAt = inputAt + RequestPageUp(inputBytes);
    SharedMemory memory;
    if (!memory.Create(outputAt + RequestPageUp(outputBytes))) {
        why = errno == EMFILE || errno == ENFILE ? CannotStart(errno) : "out of memory";
        return false;
    }

    // Bytes in memory, copied in parts so that a stop ends the copy too; a short read ends the data.
    uint64_t have = 0;
    in.Seek(0);
    while (have < inputBytes && !in.Stopped()) {
        const size_t n = size_t(std::min<uint64_t>(kReadPart, inputBytes - have));
        const size_t got = in.Read(memory.At(inputAt + have), n);
        have += got;
        if (got < n) break;
    }
    if (StopsHere(in, why)) return false;

    ChildRequest& req = *new (memory.At(0)) ChildRequest{.magic = kRequestMagic,
                                                         .version = kRequestVersion,
                                                         .boxW = job.maxW,
                                                         .boxH = job.maxH,
                                                         .maxPictureBytes = job.maxPictureBytes,
                                                         .outW = maxW,
                                                         .outH = maxH,
                                                         .codeStream = codeStream,
                                                         .inputInFile = inputFd >= 0,
                                                         .inputAt = inputAt,
                                                         .inputBytes = have,
                                                         .outputAt = outputAt,
                                                         .outputBytes = outputBytes};
    // Room among what the other children hold, for the child's data and the picture it writes here.
    ChildMemory share;
    if (!share.Take(needs + outputBytes, in)) {
        why = kLoadStopped;
        return false;
    }
    Child child = StartChild(memory, inputFd, why);
    if (child.pid <= 0) return false;
    in.ChildStarted(child.pid);
    int status = 0;
    const bool ended = WaitForChild(child, wake, in, status);
    close(child.exitFd);
    if (!ended) {
        KillChild(child.pid, std::move(memory), std::move(child.start), std::move(share));
        why = kLoadStopped;
        return false;
    }
    if (child.start->execError != 0) {
        why = CannotRun(child.start->execError);
        return false;
    }

    // The child wrote the answer; read once, each field is checked before it is used.
    const int32_t state = StateOf(req);
    why = HowItEnded(status, state);
    if (!why.empty()) return false;
    if (state == Refused) {
        why.assign(req.why, strnlen(req.why, sizeof req.why));
        if (why.empty()) why = "image decoder refused the picture";
        return false;
    }
    const int32_t width = req.width, height = req.height;
    if (width < 1 || height < 1 || width > maxW || height > maxH) {
        why = "picture larger than its header said";
        return false;
    }
    if (!img.CreateDib(width, height, 0, 0)) {
        why = "out of memory";
        return false;
    }
    std::memcpy(img.Pixels(), memory.At(outputAt), img.ImageBytes());
    img.FileWidth = req.fileWidth;
    img.FileHeight = req.fileHeight;
    return true;
}

void KillLiveChildren() {
    for (pid_t& slot : g_live)
        if (const pid_t pid = LiveSlot(slot).load(); pid > 0) kill(pid, SIGKILL);
}

bool WaitForKilledLoads(std::chrono::milliseconds limit) {
    Killed& killed = KilledChildren();
    std::unique_lock lock(killed.mutex);
    return killed.gone.wait_for(lock, limit, [&killed] { return killed.left == 0; });
}

bool KilledChildStatus(int pid, int& status) {
    Killed& killed = KilledChildren();
    std::lock_guard lock(killed.mutex);
    for (auto it = killed.ended.rbegin(); it != killed.ended.rend(); ++it)
        if (it->first == pid) {
            status = it->second;
            return true;
        }
    return false;
}

}  // namespace OrbImgUt
