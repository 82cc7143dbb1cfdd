/*
 * Checks platform::X11Host::Query against a test X server. A test window reports its size and
 * whether it is viewable. Query returns nothing once the window is destroyed, when no server
 * answers, or for id 0.
 */
#include "platform/x11_host.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_x_server.h"

namespace {

TEST(X11Host, ReportsSizeVisibilityAndEnd) {
    const char* display = UseTestDisplay();
    if (!display) GTEST_SKIP() << kNoTestDisplay;
    Display* dpy = XOpenDisplay(display);
    ASSERT_NE(dpy, nullptr);
    const Window w = MakeTestWindow(dpy);

    platform::X11Host host(w);
    std::optional<platform::X11HostState> s = host.Query();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, 152);
    EXPECT_EQ(s->height, 112);
    EXPECT_FALSE(s->viewable);

    XMapWindow(dpy, w);
    XResizeWindow(dpy, w, 300, 200);
    // Xlib buffers requests, so XSync makes the map and resize reach the server before Query asks.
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
