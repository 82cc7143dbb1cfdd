/*
 * Finds the user's and system's data folders, the temporary, pictures and program folders, and
 * splits or ends folder paths.
 */
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace platform {

SystemFolders SystemFolders::Query() {
    SystemFolders f;
    // The last generic data location is the most system-wide one (/usr/share); the first is the
    // user's own (~/.local/share).
    const QStringList data = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // With one location or none, no system-wide folder differs from the user's, so commonAppData
    // stays empty.
    if (data.size() > 1) f.commonAppData = data.last();
    f.userAppData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    f.temp = QDir::tempPath();
    f.pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Without an application object programDir stays empty.
    if (QCoreApplication::instance()) f.programDir = WithSlash(QCoreApplication::applicationDirPath());
    return f;
}

// Keeps the path up to its last '/', '\' or ':', so "a/b/c.wav" gives "a/b/" and "c.wav" gives an
// empty string.
QString FolderPart(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == '/' || c == '\\' || c == ':') return path.left(i + 1);
    }
    return {};
}

QString WithSlash(const QString& folder) {
    // An empty folder stays empty rather than becoming "/", the root.
    if (folder.isEmpty() || folder.endsWith('/')) return folder;
    return folder + '/';
}

}  // namespace platform
