#pragma once
// What keeps a save of the settings file from going through, for tests of the windows that save:
// a lock another writer holds, and a folder standing where the file belongs (which stops root
// too, unlike a folder's mode).
#include <QString>

class QAbstractButton;
class QWidget;

// Another writer's hold on the settings file's lock. A second open file of the lock conflicts
// with the store's own, as another process's would.
class HeldSettingsLock {
public:
    explicit HeldSettingsLock(const QString& settingsFile);
    ~HeldSettingsLock() { Release(); }
    HeldSettingsLock(const HeldSettingsLock&) = delete;
    HeldSettingsLock& operator=(const HeldSettingsLock&) = delete;

    bool Held() const { return m_fd >= 0; }
    void Release();

private:
    int m_fd = -1;
};

// A folder in the settings file's place until Lift: the file can be neither read nor replaced.
class SettingsFileBlocked {
public:
    explicit SettingsFileBlocked(const QString& settingsFile);
    ~SettingsFileBlocked() { Lift(); }
    SettingsFileBlocked(const SettingsFileBlocked&) = delete;
    SettingsFileBlocked& operator=(const SettingsFileBlocked&) = delete;

    bool Blocked() const { return m_blocked; }
    // The file as it was before comes back.
    void Lift();

private:
    QString m_file;
    QByteArray m_old;
    bool m_existed = false;
    bool m_blocked = false;
};

// What the user does after a Save that could not go through.
enum class AfterFailure { SaveAgain, Cancel };
inline const char* NameOf(AfterFailure a) { return a == AfterFailure::SaveAgain ? "save_again" : "cancel"; }

// What a window showed while its Save waited for a lock the test held.
struct LockedSaveSeen {
    int paints = 0;            // paint events the window got during the wait
    int ticks = 0;             // times a timer of the test ran during the wait
    bool secondSaveReturned = false;  // a second click on Save came back while the lock was still held
    bool openAfterSecondSave = false;  // and the window was still open then
    bool releasedDuringWait = false;  // false: the Save ended before the window had been painted
};

// Clicks `save` while `lock` is held. Once the window has been painted during the wait, clicks
// Save again and then releases the lock, so the first Save can go through. Returns when that
// first click does.
LockedSaveSeen SaveWhileLocked(QWidget& window, QAbstractButton& save, HeldSettingsLock& lock);
