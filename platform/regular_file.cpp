#include "platform/regular_file.h"

#include <QFile>

#include <sys/stat.h>

namespace platform {

bool IsRegularFile(const QString& path, QString& why) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        why = QStringLiteral("cannot open file");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = QStringLiteral("not a regular file");
        return false;
    }
    return true;
}

}  // namespace platform
