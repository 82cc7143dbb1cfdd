#pragma once
// The real program on an X server of the test's own, with a home of the test's and the settings
// it chooses: started in a process group of its own, driven through the server as a user would
// (keys, clicks, the pointer), and checked to end through its own teardown. Include it after
// everything else: it includes Xlib, whose macros clash with other headers.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/config_store.h"
#include "tests/app/program_group.h"
#include "tests/app/program_run.h"
#include "tests/support/wait_for.h"
#include "tools/lib/demo_album.h"
#include "tools/lib/demo_media.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/test_x_server.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

constexpr int kScreenW = 800, kScreenH = 600;
// How long a program may take to end before the test calls it hung; no bound on the time itself.
constexpr int kHangGuardMs = 20000;

struct TopWindow {
    Window id = 0;
    std::string name;
    QRect rect;
    bool viewable = false;
    bool modal = false;
};

// An X server for one test: the full-screen show takes its screen and its pointer.
class OwnXServer {
public:
    OwnXServer() : m_server(QSize(kScreenW, kScreenH)), name(m_server.Name()) {
        if (!name.empty()) dpy = XOpenDisplay(name.c_str());
    }
    ~OwnXServer() {
        if (dpy) XCloseDisplay(dpy);
    }
    // Kills the server under its clients; the test's own connection is closed first.
    void End() {
        if (dpy) XCloseDisplay(dpy);
        dpy = nullptr;
        m_server.End();
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    std::vector<TopWindow> TopWindows() const {
        std::vector<TopWindow> out;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) return out;
        const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
        const Atom modal = XInternAtom(dpy, "_NET_WM_STATE_MODAL", False);
        for (unsigned i = 0; i < n; ++i) {
            TopWindow w;
            w.id = children[i];
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, w.id, &a)) continue;
            w.rect = QRect(a.x, a.y, a.width, a.height);
            w.viewable = a.map_state == IsViewable;
            char* title = nullptr;
            if (XFetchName(dpy, w.id, &title) && title) w.name = title;
            if (title) XFree(title);
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy, w.id, state, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &data) ==
                    Success && data) {
                const auto* atoms = reinterpret_cast<const Atom*>(data);
                for (unsigned long k = 0; k < count; ++k) w.modal = w.modal || atoms[k] == modal;
                XFree(data);
            }
            out.push_back(w);
        }
        if (children) XFree(children);
        return out;
    }

    // The viewable top-level window that `fits`, or 0.
    Window Find(const std::function<bool(const TopWindow&)>& fits) const {
        for (const TopWindow& w : TopWindows())
            if (w.viewable && fits(w)) return w.id;
        return 0;
    }

    Window ModalTitled(const std::string& title) const {
        return Find([&](const TopWindow& w) { return w.modal && w.name == title; });
    }

    // A key press and release for w, once w has the keyboard: the program gives a key to the
    // window with the focus, whichever window the event names.
    void Key(Window w, KeySym sym) const {
        WaitFor([&] { return HasFocus(w); });
        SendKey(w, sym);
    }

    bool HasFocus(Window w) const {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        return w && focus == w;
    }

    void SendKey(Window w, KeySym sym) const {
        XKeyEvent e{};
        e.display = dpy;
        e.window = w;
        e.root = DefaultRootWindow(dpy);
        e.same_screen = True;
        e.keycode = XKeysymToKeycode(dpy, sym);
        e.type = KeyPress;
        XSendEvent(dpy, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
        e.type = KeyRelease;
        XSendEvent(dpy, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
        XSync(dpy, False);
    }

    void Click(Window w, QPoint at) const {
        XButtonEvent e{};
        e.display = dpy;
        e.window = w;
        e.root = DefaultRootWindow(dpy);
        e.same_screen = True;
        e.x = at.x();
        e.y = at.y();
        e.button = Button1;
        e.type = ButtonPress;
        XSendEvent(dpy, w, True, ButtonPressMask, reinterpret_cast<XEvent*>(&e));
        e.type = ButtonRelease;
        e.state = Button1Mask;
        XSendEvent(dpy, w, True, ButtonReleaseMask, reinterpret_cast<XEvent*>(&e));
        XSync(dpy, False);
    }

    // A page with photos shows many colours across the screen's middle row; a black screen one.
    bool PagePainted() const {
        XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, kScreenH / 2, kScreenW, 1, AllPlanes, ZPixmap);
        if (!img) return false;
        std::set<unsigned long> colours;
        for (int x = 0; x < kScreenW; ++x) colours.insert(XGetPixel(img, x, 0));
        XDestroyImage(img);
        return colours.size() >= 64;
    }

private:
    XvfbServer m_server;

public:
    std::string name;
    Display* dpy = nullptr;
};

// The real program on its own X server, with the demo album and its media as its settings.
class RealProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!UseTestDisplay()) GTEST_SKIP() << kNoTestDisplay;
        x = std::make_unique<OwnXServer>();
        if (!x->dpy) GTEST_SKIP() << "no X server of the test's own (Xvfb -displayfd)";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(ForgetUserSettings());
        ChooseAlbum();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QDir().mkpath(Tmp()));
        settingsBefore = SettingsFolder();
    }
    // The album the program shows, chosen in the user's settings: the demo album with its media.
    virtual void ChooseAlbum() {
        QString why;
        ASSERT_TRUE(demo::MakeDemoAlbum(dir.path() + "/demo", album, why, QSize(160, 120), demo::DemoMedia::With))
            << why.toStdString();
        platform::ConfigStore store(platform::ConfigPaths::Default());
        ASSERT_TRUE(demo::UseDemoAlbum(store, album, why)) << why.toStdString();
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    QString Tmp() const { return dir.path() + "/tmp"; }
    QString Tune() const { return dir.path() + "/demo/media/" + demo::DemoMediaFiles().tune; }
    QStringList SettingsFolder() const {
        return QFileInfo(platform::ConfigPaths::Default().userFile).dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // `adjust` changes the program's environment last; with `readErrors` its standard error is
    // kept for program.readAllStandardError() instead of passed on.
    void Start(const QStringList& args, const std::function<void(QProcessEnvironment&)>& adjust = {},
               bool readErrors = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(x->name));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("TAVROSS_AUDIO_SINK", "fakesink sync=true");
        env.insert("TMPDIR", Tmp());
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        if (adjust) adjust(env);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(readErrors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
        // A group of its own: whatever it starts stays in it, and the test can look for it there.
        program.setChildProcessModifier([] { setpgid(0, 0); });
        program.start(TAVROSS_EXE, args);
        ASSERT_TRUE(program.waitForStarted());
        pid = pid_t(program.processId());
    }

    Window Show() const {
        return x->Find([](const TopWindow& w) { return w.rect == QRect(0, 0, kScreenW, kScreenH) && !w.modal; });
    }

    // Ended by itself, through its own teardown, within the hang guard, leaving nothing behind.
    void ExpectEndedCleanly() {
        ASSERT_TRUE(program.waitForFinished(kHangGuardMs)) << "still running " << kHangGuardMs << " ms later";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal's default action";
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(WaitFor([&] { return LiveInGroup(pid) == 0; }, 5000)) << "a process it started is still running";
        EXPECT_EQ(QDir(Tmp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
            << "temporary files left behind";
        EXPECT_EQ(SettingsFolder(), settingsBefore) << "files left in the settings folder";
    }

    // Gives `input` again and again until the program has ended: an input before the show's first
    // paint does not count, so one may not be enough. False when it still runs at the hang guard.
    [[nodiscard]] bool UntilEnded(const std::function<void()>& input) {
        return WaitFor([&] {
            input();
            return LiveInGroup(pid) == 0;
        }, kHangGuardMs);
    }

    // The pointer moved to and fro across the screen until the program has ended.
    [[nodiscard]] bool MoveUntilEnded() {
        int n = 0;
        return UntilEnded([&] {
            const int across = n++ % 2 ? 5 : kScreenW - 5;
            XWarpPointer(x->dpy, 0, DefaultRootWindow(x->dpy), 0, 0, 0, 0, across, kScreenH / 2);
            XSync(x->dpy, False);
        });
    }

    QTemporaryDir dir;
    QString album;
    QStringList settingsBefore;
    std::unique_ptr<OwnXServer> x;
    QProcess program;
    pid_t pid = 0;
};

}  // namespace
