// Qt's headers first: Xlib's macros (None, Status, Bool) would break them.
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include "platform/x11_connection.h"

#include <cstdio>
#include <unistd.h>

#include "platform/x11_window.h"

namespace platform {
namespace {

int g_firstError = 0;
int RecordError(Display*, XErrorEvent* e) {
    if (g_firstError == 0) g_firstError = e->error_code;
    return 0;
}

void (*g_onLost)(const char*) = nullptr;

// Begun as Qt words the same loss, so that every loss reads alike. errno tells nothing here: a
// server that went away left the last read's EAGAIN.
int LostConnection(Display* dpy) {
    char line[256];
    std::snprintf(line, sizeof line, "The X11 connection broke: the connection to the X server \"%s\" was lost",
                  DisplayString(dpy));
    if (g_onLost) g_onLost(line);
    _exit(1);
}

}  // namespace

Display* ToolkitDisplay() {
    const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

X11Connection::X11Connection() : m_dpy(ToolkitDisplay()) {
    if (m_dpy) return;
    m_dpy = XOpenDisplay(nullptr);
    m_own = m_dpy != nullptr;
}

X11Connection::~X11Connection() {
    if (m_own) XCloseDisplay(m_dpy);
}

X11ErrorTrap::X11ErrorTrap(Display* dpy) : m_dpy(dpy) {
    g_firstError = 0;
    m_old = XSetErrorHandler(RecordError);
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(m_dpy, False);
    XSetErrorHandler(m_old);
}

int X11ErrorTrap::Error() {
    XSync(m_dpy, False);
    return g_firstError;
}

void OnLostXConnection(void (*end)(const char* line)) {
    g_onLost = end;
    XSetIOErrorHandler(LostConnection);
}

}  // namespace platform
