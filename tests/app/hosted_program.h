#pragma once
// The real program inside a host window of the test X server, started the way X11 screensavers
// start their hacks. Include it after everything else, as test_x_server.h.
#include <QProcess>
#include <QTemporaryDir>
#include <set>

#include "tests/support/test_x_server.h"
#include <X11/Xutil.h>

class HostedProgram {
public:
    ~HostedProgram() {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        if (dpy) XCloseDisplay(dpy);
    }

protected:
    // Maps a 320 x 240 host window on `display`, selecting `events` on it; false when the display
    // cannot be opened.
    bool OpenHost(const char* display, long events = NoEventMask) {
        dpy = XOpenDisplay(display);
        if (!dpy) return false;
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 320, 240, 0, 0, 0x336699);
        XSelectInput(dpy, host, events);
        XMapWindow(dpy, host);
        XSync(dpy, False);
        return true;
    }

    // A page with photos shows many colours in the window the program put inside its host; the
    // host's own colour or a black window shows one.
    bool PagePainted() {
        const Window c = FirstChild(dpy, host);
        XWindowAttributes a;
        if (!c || !XGetWindowAttributes(dpy, c, &a) || a.map_state != IsViewable || a.width != 320 || a.height != 240)
            return false;
        XImage* img = XGetImage(dpy, c, 0, 0, 320, 240, AllPlanes, ZPixmap);
        if (!img) return false;
        std::set<unsigned long> colours;
        for (int y = 0; y < 240; y += 2)
            for (int x = 0; x < 320; x += 2) colours.insert(XGetPixel(img, x, y));
        XDestroyImage(img);
        return colours.size() >= 64;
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

    QTemporaryDir dir;
    Display* dpy = nullptr;
    Window host = 0;
    QProcess program;
};
