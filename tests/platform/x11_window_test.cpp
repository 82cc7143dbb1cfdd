#include "platform/x11_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
