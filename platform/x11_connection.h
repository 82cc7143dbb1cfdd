#pragma once
// The program's own questions to its X display, those Qt cannot answer. Only platform's sources
// include this, after any Qt header: it brings Xlib and its macros in.
#include <X11/Xlib.h>

namespace platform {

// The display the toolkit opened when it draws on X11, however it was named ("-display :1",
// DISPLAY); null where it draws elsewhere or is not up.
Display* ToolkitDisplay();

// A connection to the program's X display: the toolkit's own, so that every part of the program
// asks the one display it draws on. Where the toolkit has none, one of this object's own to
// DISPLAY's display, closed with it.
class X11Connection {
public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Null when there is no X server.
    Display* get() const { return m_dpy; }

private:
    Display* m_dpy = nullptr;
    bool m_own = false;
};

// While it lives, Xlib's errors are recorded here instead of ending the process through Xlib's
// default handler: a window that went away, or a server out of resources, is an answer.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* dpy);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // The first error of the requests made so far (it waits for the server to answer them all);
    // 0 for none.
    int Error();

private:
    Display* m_dpy;
    XErrorHandler m_old;
};

}  // namespace platform
