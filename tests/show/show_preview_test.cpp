// The preview inside a foreign X11 window: the program itself, started with /p and the host's id
// under the test X server, must put its window inside the host, follow the host's size and end
// when the host goes away.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/wait_for.h"

#include "tests/support/test_x_server.h"

namespace {

// Each test starts the built program as a child process with a host window it creates on the test
// X server, then polls that server to see what the child does.
class PreviewInHost : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("TAVROSS_TEST_DISPLAY");
        // Tests are skipped, not failed, when the display variable is absent.
        if (!display) GTEST_SKIP() << "no test X server (run through scripts/build-and-test)";
        m_display = display;
        // The program is looked up beside the test binary's directory, one level up.
        m_program = QCoreApplication::applicationDirPath() + "/../tavross";
        if (!QFileInfo(m_program).isExecutable()) GTEST_SKIP() << "the program is not built: " << m_program.toStdString();
        dpy = XOpenDisplay(display);
        ASSERT_NE(dpy, nullptr);
        // The host is 200x150 at 10,10 on the root window. XSync makes sure the server has mapped
        // it before the child is started and looks for it.
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 200, 150, 0, 0, 0x336699);
        XMapWindow(dpy, host);
        XSync(dpy, False);
    }
    void TearDown() override {
        if (m_process.state() != QProcess::NotRunning) {
            // A child that is still running is killed and reaped, so it cannot outlive the test.
            m_process.kill();
            m_process.waitForFinished();
        }
        if (dpy) XCloseDisplay(dpy);
    }

    void Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        // The xcb platform makes Qt draw through the X server named by DISPLAY.
        env.insert("QT_QPA_PLATFORM", "xcb");
        // LeakSanitizer is turned off in the child, so a leak report cannot change its exit.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The host's window id is passed in decimal after /p.
        m_process.start(m_program, {"/p", QString::number(host)});
        ASSERT_TRUE(m_process.waitForStarted());
    }

    // The host's one child window, or 0.
    Window Child() { return FirstChild(dpy, host); }
    bool ChildIs(int w, int h) {
        const Window c = Child();
        XWindowAttributes a;
        // True only when the child exists, its attributes can be read, its size matches, and it is
        // viewable: mapped, with all its ancestors mapped.
        return c && XGetWindowAttributes(dpy, c, &a) && a.width == w && a.height == h && a.map_state == IsViewable;
    }
    // A short wait, so that WaitFor can keep polling until the process has finished.
    bool Ended() { return m_process.waitForFinished(20); }

    Display* dpy = nullptr;
    Window host = 0;
    QProcess m_process;

private:
    QString m_display, m_program;
};

TEST_F(PreviewInHost, FollowsTheHostAndEndsWhenItIsHidden) {
    Start();
    // The child first has to take the host's full starting size, 200x150.
    ASSERT_TRUE(WaitFor([&] { return ChildIs(200, 150); })) << "no preview window inside the host";
    XResizeWindow(dpy, host, 260, 180);
    XSync(dpy, False);
    EXPECT_TRUE(WaitFor([&] { return ChildIs(260, 180); })) << "the preview did not follow the host's size";
    EXPECT_EQ(m_process.state(), QProcess::Running);
    XUnmapWindow(dpy, host);
    XSync(dpy, False);
    // Unmapping, not destroying, the host must be enough to end the child.
    EXPECT_TRUE(WaitFor([&] { return Ended(); })) << "the preview outlived its hidden host";
}

TEST_F(PreviewInHost, EndsWhenTheHostIsDestroyed) {
    Start();
    ASSERT_TRUE(WaitFor([&] { return ChildIs(200, 150); }));
    XDestroyWindow(dpy, host);
    XSync(dpy, False);
    // Cleared because the window no longer exists, so Child() must not query it.
    host = 0;
    EXPECT_TRUE(WaitFor([&] { return Ended(); })) << "the preview outlived its host";
}

}  // namespace
