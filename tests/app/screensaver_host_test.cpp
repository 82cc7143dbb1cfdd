// The show inside a screensaver's window: the program itself, started the way X11 screensavers
// start their hacks under the test X server, must paint a composed page into the window it is
// given, leave the keyboard and mouse to that window's owner, and end on a signal or when the
// window goes away with nothing of it left running.
#include <QDir>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "platform/config_store.h"
#include "tests/app/program_group.h"
#include "tools/lib/demo_album.h"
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
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class ScreensaverHost : public ::testing::TestWithParam<HostCase>, protected HostedProgram {
protected:
    void SetUp() override {
        const char* display = UseTestDisplay();
        if (!display) GTEST_SKIP() << kNoTestDisplay;
        ASSERT_TRUE(OpenHost(display, PointerMotionMask | ButtonPressMask));

        ASSERT_TRUE(dir.isValid());
        QString album, why;
        ASSERT_TRUE(demo::MakeDemoAlbum(dir.path() + "/demo", album, why, QSize(160, 120), demo::DemoMedia::With))
            << why.toStdString();
        platform::ConfigStore store(platform::ConfigPaths::Default());
        ASSERT_TRUE(demo::UseDemoAlbum(store, album, why)) << why.toStdString();
        ASSERT_TRUE(QDir().mkpath(Tmp()));
    }
    QString Tmp() const { return dir.path() + "/tmp"; }

    void Start(const HostCase& c) {
        QProcessEnvironment env = Environment("fakesink sync=true", c.viaEnvironment);
        env.insert("TMPDIR", Tmp());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        // A group of its own: whatever it starts stays in it, and the test can look for it there.
        program.setChildProcessModifier([] { setpgid(0, 0); });
        program.start(TAVROSS_EXE, WithHostId(c.args));
        ASSERT_TRUE(program.waitForStarted());
    }

    bool HostSawMotion() {
        XEvent e;
        return XCheckTypedWindowEvent(dpy, host, MotionNotify, &e);
    }

};

TEST_P(ScreensaverHost, PaintsTheShowInsideAndEndsWithNothingLeft) {
    const HostCase& c = GetParam();
    Start(c);
    ASSERT_TRUE(WaitFor([&] { return PagePainted(); })) << "no composed page inside the host window";
    const pid_t pid = pid_t(program.processId());

    // The mouse belongs to the host: motion over the show reaches the host and ends nothing.
    while (HostSawMotion()) {}
    for (int i = 0; i < 5; ++i) XWarpPointer(dpy, 0, host, 0, 0, 0, 0, 40 + 50 * i, 40 + 30 * i);
    XSync(dpy, False);
    EXPECT_TRUE(WaitFor([&] { return HostSawMotion(); }, 5000)) << "the show took the host's mouse";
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
    HostCase{"WindowIdHostDestroyed", {"-window-id", "%1"}, false, Ending::HostGone, 0}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
