#include "imglib/child_load.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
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

// The children alive now, each in a slot of its own, for KillLiveChildren: plain atomics, so that
// a signal handler may read them. More children than slots are not expected: a pool runs at most a
// few dozen loads at once.
constexpr size_t kLiveSlots = 256;
std::atomic<pid_t> g_live[kLiveSlots];

void NoteLive(pid_t pid) {
    for (std::atomic<pid_t>& slot : g_live) {
        pid_t none = 0;
        if (slot.compare_exchange_strong(none, pid)) return;
    }
}

void NoteGone(pid_t pid) {
    for (std::atomic<pid_t>& slot : g_live) {
        pid_t was = pid;
        if (slot.compare_exchange_strong(was, 0)) return;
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
    WakeEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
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
    // Nothing to read once a wake has been taken: the event is not blocking.
    void Clear() const {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(m_fd, &count, sizeof count);
    }

private:
    int m_fd;
};

// Starts the decoding child on the request in `memory`, with the file `inputFd` (-1: none); 0 with
// a reason when it cannot. The group signals stay blocked from before the child exists until it
// ignores them itself; every other signal is the system's default in it.
pid_t SpawnChild(const SharedMemory& memory, int inputFd, std::string& why) {
    const std::string& program = DecoderProgram();
    char name[sizeof kDecoderProgramName];
    std::memcpy(name, kDecoderProgramName, sizeof name);
    char parent[24];
    std::snprintf(parent, sizeof parent, "%d", int(getpid()));
    char* argv[] = {name, parent, nullptr};

    // Copies numbered above the child's descriptors: putting one in place never overwrites the other.
    const int shared = fcntl(memory.Fd(), F_DUPFD_CLOEXEC, kInputFd + 1);
    const int input = inputFd >= 0 ? fcntl(inputFd, F_DUPFD_CLOEXEC, kInputFd + 1) : -1;
    const auto closeCopies = [&] {
        for (const int fd : {shared, input})
            if (fd >= 0) close(fd);
    };
    if (shared < 0 || (inputFd >= 0 && input < 0)) {
        closeCopies();
        why = "image decoder cannot be started: no descriptor left";
        return 0;
    }
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&files, shared, kRequestFd);
    if (input >= 0) posix_spawn_file_actions_adddup2(&files, input, kInputFd);
    // Only what the request names: no descriptor the program left inheritable.
    posix_spawn_file_actions_addclosefrom_np(&files, kInputFd + 1);
    const sigset_t group = GroupSignals();
    sigset_t others;
    sigfillset(&others);
    for (const int sig : kGroupSignals) sigdelset(&others, sig);
    sigdelset(&others, SIGKILL);
    sigdelset(&others, SIGSTOP);
    posix_spawnattr_setsigdefault(&attr, &others);
    posix_spawnattr_setsigmask(&attr, &group);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &group, &before);
    pid_t pid = 0;
    const int error = program.empty() ? ENOENT : posix_spawn(&pid, program.c_str(), &files, &attr, argv, environ);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    closeCopies();
    if (error == 0) {
        NoteLive(pid);
        return pid;
    }
    why = error == ENOENT || error == EACCES ? "image decoder program not found"
                                             : "image decoder cannot be started: " + std::string(std::strerror(error));
    return 0;
}

// Waits for the child while looking at the stop: it wakes when the child ends or a stop signals the
// load's event, never on a clock. True with the child's wait status when it ended by itself (-1:
// another part of the program took it); false when the stop came first.
bool WaitForChild(pid_t pid, const ByteReader& in, int& status) {
    const WakeEvent wake;
    const int exitFd = int(syscall(SYS_pidfd_open, pid, 0));
    if (exitFd < 0) {
        // Only a system without process descriptors; the child cannot be watched for its end, so it
        // is waited for whole.
        if (!Reap(pid, status)) status = -1;
        return true;
    }
    bool ended = false;
    while (!ended && !in.Stopped()) {
        pollfd p[2] = {{wake.Fd(), POLLIN, 0}, {exitFd, POLLIN, 0}};
        poll(p, 2, -1);
        wake.Clear();
        ended = p[1].revents != 0;
    }
    close(exitFd);
    if (!ended) return false;
    if (!Reap(pid, status)) status = -1;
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
void KillChild(pid_t pid, SharedMemory memory) {
    kill(pid, SIGKILL);
    Killed& killed = KilledChildren();
    {
        std::lock_guard lock(killed.mutex);
        ++killed.left;
    }
    const auto reap = [pid, &killed](SharedMemory) {
        int status = 0;
        if (!Reap(pid, status)) status = -1;
        std::lock_guard lock(killed.mutex);
        killed.ended.emplace_back(pid, status);
        if (killed.ended.size() > Killed::kKept) killed.ended.pop_front();
        if (--killed.left == 0) killed.gone.notify_all();
    };
    try {
        std::thread(reap, std::move(memory)).detach();
    } catch (const std::system_error&) {
        reap(std::move(memory));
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

bool LoadInChild(ByteReader& in, const LoadJob& job, uint64_t codeStream, int32_t maxW, int32_t maxH, TDibImg& img,
                 std::string& why) {
    if (maxW <= 0 || maxH <= 0 || maxW > kMaxSide || maxH > kMaxSide) {
        why = maxW <= 0 || maxH <= 0 ? "image has no pixels" : "image too large";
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
        why = "out of memory";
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
    const pid_t pid = SpawnChild(memory, inputFd, why);
    if (pid <= 0) return false;
    in.ChildStarted(pid);
    int status = 0;
    if (!WaitForChild(pid, in, status)) {
        KillChild(pid, std::move(memory));
        why = kLoadStopped;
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
    for (const std::atomic<pid_t>& slot : g_live)
        if (const pid_t pid = slot.load(); pid > 0) kill(pid, SIGKILL);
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
