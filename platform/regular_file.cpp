/*
 * Classifies paths by stat and opens a path only when it is a regular file. RegularFile refuses
 * any other kind before the open and checks again with fstat on the opened descriptor, then keeps
 * either the descriptor, an errno, or the kind's name for Reason.
 */
#include "platform/regular_file.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_reason.h"

namespace platform {
namespace {

QString KindName(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    return QStringLiteral("a special file");
}

}  // namespace

FileKind KindOf(const QString& path) {
    struct stat st {};
    // stat follows symbolic links, and any failure of stat counts as Missing.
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

RegularFile::RegularFile(const QString& path, int flags, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // A device is not even opened: opening one can act on its hardware.
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        m_other = KindName(st.st_mode);
        return;
    }
    // O_NONBLOCK keeps an open of a FIFO that appeared after the stat from waiting, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A path that does not exist leaves m_error at 0, and Reason then reports ENOENT.
        if (errno != ENOENT && errno != ENOTDIR) m_error = errno;
        return;
    }
    // The check on the descriptor catches a path that changed kind between the stat and the open.
    if (::fstat(fd, &st) != 0) m_error = errno;
    else if (!S_ISREG(st.st_mode)) m_other = KindName(st.st_mode);
    if (m_error || !m_other.isEmpty()) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
}

RegularFile::~RegularFile() {
    if (m_fd >= 0) ::close(m_fd);
}

QString RegularFile::Reason() const {
    if (!m_other.isEmpty()) return m_other + QStringLiteral(", not a regular file");
    return SystemReason(m_error ? m_error : ENOENT);
}

}  // namespace platform
