#pragma once
// The real program inside a host window of the test X server (or of a server of the test's own),
// started the way X11 screensavers start their hacks. Include it after everything else, as test_x_server.h.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <set>

#include "tests/support/xvfb_server.h"
#include "tests/support/test_x_server.h"
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

// How the program learns which display to open.
enum class DisplayNamed { InEnvironment, OnCommandLine };

class HostedProgram {
public:
    ~HostedProgram() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        // Before an own server goes.
        if (dpy) XCloseDisplay(dpy);
    }

protected:
    // Maps a 320 x 240 host window on `display`, selecting `events` on it; false when the display
    // cannot be opened or keeps no window's pixels off-screen (no Composite extension).
    bool OpenHost(const char* display, long events = NoEventMask) {
        dpy = XOpenDisplay(display);
        if (!dpy) return false;
        displayName = QString::fromLocal8Bit(display);
        int eventBase = 0, errorBase = 0;
        if (!XCompositeQueryExtension(dpy, &eventBase, &errorBase)) return false;
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 320, 240, 0, 0, 0x336699);
        XSelectInput(dpy, host, events);
        // Other tests' windows lie over this one at times, and a window's covered part has no
        // pixels on the screen. Kept off-screen as well, the window the program puts inside has
        // every pixel it painted, wherever the host lies.
        XCompositeRedirectSubwindows(dpy, host, CompositeRedirectAutomatic);
        XMapWindow(dpy, host);
        XSync(dpy, False);
        return true;
    }

    // Starts an X server of the test's own, of `screen`'s size; its name, or null when none
    // comes up. A test that needs the show to play its sound asks for one: the claim on a
    // display's sound is the whole server's, and on the shared server other tests' shows claim it.
    const char* OwnServer(QSize screen = QSize(1280, 800)) {
        ownServer = std::make_unique<XvfbServer>(screen);
        return ownServer->Name().empty() ? nullptr : ownServer->Name().c_str();
    }

    // Makes the root window of an X server of the test's own, 320 x 240, the host, in place of
    // the one OpenHost made: a program drawing there covers no other test's windows. False when
    // no server comes up.
    bool OpenOwnRoot() {
        const char* own = OwnServer(QSize(320, 240));
        if (!own) return false;
        if (dpy) XCloseDisplay(dpy);
        dpy = XOpenDisplay(own);
        if (!dpy) return false;
        displayName = QString::fromLocal8Bit(own);
        host = DefaultRootWindow(dpy);
        int eventBase = 0, errorBase = 0;
        if (!XCompositeQueryExtension(dpy, &eventBase, &errorBase)) return false;
        XCompositeRedirectSubwindows(dpy, host, CompositeRedirectAutomatic);
        return true;
    }

    // What the window the program put inside its host shows, read from that window's own storage;
    // a null image when there is no such window or it is not mapped.
    QImage ShowShot() {
        const Window c = ShownChild();
        XWindowAttributes a;
        if (!c || !XGetWindowAttributes(dpy, c, &a) || a.map_state != IsViewable) return {};
        // The window may go between the two calls: an error then only fails the read.
        XSync(dpy, False);
        const XErrorHandler before = XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
        const Pixmap storage = XCompositeNameWindowPixmap(dpy, c);
        XImage* img = XGetImage(dpy, storage, a.border_width, a.border_width, unsigned(a.width), unsigned(a.height),
                                AllPlanes, ZPixmap);
        XFreePixmap(dpy, storage);
        XSync(dpy, False);
        XSetErrorHandler(before);
        if (!img) return {};
        QImage out(a.width, a.height, QImage::Format_RGB32);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) out.setPixel(x, y, QRgb(XGetPixel(img, x, y)));
        XDestroyImage(img);
        return out;
    }

    // A page with photos shows many colours in the window the program put inside its host; the
    // host's own colour or a black window shows one.
    bool PagePainted() {
        const QImage shot = ShowShot();
        if (shot.size() != QSize(320, 240)) return false;
        std::set<QRgb> colours;
        for (int y = 0; y < 240; y += 2)
            for (int x = 0; x < 320; x += 2) colours.insert(shot.pixel(x, y));
        return colours.size() >= 64;
    }

    // The host's viewable child of the host's size (the host's only child, or the one of the
    // root's that the program shows in); 0 when there is none.
    Window ShownChild() const {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        Window shown = 0;
        XWindowAttributes h;
        if (XGetWindowAttributes(dpy, host, &h) && XQueryTree(dpy, host, &root, &parent, &children, &n))
            for (unsigned i = 0; i < n && !shown; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && a.width == h.width &&
                    a.height == h.height)
                    shown = children[i];
            }
        if (children) XFree(children);
        return shown;
    }

    // The program's environment on the test display, its sound going to `sink` (a media element
    // description) and, when asked, the host's id in XSCREENSAVER_WINDOW.
    QProcessEnvironment Environment(const QString& sink, bool hostInEnvironment) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("TAVROSS_AUDIO_SINK", sink);
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        if (hostInEnvironment) env.insert("XSCREENSAVER_WINDOW", QString::number(host));
        else env.remove("XSCREENSAVER_WINDOW");
        return env;
    }

    // args with "%1" standing for the host's id in hexadecimal, "%2" in decimal.
    QStringList WithHostId(const QStringList& args) const {
        QStringList out;
        for (const QString& a : args)
            out << QString(a).replace("%1", "0x" + QString::number(host, 16)).replace("%2", QString::number(host));
        return out;
    }

    // The host's display, or the same display spelt as `spelt`, named where `how` says: in DISPLAY,
    // or by "-display" in front of `args` with DISPLAY unset.
    QStringList NamingDisplay(DisplayNamed how, const QStringList& args, QProcessEnvironment& env,
                              const QString& spelt = {}) const {
        const QString name = spelt.isEmpty() ? displayName : spelt;
        if (how == DisplayNamed::InEnvironment) {
            env.insert("DISPLAY", name);
            return args;
        }
        env.remove("DISPLAY");
        return QStringList{"-display", name} + args;
    }

    std::unique_ptr<XvfbServer> ownServer;  // first: it goes last
    QTemporaryDir dir;
    Display* dpy = nullptr;
    QString displayName;
    Window host = 0;
    QProcess program;
};
