#pragma once
// Large fixtures made once under the test cache for every test program that asks: writing
// 24-megapixel photographs takes a while under the sanitizers.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// The file `marker` inside the cache's folder `name`, which `make` filled once. make writes into
// the folder it is given, aside; the folder is moved into place whole, so programs running at once
// never see half of it. Empty, with why, when it cannot be made.
inline QString CachedFixture(const QString& name, const QString& marker,
                             const std::function<bool(const QString& folder, QString& why)>& make, QString& why) {
    const QString folder = QStringLiteral(TAVROSS_TEST_CACHE "/") + name;
    if (QFile::exists(folder + "/" + marker)) return folder + "/" + marker;
    QTemporaryDir aside(QStringLiteral(TAVROSS_TEST_CACHE "/") + name + "-XXXXXX");
    if (!aside.isValid()) {
        why = "cannot make a folder in the test cache";
        return {};
    }
    if (!make(aside.path(), why)) return {};
    if (QDir().rename(aside.path(), folder)) aside.setAutoRemove(false);
    if (QFile::exists(folder + "/" + marker)) return folder + "/" + marker;
    why = "the fixture " + name + " was made without " + marker;
    return {};
}
