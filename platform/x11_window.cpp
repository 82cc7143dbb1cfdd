#include "platform/x11_window.h"

#include "platform/x11_connection.h"
#include "platform/x11_host.h"

namespace platform {

bool X11DisplayOpens(const std::string& name) {
    Display* dpy = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!dpy) return false;
    // Xlib goes on after a broken connection only when both of its handlers return.
    const XIOErrorHandler before = XSetIOErrorHandler([](Display*) { return 0; });
    bool lost = false;
    XSetIOErrorExitHandler(dpy, [](Display*, void* flag) { *static_cast<bool*>(flag) = true; }, &lost);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    XSetIOErrorHandler(before);
    return !lost;
}

std::string X11DisplayName(const std::string& name) { return XDisplayName(name.empty() ? nullptr : name.c_str()); }

bool X11WindowExists(uint64_t id) { return X11Host(id).Query().has_value(); }

uint64_t X11RootWindow() {
    const X11Connection x;
    return x.get() ? DefaultRootWindow(x.get()) : 0;
}

bool X11KeepDisplayAwake() {
    const X11Connection x;
    if (!x.get()) return false;
    XResetScreenSaver(x.get());
    XFlush(x.get());
    return true;
}

}  // namespace platform
