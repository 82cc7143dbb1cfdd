/*
 * Asks the X server for a foreign window's size and viewability. An error trap around the request
 * turns a window that no longer exists into no answer.
 */
#include "platform/x11_host.h"

#include "platform/x11_connection.h"

namespace platform {

X11Host::X11Host(uint64_t id) : m_id(id) {
    // Any id that is 0 or above 0xFFFFFFFF gets no connection, so Query answers nothing for it.
    if (id != 0 && id <= 0xFFFFFFFFu) m_conn = std::make_unique<X11Connection>();
}

X11Host::~X11Host() = default;

std::optional<X11HostState> X11Host::Query() {
    Display* dpy = m_conn ? m_conn->get() : nullptr;
    if (!dpy) return std::nullopt;
    X11ErrorTrap trap(dpy);
    XWindowAttributes attrs;
    if (XGetWindowAttributes(dpy, Window(m_id), &attrs) == 0 || trap.Error() != 0) return std::nullopt;
    X11HostState state;
    state.width = attrs.width;
    state.height = attrs.height;
    state.viewable = attrs.map_state == IsViewable;
    return state;
}

}  // namespace platform
