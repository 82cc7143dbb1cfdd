#pragma once
// Of the shows on one X display, one plays the sound: the first to claim it, for as long as its
// process lives. Screensavers start one show per screen and per monitor, and two copies of the
// music drifting apart are worse than one.
#include <QString>

struct _XDisplay;

namespace platform {

// A claim on the sound of one X display, kept by its X server: the claim is a selection of ours,
// owned by a window of the claiming connection. So a display has one claim however it is named
// or reached (":1", ":1.0", "unix:1", "localhost:1", from another machine), and the server lets
// go of it when that connection closes, also when the process is killed.
class DisplaySoundClaim {
public:
    // `display` as Xlib takes it; empty for DISPLAY's.
    explicit DisplaySoundClaim(const QString& display);
    ~DisplaySoundClaim();
    DisplaySoundClaim(const DisplaySoundClaim&) = delete;
    DisplaySoundClaim& operator=(const DisplaySoundClaim&) = delete;

    bool Held() const { return m_dpy != nullptr; }
    // Another connection holds the display's sound.
    bool HeldElsewhere() const { return m_elsewhere; }
    // Why the claim could not be asked for at all; empty when it could.
    const QString& Failure() const { return m_failure; }

private:
    _XDisplay* m_dpy = nullptr;  // the claiming connection, while the claim is held
    bool m_elsewhere = false;
    QString m_failure;
};

// Claims the sound of the display the program draws on (x11_window.h) and keeps the claim until
// the process ends. False only when another show holds it: a claim that cannot be asked for (no
// X display) says why on stderr and lets this show play.
bool ClaimSoundOfThisDisplay();

}  // namespace platform
