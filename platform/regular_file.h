#pragma once
// Media is read only from regular files: opening a FIFO, a socket or a device waits for a writer
// (or for hardware), and no time limit can end a wait inside open().
#include <QString>

namespace platform {

enum class FileKind { Missing, Regular, BlockDevice, Other };

// What the path names, asked of the file system without opening it.
FileKind KindOf(const QString& path);

// False with a short reason for a missing path or anything but a regular file.
bool IsRegularFile(const QString& path, QString& why);

}  // namespace platform
