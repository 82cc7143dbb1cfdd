#pragma once
// Driving a modal dialog from code (tests, screenshots): a script runs inside the dialog's own loop,
// and whatever it leaves open is cancelled, so a failed step never leaves the program waiting.
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTimer>
#include <functional>

namespace dialogscript {

// Runs `execute` (which shows `dlg` modally) with `script` called once the dialog has been up for
// `delayMs` (0: as soon as its loop runs).
template <typename Exec>
auto RunModal(QDialog& dlg, const std::function<void()>& script, Exec execute, int delayMs = 0) {
    QTimer::singleShot(delayMs, &dlg, [&dlg, script] {
        script();
        if (dlg.isVisible()) dlg.reject();
    });
    return execute();
}

// Keeps the event loop running until `done` holds; false when it does not within `ms`.
inline bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Picks an entry of a file dialog's list, as a click on it does; false when the dialog has no list.
inline bool PickInList(QFileDialog& dlg, const QString& path) {
    auto* model = dlg.findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model"));
    auto* view = dlg.findChild<QListView*>(QStringLiteral("listView"));
    if (!model || !view) return false;
    view->setFocus();
    view->selectionModel()->setCurrentIndex(model->index(path),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

}  // namespace dialogscript
