#include "platform/x11_window.h"

#include <X11/Xlib.h>

namespace platform {
namespace {

int g_lastError = 0;
int RecordError(Display*, XErrorEvent* e) {
    g_lastError = e->error_code;
    return 0;
}

}  // namespace

bool X11WindowExists(uint64_t id) {
    if (id == 0 || id > 0xFFFFFFFFu) return false;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    // A bad id must come back as an answer, not end the process through Xlib's default handler.
    g_lastError = 0;
    XErrorHandler old = XSetErrorHandler(RecordError);
    XWindowAttributes attrs;
    const Status ok = XGetWindowAttributes(dpy, Window(id), &attrs);
    XSync(dpy, False);
    XSetErrorHandler(old);
    XCloseDisplay(dpy);
    return ok != 0 && g_lastError == 0;
}

}  // namespace platform
