#include "app/display_check.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "platform/program_end.h"
#include "platform/x11_window.h"

namespace {

// Where a Wayland client connects: a socket handed over in WAYLAND_SOCKET, else WAYLAND_DISPLAY as
// a path or as a name in XDG_RUNTIME_DIR, "wayland-0" when unset.
bool WaylandSocketThere() {
    if (!qgetenv("WAYLAND_SOCKET").isEmpty()) return true;
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
        if (dir.isEmpty()) return false;
        path = dir + '/' + (name.isEmpty() ? QByteArray("wayland-0") : name);
    }
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

ToolkitTarget TargetOf(int argc, const char* const* argv) {
    return ReadToolkitTarget(argc, argv, qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), WaylandSocketThere());
}

// The end of a run whose X display does not open, as EndWithoutDisplay says.
int EndForNoDisplay(int argc, const char* const* argv, const std::string& display) {
    switch (ParseCommandLine(JoinArgumentsWithoutToolkitOptions(argc, argv)).Decide()) {
    case TCommandLine::Action::End:
    case TCommandLine::Action::Preview:
        return 0;
    case TCommandLine::Action::Config:
    case TCommandLine::Action::Show:
    case TCommandLine::Action::InHost:
        break;
    }
    const std::string name = platform::X11DisplayName(display);
    if (name.empty()) std::fprintf(stderr, "tavross: cannot open an X display: DISPLAY is not set\n");
    else std::fprintf(stderr, "tavross: cannot open the X display \"%s\"\n", name.c_str());
    return 1;
}

// Standard error set aside into a memory file: the X library prints a server's refusal itself, and
// a display that does not open is to end with one line. Release gives it back, passing on what
// was written meanwhile or dropping it. Where nothing can be set aside, it stays as it is.
class HeldStderr {
public:
    HeldStderr() {
        std::fflush(stderr);
        m_held = memfd_create("held-stderr", MFD_CLOEXEC);
        m_saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (m_held >= 0 && m_saved >= 0 && dup2(m_held, STDERR_FILENO) >= 0) return;
        Close();
    }
    ~HeldStderr() { Release(true); }
    HeldStderr(const HeldStderr&) = delete;
    HeldStderr& operator=(const HeldStderr&) = delete;

    void Release(bool pass) {
        if (m_saved < 0) return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        if (pass && lseek(m_held, 0, SEEK_SET) == 0) {
            char buf[4096];
            for (ssize_t n; (n = read(m_held, buf, sizeof buf)) > 0;)
                if (write(STDERR_FILENO, buf, size_t(n)) != n) break;
        }
        Close();
    }

private:
    void Close() {
        for (int* fd : {&m_held, &m_saved})
            if (*fd >= 0) close(std::exchange(*fd, -1));
    }
    int m_held = -1;
    int m_saved = -1;
};

// What a ToolkitStart keeps for its message handler, which can only be a plain function.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;

    // Points into this message.
    QMessageLogContext Context() const {
        return QMessageLogContext(file.isNull() ? nullptr : file.constData(), line,
                                  function.isNull() ? nullptr : function.constData(),
                                  category.isNull() ? nullptr : category.constData());
    }
};

struct StartState {
    std::vector<std::string> args;  // the arguments before Qt took its own out
    bool x11 = false;
    std::string display;
    QtMessageHandler previous = nullptr;
    HeldStderr stderrHeld;
    std::mutex mutex;
    std::vector<HeldMessage> held;
};

// Made once and never freed: a thread that read g_starting may still be on its way to the mutex.
StartState* g_start = nullptr;
// g_start while a ToolkitStart lives.
std::atomic<StartState*> g_starting{nullptr};

// Qt's words when its connection to the X server breaks: from its event loop ("(error N). Did the
// X11 server die?") or from Xlib's handler of a broken connection (": I/O error (code 1)").
bool SaysConnectionBroke(const QString& text) { return text.startsWith(QLatin1String("The X11 connection broke")); }

// Qt's X11 platform says that it could not connect before its fatal message that no platform
// started; a connection lost while Qt starts is the last message itself, or it fails the
// platform's start in a way of its own (a keyboard map that cannot be read), and then the display
// no longer answers.
bool ConnectionFailed(const StartState& s, const QString& last) {
    if (SaysConnectionBroke(last)) return true;
    const bool couldNot = std::any_of(s.held.begin(), s.held.end(), [](const HeldMessage& m) {
        return m.category == "qt.qpa.xcb" && m.text.startsWith(QLatin1String("could not connect to display"));
    });
    return couldNot || (s.x11 && !platform::X11DisplayOpens(s.display));
}

// A message as Qt's own handler words it, straight to standard error: inside the handler Qt
// would write a message given back to it without its category.
void WriteAsQtDoes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

// The end of a run whose display was lost while Qt started: the end without a display, with what
// was held back dropped. The caller holds the state's mutex.
[[noreturn]] void EndStartWithoutDisplay(StartState& s) {
    s.stderrHeld.Release(false);
    std::vector<const char*> argv;
    for (const std::string& a : s.args) argv.push_back(a.c_str());
    const int code = EndForNoDisplay(int(argv.size()), argv.data(), s.display);
    std::fflush(nullptr);
    std::_Exit(code);
}

void DuringStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    StartState& s = *g_start;
    const std::lock_guard lock(s.mutex);
    // Qt aborts as soon as a fatal message returns, and exits after the warning of a broken
    // connection: the end is made here instead, without the exit handlers of a half-made toolkit.
    if (type != QtFatalMsg && !SaysConnectionBroke(text)) {
        s.held.push_back({type, context.file, context.function, context.category, context.line, text});
        return;
    }
    if (ConnectionFailed(s, text)) EndStartWithoutDisplay(s);
    // Anything else is no matter of the display: Qt's own words, with what it said before them,
    // and a failure whatever the command line asked for.
    s.stderrHeld.Release(true);
    for (const HeldMessage& m : s.held) WriteAsQtDoes(m.type, m.Context(), m.text);
    WriteAsQtDoes(type, context, text);
    std::fflush(nullptr);
    std::_Exit(1);
}

QtMessageHandler g_beforeRun = nullptr;

// While Qt starts, a loss that does not pass through Qt's messages (a connection of the program's
// own) ends the start as any other does: standard error is still held back then.
[[noreturn]] void EndForLostDisplay(const char* line) {
    if (StartState* s = g_starting.load()) {
        const std::lock_guard lock(s->mutex);
        if (g_starting.load()) EndStartWithoutDisplay(*s);
    }
    platform::LeaveNow(1, line);
}

void DuringRun(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (SaysConnectionBroke(text))
        EndForLostDisplay(qFormatLogMessage(type, context, text).toLocal8Bit().constData());
    g_beforeRun(type, context, text);
}

}  // namespace

std::optional<int> EndWithoutDisplay(int argc, const char* const* argv) {
    const ToolkitTarget target = TargetOf(argc, argv);
    if (!target.x11) return std::nullopt;
    const std::string display = target.display.toStdString();
    HeldStderr held;
    const bool opens = platform::X11DisplayOpens(display);
    held.Release(opens);
    if (opens) return std::nullopt;
    return EndForNoDisplay(argc, argv, display);
}

ToolkitStart::ToolkitStart(int argc, const char* const* argv) {
    if (g_start) return;
    const ToolkitTarget target = TargetOf(argc, argv);
    m_active = true;
    g_start = new StartState;
    g_start->args.assign(argv, argv + argc);
    g_start->x11 = target.x11;
    g_start->display = target.display.toStdString();
    g_start->previous = qInstallMessageHandler(DuringStart);
    g_starting = g_start;
}

ToolkitStart::~ToolkitStart() {
    if (!m_active) return;
    std::vector<HeldMessage> held;
    {
        // Standard error is given back before a loss can end the run with a line of its own.
        const std::lock_guard lock(g_start->mutex);
        g_start->stderrHeld.Release(true);
        qInstallMessageHandler(g_start->previous);
        g_starting = nullptr;
        held.swap(g_start->held);
    }
    for (const HeldMessage& m : held) qt_message_output(m.type, m.Context(), m.text);
}

void EndAtALostDisplay() {
    if (g_beforeRun) return;
    g_beforeRun = qInstallMessageHandler(DuringRun);
    platform::OnLostXConnection(EndForLostDisplay);
}
