#include "platform/x11_host.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Xlib's macros clash with names in other headers, so it comes last.
#include <X11/Xlib.h>

namespace {

// Needs the X server that the test command starts; Qt's offscreen platform has no X windows.
TEST(X11Host, ReportsSizeVisibilityAndEnd) {
    const char* display = std::getenv("TAVROSS_TEST_DISPLAY");
    if (!display) GTEST_SKIP() << "no test X server (run through scripts/build-and-test)";
    setenv("DISPLAY", display, 1);
    Display* dpy = XOpenDisplay(display);
    ASSERT_NE(dpy, nullptr);
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 152, 112, 0, 0, 0);
    XSync(dpy, False);

    platform::X11Host host(w);
    std::optional<platform::X11HostState> s = host.Query();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, 152);
    EXPECT_EQ(s->height, 112);
    EXPECT_FALSE(s->viewable);

    XMapWindow(dpy, w);
    XResizeWindow(dpy, w, 300, 200);
    XSync(dpy, False);
    s = host.Query();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->viewable);
    EXPECT_EQ(s->width, 300);

    XDestroyWindow(dpy, w);
    XSync(dpy, False);
    EXPECT_FALSE(host.Query());
    XCloseDisplay(dpy);
}

TEST(X11Host, NoServerOrBadIdMeansGone) {
    setenv("DISPLAY", ":9999", 1);
    EXPECT_FALSE(platform::X11Host(4198).Query());
    EXPECT_FALSE(platform::X11Host(0).Query());
}

}  // namespace
