/*
 * Sets up two faults that stop a settings save and watches a Save made under a held lock.
 * HeldSettingsLock takes an exclusive non-blocking flock on the settings path plus ".lock" and
 * keeps the descriptor only when it wins. SettingsFileBlocked saves the old bytes, removes the
 * file and makes a folder at its path; Lift undoes this. SaveWhileLocked clicks Save while a
 * zero-interval timer counts the window's paints. After the first paint it clicks again and then
 * releases the lock, so the waiting first click can return.
 */
#include "tests/support/settings_faults.h"

#include <QAbstractButton>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

HeldSettingsLock::HeldSettingsLock(const QString& settingsFile) {
    const QByteArray path = QFile::encodeName(settingsFile + ".lock");
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // When another holder has the lock, the descriptor is closed and Held is false.
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) Release();
}

void HeldSettingsLock::Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

SettingsFileBlocked::SettingsFileBlocked(const QString& settingsFile) : m_file(settingsFile) {
    QFile f(m_file);
    m_existed = f.exists();
    if (m_existed) {
        // If the old file cannot be read or removed, m_blocked stays false, so Lift does nothing
        // and the file is left as found.
        if (!f.open(QIODevice::ReadOnly)) return;
        m_old = f.readAll();
        f.close();
        if (!QFile::remove(m_file)) return;
    }
    m_blocked = QDir().mkpath(m_file);
}

void SettingsFileBlocked::Lift() {
    if (!m_blocked) return;
    m_blocked = false;
    // The folder goes first so the file can be written at its path. A file that did not exist
    // before is not recreated.
    QDir().rmdir(m_file);
    if (!m_existed) return;
    QFile f(m_file);
    if (f.open(QIODevice::WriteOnly)) f.write(m_old);
}

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Only counts and never consumes the event, so the window still paints.
        return false;
    }
};

}  // namespace

LockedSaveSeen SaveWhileLocked(QWidget& window, QAbstractButton& save, HeldSettingsLock& lock) {
    LockedSaveSeen seen;
    PaintCounter counter;
    window.installEventFilter(&counter);
    QTimer watch;
    watch.setInterval(0);
    bool turned = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++seen.ticks;
        // Until a paint arrives, the window is asked to repaint and the timer ticks again.
        if (counter.paints == 0) {
            window.update();
            return;
        }
        watch.stop();
        // A second Save that waited for the lock as well would turn the event loop meanwhile,
        // and with it this timer.
        QTimer::singleShot(0, &watch, [&turned] { turned = true; });
        save.click();
        // turned is still false only if the second click returned before the event loop ran the
        // zero-delay shot.
        seen.secondSaveAtOnce = !turned;
        seen.openAfterSecondSave = window.isVisible();
        seen.releasedDuringWait = true;
        lock.Release();
    });
    watch.start();
    save.click();
    watch.stop();
    window.removeEventFilter(&counter);
    seen.paints = counter.paints;
    // Releases again for the case where the first Save returned before any paint; on a closed
    // descriptor Release does nothing.
    lock.Release();
    return seen;
}

void ExpectPaintedWhileWaitingAndSavedOnce(const LockedSaveSeen& seen) {
    EXPECT_GT(seen.paints, 0);
    EXPECT_GT(seen.ticks, 0);
    EXPECT_TRUE(seen.releasedDuringWait);
    EXPECT_TRUE(seen.secondSaveAtOnce) << "the second Save waited for the lock as well";
    EXPECT_TRUE(seen.openAfterSecondSave);
}
