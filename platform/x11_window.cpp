#include "platform/x11_window.h"

#include <X11/Xlib.h>

#include "platform/x11_host.h"

namespace platform {

bool X11DisplayOpens(const std::string& name) {
    Display* dpy = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!dpy) return false;
    XCloseDisplay(dpy);
    return true;
}

std::string X11DisplayName(const std::string& name) { return XDisplayName(name.empty() ? nullptr : name.c_str()); }

bool X11WindowExists(uint64_t id) { return X11Host(id).Query().has_value(); }

uint64_t X11RootWindow() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 0;
    const uint64_t root = DefaultRootWindow(dpy);
    XCloseDisplay(dpy);
    return root;
}

bool X11KeepDisplayAwake() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    XResetScreenSaver(dpy);
    XCloseDisplay(dpy);
    return true;
}

}  // namespace platform
