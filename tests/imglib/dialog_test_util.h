#pragma once
// Driving modal dialogs in tests: a script runs inside the dialog's own loop, and whatever it leaves
// open is cancelled, so a failed check never hangs the test.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "imglib/TImgCtx.h"
#include "platform/config_store.h"

namespace dialogtest {

// Runs `execute` (which shows `dlg` modally) with `script` called once the dialog is up.
template <typename Exec>
auto RunModal(QDialog& dlg, const std::function<void()>& script, Exec execute) {
    QTimer::singleShot(0, &dlg, [&dlg, script] {
        script();
        if (dlg.isVisible()) dlg.reject();
    });
    return execute();
}

// Keeps the event loop running until `done` holds; false when it does not within the bound.
inline bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void Touch(const QString& path, const QByteArray& bytes = "x") {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// A settings store and an image context in a folder of their own, with a scratch folder beside them.
class CtxFixture {
public:
    CtxFixture() : store(platform::ConfigPaths::InFolder(dir.path() + "/settings")) {
        QDir(dir.path()).mkpath("settings");
        QDir(dir.path()).mkpath("files");
        ctx = Reopen();
    }
    // A fresh context on the same store, as the next run of the program would read it.
    std::unique_ptr<OrbImgUt::TImgCtx> Reopen() {
        return std::make_unique<OrbImgUt::TImgCtx>(store, QStringLiteral("Orbanel\\Tavro"), dir.path());
    }
    QString Files() const { return dir.path() + "/files"; }
    QString File(const QString& name) const { return Files() + "/" + name; }
    std::optional<QByteArray> StoredOpts() const {
        return store.QueryBinary(platform::Hive::CurrentUser, "software\\Orbanel\\Tavro", "ImgOpts", 36);
    }

    QTemporaryDir dir;
    platform::ConfigStore store;
    std::unique_ptr<OrbImgUt::TImgCtx> ctx;
};

}  // namespace dialogtest
