#pragma once
// What keeps a save of the settings file from going through, for tests of the windows that save:
// a lock another writer holds, and a folder standing where the file belongs (which stops root
// too, unlike a folder's mode).
#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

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
    bool secondSaveAtOnce = false;  // a second click on Save came back without turning the event loop
    bool openAfterSecondSave = false;  // and the window was still open then
    bool releasedDuringWait = false;  // false: the Save ended before the window had been painted
};

// Clicks `save` while `lock` is held. Once the window has been painted during the wait, clicks
// Save again and then releases the lock, so the first Save can go through. Returns when that
// first click does.
LockedSaveSeen SaveWhileLocked(QWidget& window, QAbstractButton& save, HeldSettingsLock& lock);

// The window was painted and the test's timer ran while its Save waited; a second Save then came
// back at once, with no wait of its own, and left the window open; the lock was released during
// the wait.
void ExpectPaintedWhileWaitingAndSavedOnce(const LockedSaveSeen& seen);

namespace settings_faults_detail {

// The modal dialog that is up, or (closing whatever modal window is up, so the test cannot hang)
// nothing.
template <typename Dialog>
Dialog* ModalDialog() {
    auto* dlg = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dlg) return dlg;
    ADD_FAILURE() << "the dialog is not the modal window";
    if (QWidget* other = QApplication::activeModalWidget()) other->close();
    return nullptr;
}

}  // namespace settings_faults_detail

// For a sub-dialog of the configuration that `runModal` runs: once it is up, `edit` changes it and
// its Save is clicked while `lock` is held (SaveWhileLocked). A dialog Save did not end is cancelled.
template <typename Dialog>
LockedSaveSeen SaveModalWhileLocked(HeldSettingsLock& lock, const std::function<void()>& runModal,
                                    const std::function<void(Dialog&)>& edit) {
    LockedSaveSeen seen;
    QTimer::singleShot(0, [&] {
        Dialog* dlg = settings_faults_detail::ModalDialog<Dialog>();
        if (!dlg) return;
        edit(*dlg);
        seen = SaveWhileLocked(*dlg, *dlg->SaveButton, lock);
        if (dlg->isVisible()) dlg->Cancel();
    });
    runModal();
    return seen;
}

// For a sub-dialog of the configuration that `runModal` runs: once it is up, `edit` changes it and
// its Save is clicked with the settings file blocked; the dialog must still be the modal window,
// and `whileOpen` looks at it. Then the block is lifted and the dialog is ended the way `after` says.
template <typename Dialog>
void FailSaveThen(SettingsFileBlocked& blocked, AfterFailure after, const std::function<void()>& runModal,
                  const std::function<void(Dialog&)>& edit, const std::function<void(Dialog&)>& whileOpen) {
    QTimer::singleShot(0, [&] {
        Dialog* dlg = settings_faults_detail::ModalDialog<Dialog>();
        if (!dlg) return;
        edit(*dlg);
        dlg->SaveButton->click();
        EXPECT_EQ(QApplication::activeModalWidget(), dlg) << "the dialog closed";
        whileOpen(*dlg);
        blocked.Lift();
        (after == AfterFailure::SaveAgain ? dlg->SaveButton : dlg->CancelButton)->click();
        if (dlg->isVisible()) {
            ADD_FAILURE() << "the dialog did not end";
            dlg->Cancel();
        }
    });
    runModal();
}
