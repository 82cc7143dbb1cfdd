// The real program ends through its own teardown, with exit code 0 and nothing for the sanitizers
// to report, however it is ended while the gallery hangs camera-sized photographs: on one
// processor, where a worker that stands back waits longest for its turn, at several moments
// after the look-ahead has begun, by each signal of a screensaver and by its window going away.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <sched.h>
#include <unistd.h>

#include "core/TAppCore.h"
#include "core/TSaverSettings.h"
#include "core/option_records.h"
#include "imglib/worker_pool.h"
#include "platform/config_store.h"
#include "tests/app/cached_fixture.h"
#include "tests/app/program_group.h"
#include "tests/app/program_run.h"
#include "tests/support/proc_stat.h"
#include "tests/support/wait_for.h"
#include "tools/lib/camera_album.h"
#include "tests/app/hosted_program.h"

namespace {

// How long a program may take to end before the test calls it hung; no bound on the time itself.
constexpr int kHangGuardMs = 30000;

// One page of the camera album, shared by every test program that asks.
QString CameraAlbum(QString& why) {
    return CachedFixture("camera-album-1", "camera.tvb", [](const QString& folder, QString& failed) {
        QString made;
        std::vector<QString> photos;
        return camalbum::MakeCameraAlbum(folder, 1, made, photos, failed);
    }, why);
}

// The first processor this process may run on.
int FirstProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) return cpu;
    return 0;
}

// Threads of the process that run at the niceness of the threads that stand back, as the
// gallery's look-ahead does; read from /proc, where comm may hold blanks.
int ThreadsAtNiceness(pid_t pid, int niceness) {
    int n = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::optional<ProcStat> s = ReadProcStat(tasks + "/" + tid + "/stat");
        if (s && s->Field(19) == niceness && s->comm == "Thread (pooled)") ++n;
    }
    return n;
}

struct Ending {
    const char* name;
    int signo;  // 0: the window it draws into goes away
    int afterMs;  // after the look-ahead's threads appear
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class EndWhileHanging : public HostedProgram, public ::testing::TestWithParam<Ending> {
protected:
    // A connection held across the cases: a server whose last client leaves resets itself, and
    // refuses the next one meanwhile.
    static void SetUpTestSuite() {
        if (const char* display = UseTestDisplay()) WaitFor([&] { return (s_held = XOpenDisplay(display)) != nullptr; }, 10000);
    }
    static void TearDownTestSuite() {
        if (s_held) XCloseDisplay(s_held);
        s_held = nullptr;
    }

    void SetUp() override {
        const char* display = UseTestDisplay();
        if (!display) GTEST_SKIP() << kNoTestDisplay;
        ASSERT_TRUE(WaitFor([&] { return OpenHost(display); }, 10000)) << "cannot open " << display;
        QString why;
        const QString album = CameraAlbum(why);
        ASSERT_FALSE(album.isEmpty()) << why.toStdString();
        // The show's type is the gallery, which then starts at once inside the window.
        ASSERT_TRUE(ForgetUserSettings());
        platform::ConfigStore store(platform::ConfigPaths::Default());
        TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(TAppCore::kVerNo);
        cfg.SetShowType(2);
        ASSERT_TRUE(store.SetString(kSaverKey, QStringLiteral("TavrFile"), album));
        ASSERT_TRUE(store.SetBinary(kSaverKey, QStringLiteral("TavSSCfg"), cfg.ToBytes()));
    }

    static inline Display* s_held = nullptr;
};

TEST_P(EndWhileHanging, ExitsThroughItsOwnTeardown) {
    const Ending& e = GetParam();
    QProcessEnvironment env = Environment("fakesink sync=true", false);
    env.insert("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1");
    program.setProcessEnvironment(env);
    const int cpu = FirstProcessor();
    program.setChildProcessModifier([cpu] {
        setpgid(0, 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    });
    program.start(TAVROSS_EXE, WithHostId({"--window-id", "%1"}));
    ASSERT_TRUE(program.waitForStarted());
    const pid_t pid = pid_t(program.processId());
    const int standBack = OrbImgUt::StandBackNiceness();
    ASSERT_TRUE(WaitFor([&] {
        return ThreadsAtNiceness(pid, standBack) > 0 || program.state() == QProcess::NotRunning;
    })) << "the gallery's look-ahead never began";
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    // A varied moment: the end is what is under test, never how long anything took.
    QThread::msleep(unsigned(e.afterMs));
    ASSERT_EQ(program.state(), QProcess::Running);
    if (e.signo != 0) {
        ASSERT_EQ(kill(pid, e.signo), 0);
    } else {
        XDestroyWindow(dpy, host);
        XSync(dpy, False);
        host = 0;
    }
    ASSERT_TRUE(program.waitForFinished(kHangGuardMs)) << "still running " << kHangGuardMs << " ms later";
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(program.exitCode(), 0) << err;
    for (const char* report : {"AddressSanitizer", "runtime error", "QWaitCondition"})
        EXPECT_EQ(err.find(report), std::string::npos) << err;
    EXPECT_TRUE(WaitFor([&] { return LiveInGroup(pid) == 0; }, 5000)) << "a process it started is still running";
}

INSTANTIATE_TEST_SUITE_P(Endings, EndWhileHanging, ::testing::Values(
    Ending{"SigtermAtOnce", SIGTERM, 0},
    Ending{"SigintSoon", SIGINT, 300},
    Ending{"SighupLater", SIGHUP, 900},
    Ending{"WindowGoneLater", 0, 1500},
    Ending{"SigtermLate", SIGTERM, 2500},
    Ending{"SigintLate", SIGINT, 3500},
    Ending{"SighupAtOnce", SIGHUP, 0},
    Ending{"WindowGoneSoon", 0, 400}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
