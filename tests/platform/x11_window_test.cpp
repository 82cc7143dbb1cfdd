/*
 * Tests platform::X11WindowExists, which asks the X server whether a window id is known, and
 * platform::OnLostXConnection, which sets the function a broken connection ends through. In the
 * last test a forked child connects to an Xvfb server of its own. The parent then ends that
 * server, and the child's stderr and exit status show that the given function ran instead of
 * Xlib's exit.
 */
#include "platform/x11_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/xvfb_server.h"
#include "tests/support/test_x_server.h"

namespace {

TEST(X11Window, ExistsOnlyWhileTheServerKnowsIt) {
    const char* display = UseTestDisplay();
    if (!display) GTEST_SKIP() << kNoTestDisplay;
    Display* dpy = XOpenDisplay(display);
    ASSERT_NE(dpy, nullptr);
    const Window w = MakeTestWindow(dpy);

    EXPECT_TRUE(platform::X11WindowExists(w));
    EXPECT_FALSE(platform::X11WindowExists(0));
    // Same low 32 bits as w plus one higher bit: the id must not be cut down to w and then found.
    EXPECT_FALSE(platform::X11WindowExists(uint64_t(w) + (uint64_t(1) << 32)));

    XDestroyWindow(dpy, w);
    XSync(dpy, False);
    EXPECT_FALSE(platform::X11WindowExists(w));
    XCloseDisplay(dpy);
}

TEST(X11Window, NoServerMeansNoWindow) {
    setenv("DISPLAY", ":9999", 1);
    EXPECT_FALSE(platform::X11WindowExists(4198));
}

// The end given to OnLostXConnection: it writes its line with write and leaves with _exit(5), so
// the parent can tell this path from the child's normal _exit(0).
void SayAndLeave(const char* line) {
    const std::string text = std::string(line) + "\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
    _exit(5);
}

// A connection of the program's own whose server goes away ends through the end it was given,
// with a line in Qt's words, rather than through Xlib's exit.
TEST(X11Window, ALostConnectionOfOurOwnEndsAsTold) {
    if (!UseTestDisplay()) GTEST_SKIP() << kNoTestDisplay;
    XvfbServer server(QSize(64, 48));
    if (server.Name().empty()) GTEST_SKIP() << "no X server of the test's own (Xvfb -displayfd)";
    int err[2], connected[2], gone[2];
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(pipe(connected), 0);
    ASSERT_EQ(pipe(gone), 0);
    const pid_t pid = fork();
    // The child sets the end before connecting and reports through `connected` whether it got a
    // display. It then blocks on `gone` until the parent has ended the server, and the XSync that
    // follows finds the connection lost.
    if (pid == 0) {
        // A hung child is killed by the alarm, which the parent sees as a signal in the status.
        alarm(60);
        dup2(err[1], STDERR_FILENO);
        platform::OnLostXConnection(SayAndLeave);
        Display* dpy = XOpenDisplay(server.Name().c_str());
        char byte = dpy ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = write(connected[1], &byte, 1);
        n = read(gone[0], &byte, 1);
        if (dpy) XSync(dpy, False);
        _exit(0);
    }
    // Each side closes the pipe ends it does not use, so the read loop on err sees end of file
    // once the child exits.
    for (int fd : {err[1], connected[1], gone[0]}) close(fd);
    char byte = 0;
    ASSERT_EQ(read(connected[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y') << "the child could not connect";
    server.End();
    ASSERT_EQ(write(gone[1], &byte, 1), 1);
    std::string said;
    char buf[1024];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    int status = 0;
    waitpid(pid, &status, 0);
    for (int fd : {err[0], connected[0], gone[1]}) close(fd);
    ASSERT_TRUE(WIFEXITED(status)) << "died of signal " << WTERMSIG(status) << ": " << said;
    EXPECT_EQ(WEXITSTATUS(status), 5) << said;
    EXPECT_EQ(said, "The X11 connection broke: the connection to the X server \"" + server.Name() + "\" was lost\n");
}

}  // namespace
