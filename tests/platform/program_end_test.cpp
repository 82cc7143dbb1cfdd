// How the program leaves without its teardown: the line, the last rites and the code; the bound on
// its end, which names the step it did not wait for; and a save under way, which is never cut.
// Each case ends a child process of its own.
#include "platform/program_end.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/atomic_save.h"
#include "tests/support/proc_stat.h"

namespace {

struct Ending {
    int code = -1;    // the exit code; -1 when a signal ended it
    int signo = 0;
    std::string err;  // what it wrote to standard error
};

// Runs `body` in a child process with its standard error kept. The body is to end the process
// itself; one that returns gives 99, and one still there after a minute dies of SIGALRM.
Ending InChild(const std::function<void()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        body();
        _exit(99);
    }
    close(fds[1]);
    Ending e;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) e.err.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signo = WTERMSIG(status);
    return e;
}

void WriteRites() {
    const char text[] = "rites\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text, sizeof text - 1);
}

// Until the thread sleeps in the kernel (its only wait is a lock's), or is gone: it got as far as
// it could.
void WaitUntilStuck(const std::atomic<pid_t>& tid) {
    for (;; std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
        if (tid.load() == 0) continue;
        const std::optional<ProcStat> s = ReadProcStat(QStringLiteral("/proc/self/task/%1/stat").arg(tid.load()));
        if (!s || s->State() == 'S') return;
    }
}

TEST(LeaveNow, FlushesThenSaysItsLineRunsTheRitesAndEndsWithTheCode) {
    const Ending e = InChild([] {
        platform::SetLastRites(WriteRites);
        // Held in the stream's buffer until something flushes it.
        std::setvbuf(stderr, nullptr, _IOFBF, 4096);
        std::fputs("before ", stderr);
        platform::LeaveNow(3, "gone");
    });
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.err, "before gone\nrites\n");
}

TEST(BoundTheEnd, PastTheBoundLeavesWithZeroNamingTheStep) {
    const struct {
        const char* name;
        std::function<void()> steps;  // then the end never finishes
        const char* said;
    } cases[] = {
        {"unnamed", [] {}, "the program's teardown"},
        {"named", [] { platform::SetEndStep("the folder scans"); }, "the folder scans"},
        {"inner_step", [] {
             static platform::EndStep outer("the show's teardown");
             static platform::EndStep inner("the sound worker");
         }, "the sound worker"},
        {"inner_step_over", [] {
             static platform::EndStep outer("the show's teardown");
             platform::EndStep inner("the sound worker");
         }, "the show's teardown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ending e = InChild([&] {
            platform::SetLastRites(WriteRites);
            c.steps();
            platform::BoundTheEnd(std::chrono::milliseconds(1));
            for (;;) pause();
        });
        EXPECT_EQ(e.code, 0) << "signal " << e.signo;
        EXPECT_EQ(e.err, std::string("tavross: ended without waiting for ") + c.said + "\nrites\n");
    }
}

TEST(BoundTheEnd, AnEndWithinItsBoundIsAsItWas) {
    const Ending e = InChild([] {
        platform::SetLastRites(WriteRites);
        platform::BoundTheEnd(std::chrono::hours(1));
        platform::BoundTheEnd(std::chrono::milliseconds(1));  // the first call counts
        std::exit(7);
    });
    EXPECT_EQ(e.code, 7);
    EXPECT_EQ(e.err, "");
}

// The save holds on until the leaving thread waits for it; only then does it finish, and the
// process ends after it.
TEST(LeaveNow, ASaveUnderWayEndsFirst) {
    const Ending e = InChild([] {
        std::atomic<bool> saving{false}, finish{false};
        std::atomic<pid_t> leaving{0};
        std::thread save([&] {
            const platform::SaveUnderWay underWay;
            saving = true;
            while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            WriteRites();
        });
        while (!saving) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::thread([&] {
            leaving = pid_t(gettid());
            platform::LeaveNow(0, "left");
        }).detach();
        WaitUntilStuck(leaving);
        finish = true;
        save.join();
        for (;;) pause();
    });
    EXPECT_EQ(e.code, 0) << "signal " << e.signo;
    EXPECT_EQ(e.err, "rites\nleft\n");
}

// Once the exit holds the saves, a save asked for later never writes a byte, not even its
// temporary file.
TEST(LeaveNow, NoSaveStartsOnceTheExitHoldsThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("settings.json");
    const Ending e = InChild([&] {
        platform::HoldSavesForExit();
        std::atomic<pid_t> saver{0};
        std::thread([&] {
            saver = pid_t(gettid());
            platform::SaveAtomically(path, "late");
        }).detach();
        WaitUntilStuck(saver);
        _exit(0);
    });
    EXPECT_EQ(e.code, 0) << "signal " << e.signo;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toStdString(), "");
}

}  // namespace
