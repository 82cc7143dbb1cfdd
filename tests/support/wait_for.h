#pragma once
// Waiting for what another process brings about.
#include <QDeadlineTimer>
#include <QThread>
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

