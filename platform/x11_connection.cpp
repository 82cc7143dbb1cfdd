// Qt's headers first: Xlib's macros (None, Status, Bool) would break them.
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include "platform/x11_connection.h"

namespace platform {
namespace {

int g_firstError = 0;
int RecordError(Display*, XErrorEvent* e) {
    if (g_firstError == 0) g_firstError = e->error_code;
    return 0;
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

}  // namespace platform
