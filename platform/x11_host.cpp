#include "platform/x11_host.h"

#include <X11/Xlib.h>

namespace platform {
namespace {

int g_lastError = 0;
int RecordError(Display*, XErrorEvent* e) {
    g_lastError = e->error_code;
    return 0;
}

}  // namespace

struct X11Host::Connection {
    Display* dpy = nullptr;
    ~Connection() {
        if (dpy) XCloseDisplay(dpy);
    }
};

X11Host::X11Host(uint64_t id) : m_id(id), m_conn(std::make_unique<Connection>()) {
    if (id != 0 && id <= 0xFFFFFFFFu) m_conn->dpy = XOpenDisplay(nullptr);
}

X11Host::~X11Host() = default;

std::optional<X11HostState> X11Host::Query() {
    if (!m_conn->dpy) return std::nullopt;
    // A window that went away must come back as an answer, not end the process through Xlib's
    // default handler.
    g_lastError = 0;
    XErrorHandler old = XSetErrorHandler(RecordError);
    XWindowAttributes attrs;
    const Status ok = XGetWindowAttributes(m_conn->dpy, Window(m_id), &attrs);
    XSync(m_conn->dpy, False);
    XSetErrorHandler(old);
    if (ok == 0 || g_lastError != 0) return std::nullopt;
    X11HostState state;
    state.width = attrs.width;
    state.height = attrs.height;
    state.viewable = attrs.map_state == IsViewable;
    return state;
}

}  // namespace platform
