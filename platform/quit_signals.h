#pragma once
// SIGTERM, SIGINT and SIGHUP as a Qt signal on the GUI thread, so that the program ends through
// its own teardown (music stopped, pipelines and workers released) rather than dying mid-way.
// A second signal, while that teardown still runs, ends the process the default way.
#include <QObject>

class QSocketNotifier;

namespace platform {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object at a time. The old dispositions come back with its end.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void Received(int signo);

private:
    void Drain();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace platform
