#pragma once
// Media and settings are read only from regular files: opening a FIFO, a socket or a device waits
// for a writer (or for hardware), and no time limit can end a wait inside open().
#include <QString>

#include <sys/types.h>

#include <utility>

namespace platform {

enum class FileKind { Missing, Regular, BlockDevice, Other };

// What the path names, asked of the file system without opening it.
FileKind KindOf(const QString& path);

// False with a short reason for a missing path or anything but a regular file.
bool IsRegularFile(const QString& path, QString& why);

// A descriptor open on a regular file, or on nothing. What the path names (through any links) is
// looked at first and opened only when it is a regular file, and then without waiting (O_NONBLOCK,
// then fstat), so a FIFO, socket, device or folder put there in between is refused as well; once
// known to be a file, the descriptor blocks as usual. With O_CREAT a missing file is made.
class RegularFile {
public:
    RegularFile(const QString& path, int flags, mode_t mode = 0600);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // The descriptor, now the caller's to close.
    int Release() { return std::exchange(m_fd, -1); }
    // Nothing by that name, or a file where the path needs a folder (and no O_CREAT).
    bool Missing() const { return m_fd < 0 && m_error == 0 && m_other.isEmpty(); }
    // What the path names instead of a regular file ("a FIFO", "a folder", ...); empty when it is one.
    const QString& Other() const { return m_other; }
    // Why it is not open: the system's reason, or what the path names instead of a file.
    QString Reason() const;

private:
    int m_fd = -1;
    int m_error = 0;  // errno of a failed open, but for nothing by that name
    QString m_other;
};

}  // namespace platform
