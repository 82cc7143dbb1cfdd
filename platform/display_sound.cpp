#include "platform/display_sound.h"

#include <cstdio>

#include "platform/x11_connection.h"

namespace platform {
namespace {

constexpr const char* kSoundSelection = "_TAVROSS_SOUND";

}  // namespace

DisplaySoundClaim::DisplaySoundClaim(const QString& display) {
    const QByteArray name = display.toLocal8Bit();
    Display* dpy = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!dpy) {
        const QString named = QString::fromLocal8Bit(XDisplayName(name.constData()));
        m_failure = named.isEmpty() ? QStringLiteral("DISPLAY is not set")
                                    : QStringLiteral("cannot open the X display \"%1\"").arg(named);
        return;
    }
    Window owner = None, own = None;
    int error = 0;
    {
        X11ErrorTrap trap(dpy);
        const Atom selection = XInternAtom(dpy, kSoundSelection, False);
        own = XCreateWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0,
                            nullptr);
        // Asked and taken in one step: while this connection holds the server, no other is heard.
        XGrabServer(dpy);
        if (XGetSelectionOwner(dpy, selection) == None) XSetSelectionOwner(dpy, selection, own, CurrentTime);
        XUngrabServer(dpy);
        owner = XGetSelectionOwner(dpy, selection);
        error = trap.Error();
    }
    if (error == 0 && owner == own) {
        m_dpy = dpy;
        return;
    }
    if (error != 0) {
        char text[160] = {};
        XGetErrorText(dpy, error, text, sizeof text);
        m_failure = QStringLiteral("the X server refused the claim: %1").arg(QString::fromLocal8Bit(text));
    } else if (owner == None) {
        m_failure = QStringLiteral("the X server did not keep the claim");
    } else {
        m_elsewhere = true;
    }
    XCloseDisplay(dpy);
}

DisplaySoundClaim::~DisplaySoundClaim() {
    if (m_dpy) XCloseDisplay(m_dpy);
}

bool ClaimSoundOfThisDisplay() {
    // Never let go before the process ends, and never closed: the server lets go then, while
    // closing at the end would meet Xlib's exit on a server that went away first.
    static const DisplaySoundClaim* const claim = [] {
        Display* toolkit = ToolkitDisplay();
        return new DisplaySoundClaim(toolkit ? QString::fromLocal8Bit(XDisplayString(toolkit)) : QString());
    }();
    if (!claim->Failure().isEmpty())
        std::fprintf(stderr, "tavross: cannot tell whether another show on this display plays the sound (%s); this one plays it\n",
                     qPrintable(claim->Failure()));
    return !claim->HeldElsewhere();
}

}  // namespace platform
