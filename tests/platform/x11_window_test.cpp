#include "platform/x11_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Xlib's macros (None, Bool, Status) clash with names in other headers, so it comes last.
#include <X11/Xlib.h>

namespace {

// Needs the X server that the test command starts; Qt's offscreen platform has no X windows.
TEST(X11Window, ExistsOnlyWhileTheServerKnowsIt) {
    const char* display = std::getenv("TAVROSS_TEST_DISPLAY");
    if (!display) GTEST_SKIP() << "no test X server (run through scripts/build-and-test)";
    setenv("DISPLAY", display, 1);
    Display* dpy = XOpenDisplay(display);
    ASSERT_NE(dpy, nullptr);
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 152, 112, 0, 0, 0);
    XSync(dpy, False);

    EXPECT_TRUE(platform::X11WindowExists(w));
    EXPECT_FALSE(platform::X11WindowExists(0));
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

}  // namespace
