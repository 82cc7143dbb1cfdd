// The decoding child of a JPEG-2000 load that may be stopped: a child that dies or cannot be found
// fails the load, which never decodes here instead; the signals sent to a whole process group do not
// reach it; a request it cannot trust ends it with a failure and nothing written; and a program finds
// its child beside its own file, however it was started.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/child_load.h"
#include "imglib/child_request.h"
#include "imglib/jp2_decode.h"
#include "imglib/jp2_header.h"
#include "imglib/load_img.h"
#include "tests/imglib/jp2_test_files.h"
#include "tests/imglib/reader_test_util.h"
#include "tests/support/fresh_process.h"
#include "tests/support/proc_stat.h"
#include "tools/lib/grainy_photo.h"

extern char** environ;

using namespace OrbImgUt;
using readertest::kHangGuard;
using readertest::RunGuarded;

namespace {

constexpr int kPhotoW = 96, kPhotoH = 64;

const std::vector<uint8_t>& SmallJp2() {
    static const std::vector<uint8_t> file = grainy::Saved(*grainy::Photo(kPhotoW, kPhotoH), ImgType::Jp2);
    return file;
}

struct Outcome {
    bool ok = false;
    std::string why;
    std::unique_ptr<TDibImg> img = std::make_unique<TDibImg>();
    int children = 0;
};

// A load of the bytes that may be stopped (it never is), so it decodes in a child; `atStart` sees the
// child as soon as it exists.
Outcome LoadStoppable(const std::vector<uint8_t>& bytes, const std::function<void(int pid)>& atStart = {}) {
    Outcome out;
    RunGuarded([&] {
        const std::atomic<bool> never{false};
        LoadJob job;
        job.type = ImgType::Jp2;
        job.stop = &never;
        ByteReader in(bytes);
        in.WatchChild([&](int pid) {
            ++out.children;
            if (atStart) atStart(pid);
        });
        out.ok = LoadFrom(in, job, *out.img, out.why);
    });
    return out;
}

// The decode of the bytes in this process: what the child must give.
Outcome LoadHere(const std::vector<uint8_t>& bytes) {
    Outcome out;
    out.ok = readertest::DecodeJp2Here(bytes, LoadJob{}, *out.img, out.why);
    return out;
}

int PidfdOpen(int pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSignal(int fd, int sig) { return int(syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0)); }

// Waits for a process this one started and takes its status and its peak memory (kilobytes); one
// that has not ended within the hang guard is killed, and false.
bool WaitGuarded(pid_t pid, int& status, long* peakKb = nullptr) {
    const int exitFd = PidfdOpen(pid);
    pollfd p{exitFd, POLLIN, 0};
    const bool ended = poll(&p, 1, int(std::chrono::milliseconds(kHangGuard).count())) == 1;
    close(exitFd);
    if (!ended) kill(pid, SIGKILL);
    rusage use{};
    wait4(pid, &status, 0, &use);
    if (peakKb) *peakKb = use.ru_maxrss;
    return ended;
}

// The strings as a null-ended list, for a program's arguments or environment.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// ---- A child that dies.

struct Death {
    const char* name;
    int sig;
    const char* why;
};

class AChildKilledAsItStarts : public ::testing::TestWithParam<Death> {};

// Killed before it has taken its request, by the system's memory killer or anyone: the photo fails
// with the reason, and is not decoded here instead (which would give the picture).
TEST_P(AChildKilledAsItStarts, FailsTheLoadWithNoDecodeHere) {
    const Death& d = GetParam();
    ASSERT_TRUE(LoadHere(SmallJp2()).ok);
    const Outcome o = LoadStoppable(SmallJp2(), [&](int pid) { kill(pid, d.sig); });
    EXPECT_EQ(o.children, 1);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.why, d.why);
}

INSTANTIATE_TEST_SUITE_P(Signals, AChildKilledAsItStarts,
                         ::testing::Values(Death{"kill", SIGKILL, "image decoder killed by SIGKILL"},
                                           Death{"user_signal", SIGUSR1, "image decoder killed by SIGUSR1"}),
                         [](const ::testing::TestParamInfo<Death>& i) { return std::string(i.param.name); });

// A terminal's Ctrl+C or Ctrl+\, a logout's hang-up and a service manager's end reach every process
// of the group; the child's parent acts on them, and the child decodes on until it has answered or
// the parent kills it. Sent from the moment it exists, before any code of its own has run, and again
// and again until it ends.
TEST(AChild, IgnoresTheSignalsOfItsGroup) {
    const Outcome here = LoadHere(SmallJp2());
    ASSERT_TRUE(here.ok) << here.why;
    std::atomic<bool> done{false};
    std::thread sender;
    const Outcome o = LoadStoppable(SmallJp2(), [&](int pid) {
        // Through a process descriptor: once the child is gone, its number may be another's.
        const int fd = PidfdOpen(pid);
        ASSERT_GE(fd, 0);
        for (const int sig : kGroupSignals) PidfdSignal(fd, sig);
        sender = std::thread([fd, &done] {
            for (bool alive = true; alive && !done;)
                for (const int sig : kGroupSignals) alive = alive && PidfdSignal(fd, sig) == 0;
            close(fd);
        });
    });
    done = true;
    if (sender.joinable()) sender.join();
    ASSERT_TRUE(o.ok) << o.why;
    readertest::ExpectSame(*o.img, *here.img);
}

// ---- A child that cannot run its exec yet.

// The file a process runs, as its /proc entry names it.
std::string ExeOf(int pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().toStdString();
}

// Waits until the process is stopped; false when it ended first, or never stops.
bool WaitUntilStopped(int pid) {
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
        const std::optional<ProcStat> s = ReadProcStat(pid_t(pid));
        if (!s || !s->Alive()) return false;
        if (s->State() == 'T') return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The child of a stopped load was ended by the kill: its wait status says so.
void ExpectKilled(int pid) {
    int status = 0;
    ASSERT_TRUE(KilledChildStatus(pid, status)) << "the child was not killed";
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// Waits for a load's step within the hang guard; a load that never gets there ends the test
// program, as nothing else could end its thread.
template <typename T>
void AwaitLoad(const std::future<T>& step, const char* what) {
    if (step.wait_for(kHangGuard) == std::future_status::ready) return;
    std::fprintf(stderr, "%s: the test program ends here\n", what);
    std::_Exit(1);
}

// How a child stopped before its exec is ended, and what its load then says.
struct PreExecEnd {
    const char* name;
    void (*end)(std::atomic<bool>& stop);
    const char* why;
};

class AChildStoppedBeforeItsExec : public ::testing::TestWithParam<PreExecEnd> {};

// A child stopped as soon as it exists, before its exec (from outside, by a debugger, or by an exec
// held on a hung file system), holds neither its load's start nor its end: the load waits for it as
// for any child, and a stop kills it and ends the load; a program that leaves at once kills it from
// the table of live children, where it is from its start. Stopped by the program's hook for tests,
// in a process of its own that reads it first.
TEST_P(AChildStoppedBeforeItsExec, EndsItsLoad) {
    if (TestPartHere().isEmpty()) return RunTestPart(QStringLiteral("stopped before exec"));
    setenv("TAVROSS_TEST_STOP_CHILD_BEFORE_EXEC", "1", 1);
    std::atomic<bool> stop{false};
    LoadJob job;
    job.type = ImgType::Jp2;
    job.stop = &stop;
    Outcome o;
    std::promise<int> started;
    const std::future<void> done = std::async(std::launch::async, [&] {
        ByteReader in(SmallJp2());
        in.WatchChild([&started](int pid) { started.set_value(pid); });
        o.ok = LoadFrom(in, job, *o.img, o.why);
    });
    std::future<int> child = started.get_future();
    AwaitLoad(child, "the load's start waits for its child");
    const int pid = child.get();
    EXPECT_TRUE(WaitUntilStopped(pid)) << "the child did not stop";
    EXPECT_NE(ExeOf(pid), QFileInfo(QString::fromStdString(DecoderProgram())).canonicalFilePath().toStdString())
        << "the child ran its exec";
    GetParam().end(stop);
    AwaitLoad(done, "the load waits for its child");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.why, GetParam().why);
    ASSERT_TRUE(WaitForKilledLoads(kHangGuard)) << "the child is still there";
    if (o.why == kLoadStopped) ExpectKilled(pid);
    EXPECT_EQ(readertest::Children(), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AChildStoppedBeforeItsExec,
    ::testing::Values(PreExecEnd{"by_its_loads_stop",
                                 [](std::atomic<bool>& stop) {
                                     stop = true;
                                     WakeStoppedLoads();
                                 },
                                 kLoadStopped},
                      PreExecEnd{"with_the_live_children", [](std::atomic<bool>&) { KillLiveChildren(); },
                                 "image decoder killed by SIGKILL"}),
    [](const ::testing::TestParamInfo<PreExecEnd>& i) { return std::string(i.param.name); });

// ---- A load with no descriptor left.

// How many descriptors this process has open.
int OpenDescriptors() {
    return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// While it lives, the process may open `free` descriptors more and no more: its limit lowered and
// the table below it taken.
class DescriptorsLeft {
public:
    explicit DescriptorsLeft(int free) {
        const int spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
        getrlimit(RLIMIT_NOFILE, &m_was);
        rlimit low = m_was;
        low.rlim_cur = std::min<rlim_t>(m_was.rlim_cur, 512);
        m_lowered = spare >= 0 && setrlimit(RLIMIT_NOFILE, &low) == 0;
        for (int fd = 0; m_lowered && (fd = fcntl(spare, F_DUPFD_CLOEXEC, 0)) >= 0;) m_taken.push_back(fd);
        m_full = m_lowered && errno == EMFILE;
        if (spare >= 0) m_taken.push_back(spare);
        for (int i = 0; i < free && !m_taken.empty(); ++i) {
            close(m_taken.back());
            m_taken.pop_back();
        }
    }
    ~DescriptorsLeft() {
        for (const int fd : m_taken) close(fd);
        if (m_lowered) setrlimit(RLIMIT_NOFILE, &m_was);
    }
    DescriptorsLeft(const DescriptorsLeft&) = delete;
    DescriptorsLeft& operator=(const DescriptorsLeft&) = delete;
    bool Full() const { return m_full; }

private:
    rlimit m_was{};
    bool m_lowered = false;
    bool m_full = false;
    std::vector<int> m_taken;
};

// A load started with fewer descriptors than it needs (those of its shared memory, of the event
// that a stop signals, of the child's end) fails with that reason, where it would have waited for
// its child without seeing a stop; with enough, it starts its child, stopped here so that it
// cannot end by itself, and the stop ends it. Either way no child and no descriptor is left.
TEST(ALoadWithFewDescriptors, FailsWithTheReasonOrEndsAtItsStop) {
    constexpr char kNoneLeft[] = "image decoder cannot be started: no descriptor left";
    // A load whose child is stopped here as soon as the load has it; the child, 0 when there was none.
    const auto load = [](Outcome& o) {
        int child = 0;
        RunGuarded([&] {
            std::atomic<bool> stop{false};
            LoadJob job;
            job.type = ImgType::Jp2;
            job.stop = &stop;
            ByteReader in(SmallJp2());
            in.WatchChild([&](int pid) {
                child = pid;
                kill(pid, SIGSTOP);
                stop = true;
                WakeStoppedLoads();
            });
            o.ok = LoadFrom(in, job, *o.img, o.why);
        });
        return child;
    };
    // Once with every descriptor it wants, first: the decoder is found, and the sanitizers have
    // seen the types of a load, which they would look up through a new pipe where none can be made.
    Outcome first;
    ASSERT_NE(load(first), 0) << first.why;
    ASSERT_TRUE(WaitForKilledLoads(kHangGuard));
    bool started = false;
    for (int free = 0; !started && free < 16; ++free) {
        SCOPED_TRACE("descriptors left: " + std::to_string(free));
        const int before = OpenDescriptors();
        int child = 0;
        Outcome o;
        {
            const DescriptorsLeft left(free);
            ASSERT_TRUE(left.Full()) << "the descriptor table could not be filled";
            child = load(o);
        }
        started = child != 0;
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.why, started ? std::string(kLoadStopped) : std::string(kNoneLeft));
        ASSERT_TRUE(WaitForKilledLoads(kHangGuard)) << "the child is still there";
        if (started) ExpectKilled(child);
        EXPECT_EQ(readertest::Children(), std::vector<int>{});
        const auto until = std::chrono::steady_clock::now() + kHangGuard;
        while (OpenDescriptors() > before && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(OpenDescriptors(), before) << "a descriptor was left open";
    }
    EXPECT_TRUE(started) << "no load started its child";
}

// ---- Requests the child cannot trust.

// A run of the child program by hand, as a parent would start it.
struct ChildRun {
    std::vector<uint8_t> memory;  // what descriptor 3 holds
    bool shared = true;           // sealed shared memory; false: a plain file
    bool sealed = true;
    bool descriptor = true;       // anything at descriptor 3
    std::vector<std::string> args{"parent"};  // "parent": this process's id
    bool inputFile = false;       // the photo as a file at descriptor 4
    std::vector<uint8_t> photo = SmallJp2();
    bool inputPipe = false;       // a pipe at descriptor 4

    ChildRequest& Header() { return *reinterpret_cast<ChildRequest*>(memory.data()); }
};

// Where the small photo's code stream starts, as a parent reads it from the header.
uint64_t SmallCodeStream() {
    ByteReader in(SmallJp2());
    Jp2Header h;
    std::string why;
    return ReadJp2Header(in, h, why) ? h.codeStream : 0;
}

// A well-formed request for a photo of outW x outH pixels (the small one by default), from memory:
// the request page, the photo, the picture.
ChildRun GoodRun(const std::vector<uint8_t>& photo = SmallJp2(), int32_t outW = kPhotoW, int32_t outH = kPhotoH,
                 uint64_t codeStream = SmallCodeStream()) {
    const uint64_t inputAt = RequestPageUp(sizeof(ChildRequest));
    const uint64_t outputAt = inputAt + RequestPageUp(photo.size());
    const uint64_t outputBytes = uint64_t(outH) * DibStride(size_t(outW), 24);
    ChildRun run;
    run.photo = photo;
    run.memory.resize(outputAt + RequestPageUp(outputBytes));
    new (run.memory.data()) ChildRequest{.magic = kRequestMagic,
                                         .version = kRequestVersion,
                                         .maxPictureBytes = kMaxDibBytes,
                                         .outW = outW,
                                         .outH = outH,
                                         .codeStream = codeStream,
                                         .inputAt = inputAt,
                                         .inputBytes = photo.size(),
                                         .outputAt = outputAt,
                                         .outputBytes = outputBytes};
    std::memcpy(run.memory.data() + inputAt, photo.data(), photo.size());
    return run;
}

// Every file and folder under `dir`.
QStringList Everything(const QString& dir) {
    QStringList out;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        out << f.filePath();
        if (f.isDir() && !f.isSymLink()) out << Everything(f.filePath());
    }
    return out;
}

struct Ended {
    int status = -1;
    long peakKb = 0;              // its peak resident memory
    std::vector<uint8_t> memory;  // as the child left it
};

// Starts the child program on the run with a home and settings folders of its own, and waits for it.
Ended RunChild(ChildRun run, const QString& home) {
    Ended out;
    const std::string program = DecoderProgram();
    if (program.empty()) {
        ADD_FAILURE() << "no decoder program";
        return out;
    }
    int fd = -1;
    if (run.shared) {
        fd = memfd_create("request", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    } else {
        fd = open(QFile::encodeName(home + "/../request").constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (fd < 0 || write(fd, run.memory.data(), run.memory.size()) != ssize_t(run.memory.size())) {
        ADD_FAILURE() << "no memory for the request";
        return out;
    }
    if (run.shared && run.sealed) fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    int pipeFds[2] = {-1, -1};
    int input = -1;
    if (run.inputPipe && pipe2(pipeFds, O_CLOEXEC) == 0) input = pipeFds[0];
    QTemporaryDir photoDir;
    if (run.inputFile) {
        QFile photo(photoDir.filePath("photo.jp2"));
        if (photo.open(QIODevice::WriteOnly)) photo.write(reinterpret_cast<const char*>(run.photo.data()), qint64(run.photo.size()));
        photo.close();
        input = open(QFile::encodeName(photo.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    }

    std::vector<std::string> args{kDecoderProgramName};
    for (const std::string& a : run.args) args.push_back(a == "parent" ? std::to_string(getpid()) : a);
    const std::vector<char*> argv = Pointers(args);
    const QByteArray homeName = QFile::encodeName(home);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_", 4) != 0) env.emplace_back(*e);
    for (const char* var : {"HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME="})
        env.push_back(var + homeName.toStdString());
    const std::vector<char*> envp = Pointers(env);

    // Numbered above the child's descriptors, so that putting one in place never overwrites the other.
    const int request = fcntl(fd, F_DUPFD_CLOEXEC, kInputFd + 1);
    const int photo = input >= 0 ? fcntl(input, F_DUPFD_CLOEXEC, kInputFd + 1) : -1;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (run.descriptor) posix_spawn_file_actions_adddup2(&files, request, kRequestFd);
    if (photo >= 0) posix_spawn_file_actions_adddup2(&files, photo, kInputFd);
    posix_spawn_file_actions_addclosefrom_np(&files, run.descriptor ? (photo >= 0 ? kInputFd + 1 : kInputFd) : kRequestFd);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    for (const int d : {input, photo, request, pipeFds[1]})
        if (d >= 0) close(d);
    if (error != 0) {
        ADD_FAILURE() << "the decoder program did not start: " << std::strerror(error);
        close(fd);
        return out;
    }
    if (!WaitGuarded(pid, out.status, &out.peakKb)) ADD_FAILURE() << "the decoder program did not end";
    out.memory.resize(run.memory.size());
    if (pread(fd, out.memory.data(), out.memory.size(), 0) != ssize_t(out.memory.size())) out.memory.clear();
    close(fd);
    return out;
}

struct BadRequest {
    const char* name;
    void (*spoil)(ChildRun&);
};

class TheDecoderProgram : public ::testing::TestWithParam<BadRequest> {};

// Ends with its failure code, having written neither its memory nor anything in its home.
TEST_P(TheDecoderProgram, RefusesABadRequestWritingNothing) {
    ChildRun run = GoodRun();
    GetParam().spoil(run);
    QTemporaryDir place;
    ASSERT_TRUE(QDir(place.path()).mkdir("home"));
    const QString home = place.filePath("home");
    const Ended e = RunChild(run, home);
    ASSERT_TRUE(WIFEXITED(e.status)) << "status " << e.status;
    EXPECT_EQ(WEXITSTATUS(e.status), kBadRequest);
    EXPECT_TRUE(e.memory == run.memory) << "the request's memory was written";
    EXPECT_EQ(Everything(home), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TheDecoderProgram,
    ::testing::Values(
        BadRequest{"no_descriptor", [](ChildRun& r) { r.descriptor = false; }},
        BadRequest{"a_plain_file", [](ChildRun& r) { r.shared = false; }},
        BadRequest{"memory_not_sealed", [](ChildRun& r) { r.sealed = false; }},
        BadRequest{"memory_smaller_than_a_request", [](ChildRun& r) { r.memory.resize(sizeof(ChildRequest) - 8); }},
        BadRequest{"wrong_magic", [](ChildRun& r) { r.Header().magic ^= 1; }},
        BadRequest{"older_version", [](ChildRun& r) { r.Header().version = kRequestVersion - 1; }},
        BadRequest{"already_taken", [](ChildRun& r) { r.Header().state = Started; }},
        BadRequest{"input_past_the_end", [](ChildRun& r) { r.Header().inputBytes = r.memory.size(); }},
        BadRequest{"input_over_the_request", [](ChildRun& r) { r.Header().inputAt = 0; }},
        BadRequest{"output_past_the_end", [](ChildRun& r) { r.Header().outputAt = r.memory.size() - 4096 + 1; }},
        BadRequest{"output_size_wraps", [](ChildRun& r) { r.Header().outputBytes = ~uint64_t{0} - 4095; }},
        BadRequest{"picture_past_the_side_cap", [](ChildRun& r) { r.Header().outW = int32_t(kMaxSide) + 1; }},
        BadRequest{"picture_of_no_pixels", [](ChildRun& r) { r.Header().outH = 0; }},
        BadRequest{"budget_past_the_cap", [](ChildRun& r) { r.Header().maxPictureBytes = kMaxDibBytes + 1; }},
        BadRequest{"input_file_missing", [](ChildRun& r) { r.Header().inputInFile = 1; }},
        BadRequest{"input_not_a_file", [](ChildRun& r) { r.Header().inputInFile = 1, r.inputPipe = true; }},
        BadRequest{"no_parent", [](ChildRun& r) { r.args.clear(); }},
        BadRequest{"another_parent", [](ChildRun& r) { r.args = {"1"}; }},
        BadRequest{"parent_not_a_number", [](ChildRun& r) { r.args = {"12ab"}; }},
        BadRequest{"more_arguments", [](ChildRun& r) { r.args.push_back("--help"); }}),
    [](const ::testing::TestParamInfo<BadRequest>& i) { return std::string(i.param.name); });

// The same runs with the request whole answer it: the spoilt field above is what was refused.
TEST(DecoderProgram, AnswersAGoodRequestFromMemoryOrFile) {
    const Outcome here = LoadHere(SmallJp2());
    ASSERT_TRUE(here.ok) << here.why;
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from the file" : "from memory");
        ChildRun run = GoodRun();
        if (fromFile) run.Header().inputInFile = 1, run.inputFile = true;
        QTemporaryDir place;
        ASSERT_TRUE(QDir(place.path()).mkdir("home"));
        const Ended e = RunChild(run, place.filePath("home"));
        ASSERT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << "status " << e.status;
        ASSERT_EQ(e.memory.size(), run.memory.size());
        const ChildRequest& answer = *reinterpret_cast<const ChildRequest*>(e.memory.data());
        ASSERT_EQ(answer.state, Done) << answer.why;
        ASSERT_EQ(answer.width, kPhotoW);
        ASSERT_EQ(answer.height, kPhotoH);
        EXPECT_EQ(0, std::memcmp(e.memory.data() + answer.outputAt, here.img->Pixels(), here.img->ImageBytes()));
        EXPECT_EQ(Everything(place.filePath("home")), QStringList{});
    }
}

// ---- The child's memory.

// A small file whose headers ask the decoder for a 30000 x 30000 tile in 16 x 16 code-blocks (with
// no limit, the decoder's structures grow to gigabytes over many seconds), alone on a page: the load
// fails with a reason from the program's reading of its headers, and the child, asked all the same,
// declines it or fails once its data reached its limit, not ended by the system's memory killer nor crashed, and its peak memory stays below that limit. A camera's photo
// decodes within the same limit (Jp2InAChild in load_bounds_test.cpp).
TEST(DecoderProgram, AFileThatAsksTooMuchFailsWithinTheChildsLimit) {
    const std::vector<uint8_t> huge = readertest::HugeOneTileJp2();
    ByteReader in(huge);
    Jp2Header h;
    std::string why;
    ASSERT_TRUE(ReadJp2Header(in, h, why)) << why;
    ASSERT_EQ(h.width, 30000);
    ASSERT_EQ(h.ihdrWidth, 30000);
    constexpr int32_t kWindowW = 1280, kWindowH = 800;

    const Outcome load = [&] {
        Outcome out;
        LoadJob job;
        job.type = ImgType::Jp2;
        job.maxW = kWindowW;
        job.maxH = kWindowH;
        ByteReader bytes(huge);
        bytes.WatchChild([&out](int) { ++out.children; });
        RunGuarded([&] { out.ok = LoadFrom(bytes, job, *out.img, out.why); });
        return out;
    }();
    // Declined by the program from its headers: no child is started for it.
    EXPECT_EQ(load.children, 0);
    EXPECT_FALSE(load.ok);
    EXPECT_FALSE(load.why.empty());
    EXPECT_EQ(load.why.find("killed"), std::string::npos) << load.why;
    RecordProperty("why", load.why);

    const ReducedSize size = ReduceToFit(h.width, h.height, kWindowW, kWindowH);
    ChildRun run = GoodRun(huge, size.w, size.h, h.codeStream);
    run.Header().boxW = kWindowW;
    run.Header().boxH = kWindowH;
    QTemporaryDir place;
    ASSERT_TRUE(QDir(place.path()).mkdir("home"));
    const Ended e = RunChild(run, place.filePath("home"));
    EXPECT_TRUE(WIFEXITED(e.status)) << "status " << e.status;
    // The most any picture's decode may take: the file's own level needs far less, which is its limit.
    const uint64_t limit = kMaxJp2DecodeBytes;
    EXPECT_LT(uint64_t(e.peakKb) * 1024, limit) << "peak " << e.peakKb << " kB";
    RecordProperty("peak_kb", std::to_string(e.peakKb));
}

// ---- Where the program is.

constexpr char kExpectVar[] = "TAVROSS_TEST_EXPECT_DECODER";
constexpr char kFailsWith[] = "fails: ";

// The command name of a process once it has run the decoder program's exec, or ended without: the
// system keeps a process's name until it has been waited for.
std::string NameOnceItRuns(int pid) {
    const QByteArray decoder = QByteArray(kDecoderProgramName).left(15);
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
        const std::optional<ProcStat> s = ReadProcStat(pid_t(pid));
        if (!s) return {};
        if (s->comm == decoder || !s->Alive() || std::chrono::steady_clock::now() > until) return s->comm.toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The child of a load is the decoder program beside this program's file. Run again by the test below
// in a program started another way, with kExpectVar naming the decoder's file it must find, or
// kFailsWith and the reason its loads fail with where there is no decoder beside it that can run.
TEST(DecoderProgram, IsTheOneBesideThisProgram) {
    const char* expect = std::getenv(kExpectVar);
    std::string name;
    const Outcome o = LoadStoppable(SmallJp2(), [&](int pid) { name = NameOnceItRuns(pid); });
    if (expect && std::string(expect).starts_with(kFailsWith)) {
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.why, std::string(expect).substr(sizeof kFailsWith - 1));
        return;
    }
    ASSERT_TRUE(o.ok) << o.why;
    const std::string found = QFileInfo(QString::fromStdString(DecoderProgram())).canonicalFilePath().toStdString();
    if (expect) EXPECT_EQ(found, expect);
    EXPECT_NE(found, QFileInfo("/proc/self/exe").symLinkTarget().toStdString()) << "the child is this program";
    EXPECT_EQ(name, std::string(kDecoderProgramName).substr(0, 15)) << "the child ran another program";
}

// The dynamic loader this program names, which can also start it ("ld-linux-x86-64.so.2 PROGRAM").
std::string DynamicLoader() {
    std::string out;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_INTERP)
                    *static_cast<std::string*>(data) = reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            return 1;  // the first object is the program itself
        },
        &out);
    return out;
}

// What lies beside the program as its decoder.
enum class Decoder { Real, None, NotExecutable, MissingInterpreter, NotAProgram };

struct Start {
    const char* name;
    bool throughLoader;
    Decoder decoder;
    const char* why = "";  // what its loads fail with; empty: they decode
};

// Puts a decoder of the kind in `folder`, where the program runs from; false when it cannot.
bool PutDecoder(Decoder kind, const QString& folder) {
    if (kind == Decoder::None) return true;
    QFile file(folder + "/" + kDecoderProgramName);
    const QByteArray text = kind == Decoder::MissingInterpreter ? "#!/nonexistent/interpreter\n" : "no program\n";
    const auto mode = kind == Decoder::NotExecutable ? QFile::ReadOwner | QFile::WriteOwner
                                                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.setPermissions(mode);
}

class ThisTestProgram : public ::testing::TestWithParam<Start> {};

// Started through the dynamic loader, /proc/self/exe is the loader; in another folder, there is no
// decoder beside the program, or one that cannot be run, and its loads say which rather than decode
// here.
TEST_P(ThisTestProgram, FindsItsDecoderOrSaysWhyItCannot) {
    const Start& s = GetParam();
    const QString self = QFileInfo("/proc/self/exe").symLinkTarget();
    QDir().mkpath(QStringLiteral(TAVROSS_TEST_CACHE));
    QTemporaryDir elsewhere(QStringLiteral(TAVROSS_TEST_CACHE "/elsewhere-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid());
    QString program = self;
    if (s.decoder != Decoder::Real) {
        program = elsewhere.filePath(QFileInfo(self).fileName());
        // Linked where it can be, as the test cache lies in the build folder; else copied.
        if (link(QFile::encodeName(self).constData(), QFile::encodeName(program).constData()) != 0)
            ASSERT_TRUE(QFile::copy(self, program));
        ASSERT_TRUE(PutDecoder(s.decoder, elsewhere.path()));
    }
    const std::string expect = s.decoder == Decoder::Real
                                   ? QFileInfo(QFileInfo(self).path() + "/" + kDecoderProgramName).canonicalFilePath().toStdString()
                                   : kFailsWith + std::string(s.why);
    std::vector<std::string> args;
    if (s.throughLoader) args.push_back(DynamicLoader());
    args.push_back(QFile::encodeName(program).toStdString());
    args.push_back("--gtest_filter=DecoderProgram.IsTheOneBesideThisProgram");
    std::vector<std::string> env{std::string(kExpectVar) + "=" + expect};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kExpectVar, sizeof kExpectVar - 1) != 0 && std::strncmp(*e, "GTEST_", 6) != 0)
            env.emplace_back(*e);
    const std::vector<char*> argv = Pointers(args), envp = Pointers(env);
    const QString log = elsewhere.filePath("log");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    const bool ended = WaitGuarded(pid, status);
    QFile out(log);
    out.open(QIODevice::ReadOnly);
    ASSERT_TRUE(ended) << "the test program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out.readAll().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ThisTestProgram,
    ::testing::Values(
        Start{"through_the_dynamic_loader", true, Decoder::Real},
        Start{"from_a_folder_without_it", false, Decoder::None, "image decoder program not found"},
        Start{"through_the_dynamic_loader_from_a_folder_without_it", true, Decoder::None, "image decoder program not found"},
        Start{"beside_one_not_executable", false, Decoder::NotExecutable, "image decoder program cannot be run: Permission denied"},
        Start{"beside_one_whose_interpreter_is_missing", false, Decoder::MissingInterpreter,
              "image decoder program cannot be run: interpreter not found"},
        Start{"beside_one_that_is_no_program", false, Decoder::NotAProgram, "image decoder program cannot be run: Exec format error"}),
    [](const ::testing::TestParamInfo<Start>& i) { return std::string(i.param.name); });

}  // namespace
