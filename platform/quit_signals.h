#pragma once
// SIGTERM, SIGINT and SIGHUP as a Qt signal on the GUI thread, so that the program ends through
// its own teardown (music stopped, pipelines and workers released) rather than dying mid-way.
// A second signal, while that teardown still runs, ends the process the default way.
#include <QObject>

class QEvent;
class QSocketNotifier;

namespace platform {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for the signals whose disposition is the default one; one object at
    // a time. The old dispositions come back with its end.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void Received(int signo);

private:
    void Drain();

    QSocketNotifier* m_notifier = nullptr;
};

// Ends a run from inside whatever modal loop holds it: each modal window and popup is closed (a
// dialog says Cancel), and one that opens later is closed as it shows, so every exec() returns
// and the stack unwinds to the caller's teardown. One object per run.
class ModalEnd : public QObject {
    Q_OBJECT
public:
    explicit ModalEnd(QObject* parent = nullptr);
    ~ModalEnd() override;

    void End();
    // From End until the object goes: code after an exec() does not go on with its work.
    static bool Ending();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_ended = false;
};

}  // namespace platform
