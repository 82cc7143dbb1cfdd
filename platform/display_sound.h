#pragma once
// Of the shows on one X display, one plays the sound: the first to claim it, for as long as its
// process lives. Screensavers start one show per screen and per monitor, and two copies of the
// music drifting apart are worse than one.
#include <QString>

namespace platform {

// The display as a claim names it: the screen number dropped, and a display on this machine
// named alike however it is reached (":1", ":1.0", "unix:1" and "unix/:1" are one display).
// Empty when `display` names no display.
QString DisplayKey(const QString& display);

// A claim on the sound of one display, taken in `folder` with a lock that the system lets go
// when the process ends, also when it is killed.
class DisplaySoundClaim {
public:
    DisplaySoundClaim(const QString& display, const QString& folder);
    ~DisplaySoundClaim();
    DisplaySoundClaim(const DisplaySoundClaim&) = delete;
    DisplaySoundClaim& operator=(const DisplaySoundClaim&) = delete;

    bool Held() const { return m_fd >= 0; }
    // Another process holds the display's sound.
    bool HeldElsewhere() const { return m_elsewhere; }
    // Why the claim could not be asked for at all; empty when it could.
    const QString& Failure() const { return m_failure; }

private:
    int m_fd = -1;
    bool m_elsewhere = false;
    QString m_failure;
};

// Claims the sound of the display that DISPLAY names, in the user's runtime folder, and keeps the
// claim until the process ends. False only when another process holds it: a claim that cannot be
// asked for (no runtime folder) says why on stderr and lets this show play.
bool ClaimSoundOfThisDisplay();

}  // namespace platform
