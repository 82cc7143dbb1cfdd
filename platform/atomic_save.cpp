#include "platform/atomic_save.h"

#include <QSaveFile>

namespace platform {

bool SaveAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // Without a commit the temporary file is removed and the old file stays.
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok && error) *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return ok;
}

}  // namespace platform
