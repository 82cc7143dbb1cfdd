#include "platform/atomic_save.h"

#include <QSaveFile>

#include <cerrno>
#include <pthread.h>
#include <unistd.h>

#include "platform/system_reason.h"

namespace platform {

namespace {

// Without a destructor, so that it still holds while static destructors run. A waiting exit comes
// before later saves: a program that saves again and again still leaves.
pthread_rwlock_t g_saves = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
thread_local int t_savesHeld = 0;

// Writes every byte through the file's handle. QFileDevice takes a short write (a full disk) for
// success and keeps no reason; the system's own reason is what the user needs to hear.
bool WriteAndSync(int fd, const QByteArray& bytes, QString& reason) {
    const char* at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = SystemReason(n < 0 ? errno : ENOSPC);
            return false;
        }
        at += n;
        left -= n;
    }
    // On the disk before the rename, so a crash cannot leave the new name on missing bytes.
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        reason = SystemReason(errno);
        return false;
    }
    return true;
}

}  // namespace

SaveUnderWay::SaveUnderWay() {
    pthread_rwlock_rdlock(&g_saves);
    ++t_savesHeld;
}

SaveUnderWay::~SaveUnderWay() {
    --t_savesHeld;
    pthread_rwlock_unlock(&g_saves);
}

void HoldSavesForExit() {
    if (t_savesHeld == 0) pthread_rwlock_wrlock(&g_saves);
}

bool SaveAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    const SaveUnderWay underWay;
    QSaveFile file(path);
    QString reason;
    // Without a commit the temporary file is removed and the old file stays.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!ok)
        reason = file.errorString();
    else if (!(ok = WriteAndSync(file.handle(), bytes, reason)))
        file.cancelWriting();
    else if (!(ok = file.commit()))
        reason = file.errorString();
    if (!ok && error) *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
    return ok;
}

}  // namespace platform
