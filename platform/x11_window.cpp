#include "platform/x11_window.h"

#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/x11_connection.h"
#include "platform/x11_host.h"

namespace platform {

// Through xcb, which answers a broken connection with an error, where Xlib would call its one
// handler for the whole process: the toolkit's own, once it has set it, which ends the program.
bool X11DisplayOpens(const std::string& name) {
    xcb_connection_t* c = xcb_connect(name.empty() ? nullptr : name.c_str(), nullptr);
    bool answers = xcb_connection_has_error(c) == 0;
    if (answers) {
        // The server took the connection; a round trip shows that it is still there.
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        answers = reply != nullptr;
        std::free(reply);
    }
    xcb_disconnect(c);
    return answers;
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
