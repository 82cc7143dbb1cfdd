#include "platform/regular_file.h"

#include <QFile>

#include <sys/stat.h>

namespace platform {

FileKind KindOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return FileKind::Missing;
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    return S_ISBLK(st.st_mode) ? FileKind::BlockDevice : FileKind::Other;
}

bool IsRegularFile(const QString& path, QString& why) {
    switch (KindOf(path)) {
    case FileKind::Regular: return true;
    case FileKind::Missing: why = QStringLiteral("cannot open file"); return false;
    default: why = QStringLiteral("not a regular file"); return false;
    }
}

}  // namespace platform
