// The show inside a screensaver's window: the program itself, started the way X11 screensavers
// start their hacks under the test X server, must paint a composed page into the window it is
// given, leave the keyboard and mouse to that window's owner, and end on a signal or when the
// window goes away with nothing of it left running.
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "platform/config_store.h"
#include "tests/app/program_group.h"
#include "tools/lib/demo_album.h"
#include "tests/app/program_run.h"
#include "tests/support/wait_for.h"
#include "tests/app/hosted_program.h"

namespace {

enum class Ending { Signal, HostGone };

struct HostCase {
    const char* name;
    QStringList args;      // "%1" stands for the host window's id
    bool viaEnvironment;   // the id goes in XSCREENSAVER_WINDOW
    Ending ending;
    int signo;
    DisplayNamed display = DisplayNamed::InEnvironment;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class HostedShow : public ::testing::Test, protected HostedProgram {
protected:
    void SetUp() override {
        const char* display = UseTestDisplay();
        if (!display) GTEST_SKIP() << kNoTestDisplay;
        ASSERT_TRUE(OpenHost(display, PointerMotionMask | ButtonPressMask));

        ASSERT_TRUE(dir.isValid());
        QString album, why;
        ASSERT_TRUE(demo::MakeDemoAlbum(dir.path() + "/demo", album, why, QSize(160, 120), demo::DemoMedia::With))
            << why.toStdString();
        ASSERT_TRUE(ForgetUserSettings());
        platform::ConfigStore store(platform::ConfigPaths::Default());
        ASSERT_TRUE(demo::UseDemoAlbum(store, album, why)) << why.toStdString();
        ASSERT_TRUE(QDir().mkpath(Tmp()));
    }
    QString Tmp() const { return dir.path() + "/tmp"; }

    // `ignored`, when not 0, is a signal the program starts with ignored, as under nohup.
    void Start(const QStringList& args, bool viaEnvironment, int ignored = 0,
               DisplayNamed display = DisplayNamed::InEnvironment) {
        QProcessEnvironment env = Environment("fakesink sync=true", viaEnvironment);
        const QStringList line = NamingDisplay(display, WithHostId(args), env);
        env.insert("TMPDIR", Tmp());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        // A group of its own: whatever it starts stays in it, and the test can look for it there.
        program.setChildProcessModifier([ignored] {
            setpgid(0, 0);
            if (ignored) signal(ignored, SIG_IGN);
        });
        program.start(TAVROSS_EXE, line);
        ASSERT_TRUE(program.waitForStarted());
    }

    bool HostSawMotion() {
        XEvent e;
        return XCheckTypedWindowEvent(dpy, host, MotionNotify, &e);
    }

};

class ScreensaverHost : public HostedShow, public ::testing::WithParamInterface<HostCase> {};

TEST_P(ScreensaverHost, PaintsTheShowInsideAndEndsWithNothingLeft) {
    const HostCase& c = GetParam();
    Start(c.args, c.viaEnvironment, 0, c.display);
    ASSERT_TRUE(WaitFor([&] { return PagePainted(); })) << "no composed page inside the host window";
    const pid_t pid = pid_t(program.processId());

    // The mouse belongs to the host: motion over the show reaches the host and ends nothing.
    // Motion goes to the window on top, which may be another test's: the host is raised and the
    // pointer moved again until the host sees it.
    while (HostSawMotion()) {}
    int moves = 0;
    EXPECT_TRUE(WaitFor([&] {
        XRaiseWindow(dpy, host);
        ++moves;
        XWarpPointer(dpy, 0, host, 0, 0, 0, 0, 40 + 50 * (moves % 5), 40 + 30 * (moves % 5));
        XSync(dpy, False);
        return HostSawMotion();
    })) << "the show took the host's mouse";
    EXPECT_EQ(program.state(), QProcess::Running);

    if (c.ending == Ending::Signal) {
        ASSERT_EQ(kill(pid, c.signo), 0);
        // Only a hang guard: how soon it ends is measured by bench/signal_end.py.
        EXPECT_TRUE(program.waitForFinished(20000)) << "still running 20 s after the signal";
    } else {
        XDestroyWindow(dpy, host);
        XSync(dpy, False);
        host = 0;
        EXPECT_TRUE(WaitFor([&] { return program.state() == QProcess::NotRunning || program.waitForFinished(20); }))
            << "the show outlived its window";
    }
    if (program.state() != QProcess::NotRunning) ASSERT_TRUE(program.waitForFinished(30000));
    // Its own teardown, not the signal's default action.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return LiveInGroup(pid) == 0; }, 5000)) << "a process it started is still running";
    EXPECT_EQ(QDir(Tmp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
        << "temporary files left behind";
}

INSTANTIATE_TEST_SUITE_P(Protocol, ScreensaverHost, ::testing::Values(
    HostCase{"RootWithEnvironmentSigterm", {"--root"}, true, Ending::Signal, SIGTERM},
    HostCase{"SingleDashRootSighup", {"-root"}, true, Ending::Signal, SIGHUP},
    HostCase{"WindowIdSigint", {"--window-id", "%1"}, false, Ending::Signal, SIGINT},
    HostCase{"WindowIdHostDestroyed", {"-window-id", "%1"}, false, Ending::HostGone, 0},
    // DISPLAY unset: the display named on the command line is the one the host lives on.
    HostCase{"DisplayArgumentWindowIdSigterm", {"--window-id", "%1"}, false, Ending::Signal, SIGTERM,
             DisplayNamed::OnCommandLine},
    HostCase{"DisplayArgumentRootHostDestroyed", {"--root"}, true, Ending::HostGone, 0,
             DisplayNamed::OnCommandLine}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// "--root" with no window named in XSCREENSAVER_WINDOW takes the root window of the display
// named on the command line, DISPLAY unset: on a server of the test's own, so that the show
// covers nobody's windows.
TEST_F(HostedShow, RootWindowOfTheDisplayNamedOnTheCommandLine) {
    if (!OpenOwnRoot()) GTEST_SKIP() << "no X server of the test's own (Xvfb -displayfd)";
    Start({"--root"}, false, 0, DisplayNamed::OnCommandLine);
    ASSERT_TRUE(WaitFor([&] { return PagePainted(); })) << "no composed page in the root window";
    ASSERT_EQ(kill(pid_t(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(20000)) << "still running 20 s after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// Whether the process `pid` has `signo` in the signal set that /proc/PID/status lists as `field`.
bool InSignalSet(pid_t pid, const char* field, int signo) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    const QByteArray prefix = QByteArray(field) + ":";
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix)) return (line.mid(prefix.size()).trimmed().toULongLong(nullptr, 16) >> (signo - 1)) & 1;
    return false;
}

// Started under nohup, the show keeps SIGHUP ignored: it goes on showing after one, and SIGTERM
// still ends it through its own teardown.
TEST_F(HostedShow, SignalIgnoredAtTheStartStaysIgnored) {
    Start({"--window-id", "%1"}, false, SIGHUP);
    ASSERT_TRUE(WaitFor([&] { return PagePainted(); })) << "no composed page inside the host window";
    const pid_t pid = pid_t(program.processId());
    // The show paints after its handlers are in place.
    EXPECT_TRUE(InSignalSet(pid, "SigIgn", SIGHUP)) << "SIGHUP no longer ignored";
    EXPECT_FALSE(InSignalSet(pid, "SigCgt", SIGHUP)) << "SIGHUP caught";
    EXPECT_TRUE(InSignalSet(pid, "SigCgt", SIGTERM)) << "SIGTERM not caught";

    const QImage before = ShowShot();
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    // Still showing: something new is painted after the signal.
    // (QProcess learns of the end only inside one of its waits.)
    EXPECT_TRUE(WaitFor([&] {
        if (program.state() == QProcess::NotRunning || program.waitForFinished(20)) return true;
        const QImage now = ShowShot();
        return !now.isNull() && now != before;
    })) << "the show stood still";
    ASSERT_EQ(program.state(), QProcess::Running) << "SIGHUP ended the show";

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(20000)) << "still running 20 s after SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
