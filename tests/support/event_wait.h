#pragma once
// Turning this thread's event loop until what it brings about has happened.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

// Only a hang guard: a sanitizer build on a machine three times over-subscribed is done far
// inside it, and it leaves room for a second wait inside ctest's timeout.
constexpr int kEventHangGuardMs = 60000;

// Turns the event loop until `done` holds, and returns true. Past the hang guard the test fails,
// saying `what` it waited for, and the call returns false.
inline bool TurnEventsUntil(const std::function<bool()>& done, const char* what, int guardMs = kEventHangGuardMs) {
    const QDeadlineTimer guard(guardMs);
    // Wakes the wait below now and then, so that the guard is looked at when no event comes.
    QTimer wake;
    wake.start(100);
    while (!done()) {
        if (guard.hasExpired()) {
            ADD_FAILURE() << "still waiting for " << what << " after " << guardMs << " ms";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
