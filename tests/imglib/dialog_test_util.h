#pragma once
// What the dialog tests share: waiting on the event loop, files, and a context on a store of its own.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "imglib/TImgCtx.h"
#include "platform/config_store.h"
#include "tools/lib/dialog_script.h"

namespace dialogtest {

using dialogscript::RunModal;

using dialogscript::WaitFor;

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
