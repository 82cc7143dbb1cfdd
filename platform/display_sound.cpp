#include "platform/display_sound.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/system_reason.h"

namespace platform {
namespace {

// Longer names are hashed: a file name has at most 255 bytes, and DISPLAY is anyone's text.
constexpr qsizetype kMaxNameBytes = 160;

QString LockFileName(const QString& key) {
    QByteArray name = QUrl::toPercentEncoding(key, ":");
    if (name.size() > kMaxNameBytes) name = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tavross-sound-") + QString::fromLatin1(name);
}

}  // namespace

QString DisplayKey(const QString& display) {
    // [protocol/][host]:display[.screen]
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0) return {};
    QString number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf('.'); dot >= 0) number.truncate(dot);
    if (number.isEmpty() || number.size() > 9) return {};
    for (const QChar c : number)
        if (c < '0' || c > '9') return {};
    QString host = display.left(colon);
    if (const qsizetype slash = host.indexOf('/'); slash >= 0) host = host.mid(slash + 1);
    if (host == QLatin1String("unix")) host.clear();
    return host.toLower() + ':' + QString::number(number.toUInt());
}

DisplaySoundClaim::DisplaySoundClaim(const QString& display, const QString& folder) {
    const QString key = DisplayKey(display);
    if (key.isEmpty()) {
        m_failure = QStringLiteral("\"%1\" names no X display").arg(display);
        return;
    }
    if (folder.isEmpty()) {
        m_failure = QStringLiteral("there is no runtime folder");
        return;
    }
    const QString path = folder + '/' + LockFileName(key);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_failure = QStringLiteral("cannot open %1: %2").arg(path, SystemReason(errno));
        return;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_fd = fd;
        return;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) m_elsewhere = true;
    else m_failure = QStringLiteral("cannot lock %1: %2").arg(path, SystemReason(error));
}

DisplaySoundClaim::~DisplaySoundClaim() {
    if (m_fd >= 0) ::close(m_fd);
}

bool ClaimSoundOfThisDisplay() {
    static const DisplaySoundClaim claim(qEnvironmentVariable("DISPLAY"),
                                         QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    if (!claim.Failure().isEmpty())
        std::fprintf(stderr, "tavross: cannot tell whether another show on this display plays the sound (%s); this one plays it\n",
                     qPrintable(claim.Failure()));
    return !claim.HeldElsewhere();
}

}  // namespace platform
