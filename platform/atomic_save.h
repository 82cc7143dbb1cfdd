#pragma once
// Whole-file writes that never leave a torn file: the bytes go to a temporary file in the target's
// folder, which is renamed over the target only once it is complete. A failed write leaves the
// old file as it was.
#include <QByteArray>
#include <QString>

namespace platform {

// False on any failure; error (when given) then says why.
bool SaveAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace platform
