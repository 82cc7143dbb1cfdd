#pragma once
// Media is read only from regular files: opening a FIFO, a socket or a device waits for a writer
// (or for hardware), and no time limit can end a wait inside open().
#include <QString>

namespace platform {

// False with a short reason for a missing path or anything but a regular file.
bool IsRegularFile(const QString& path, QString& why);

}  // namespace platform
