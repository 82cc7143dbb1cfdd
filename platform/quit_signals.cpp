#include "platform/quit_signals.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};  // the handler writes to [0], the GUI thread reads [1]
struct sigaction g_old[std::size(kSignals)];
bool g_installed[std::size(kSignals)] = {};
bool g_ending = false;

bool HoldsALoop(const QWidget* w) { return w->isWindow() && (w->isModal() || w->windowType() == Qt::Popup); }

// A dialog's exec() ends with its reject; any other modal window's loop ends with its close.
void EndWindow(QWidget* w) {
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
    else w->close();
}

void OnSignal(int signo) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t n = write(g_pipe[0], &byte, 1);
    // The next one is not asked twice.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(signo, &dfl, nullptr);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        qWarning("tavross: signals end the program at once (no socket pair)");
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::Drain);
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        // A signal ignored at the start (nohup, a background job without job control) stays so.
        g_installed[i] = sigaction(kSignals[i], nullptr, &g_old[i]) == 0 && !(g_old[i].sa_flags & SA_SIGINFO) &&
                         g_old[i].sa_handler == SIG_DFL;
        if (g_installed[i]) sigaction(kSignals[i], &sa, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    if (g_pipe[0] < 0) return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (std::exchange(g_installed[i], false)) sigaction(kSignals[i], &g_old[i], nullptr);
    delete m_notifier;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitSignals::Drain() {
    unsigned char byte = 0;
    while (read(g_pipe[1], &byte, 1) == 1) emit Received(byte);
}

ModalEnd::ModalEnd(QObject* parent) : QObject(parent) {}

ModalEnd::~ModalEnd() {
    if (!m_ended) return;
    qApp->removeEventFilter(this);
    g_ending = false;
}

bool ModalEnd::Ending() { return g_ending; }

void ModalEnd::End() {
    if (!m_ended) {
        m_ended = g_ending = true;
        qApp->installEventFilter(this);
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && HoldsALoop(w)) EndWindow(w);
}

bool ModalEnd::eventFilter(QObject* watched, QEvent* event) {
    // Queued: exec() shows its window before its loop runs, and the close must reach that loop.
    if (event->type() == QEvent::Show && watched->isWidgetType() && HoldsALoop(static_cast<QWidget*>(watched))) {
        auto* w = static_cast<QWidget*>(watched);
        QMetaObject::invokeMethod(w, [w] { EndWindow(w); }, Qt::QueuedConnection);
    }
    return false;
}

}  // namespace platform
