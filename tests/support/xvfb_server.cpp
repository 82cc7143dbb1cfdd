/*
 * Starts an Xvfb process, reads the display number it prints on standard output once it listens,
 * and holds an Xlib connection to that display. The destructor and End() both close that
 * connection before stopping the process: End() kills it, and the destructor terminates it.
 */
#include "tests/support/xvfb_server.h"

#include "tests/support/wait_for.h"

#include <X11/Xlib.h>

XvfbServer::XvfbServer(QSize screen) {
    m_server.setProgram(QStringLiteral("Xvfb"));
    // The server picks the number and writes it once it listens.
    m_server.setArguments({"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(screen.width()).arg(screen.height()),
                           "-nolisten", "tcp"});
    m_server.start();
    if (!m_server.waitForStarted()) return;
    QByteArray number;
    WaitFor([&] {
        m_server.waitForReadyRead(50);
        number += m_server.readAllStandardOutput();
        // Stops early if Xvfb exits without printing a number, so a failed start does not wait out
        // the whole 20 seconds.
        return number.contains('\n') || m_server.state() == QProcess::NotRunning;
    }, 20000);
    if (!number.contains('\n')) return;
    m_name = ":" + number.trimmed().toStdString();
    m_held = XOpenDisplay(m_name.c_str());
    if (!m_held) m_name.clear();
}

XvfbServer::~XvfbServer() {
    if (m_held) XCloseDisplay(m_held);
    m_server.terminate();
    m_server.waitForFinished();
}

void XvfbServer::End() {
    if (m_held) XCloseDisplay(m_held);
    m_held = nullptr;
    m_server.kill();
    m_server.waitForFinished();
}
