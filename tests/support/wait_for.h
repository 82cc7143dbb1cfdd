#pragma once
// Waiting for what another process brings about.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <functional>

// Polls `done` until it holds; generous by default, so a slow machine only waits longer.
inline bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (done()) return true;
        QThread::msleep(20);
    }
    return done();
}

// Runs this thread's events until `done` holds; false once `ms` have passed, which only a hang
// reaches: the caller fails with a message instead of waiting for the test's timeout.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int ms = 120000) {
    const QDeadlineTimer deadline(ms);
    QTimer wake;  // the wait below sees the deadline even when nothing else comes
    wake.start(100);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
