#pragma once
// The X server that the test command starts; Qt's offscreen platform has no X windows.
// Include it after everything else: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

#include <cstdlib>

// The test server's display name, made this process's DISPLAY; null when there is no test server.
// Tests share the server, so a window listed a moment ago may be gone when asked about: that
// error answers the call with failure instead of ending the test through Xlib's default handler.
inline const char* UseTestDisplay() {
    const char* display = std::getenv("TAVROSS_TEST_DISPLAY");
    if (display) setenv("DISPLAY", display, 1);
    static const XErrorHandler fallback = XSetErrorHandler(+[](Display* dpy, XErrorEvent* e) {
        if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
        return fallback ? fallback(dpy, e) : 0;
    });
    return display;
}

// A plain top-level window of the preview's usual size, known to the server when this returns.
inline Window MakeTestWindow(Display* dpy) {
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 152, 112, 0, 0, 0);
    XSync(dpy, False);
    return w;
}

// The first child window of `w`, such as the window a program put inside its host; 0 when none.
inline Window FirstChild(Display* dpy, Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    Window child = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n) && n > 0) child = children[0];
    if (children) XFree(children);
    return child;
}

constexpr const char* kNoTestDisplay = "no test X server (run through scripts/build-and-test)";
