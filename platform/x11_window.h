#pragma once
// Questions about foreign X11 windows, asked of the X server itself (Qt knows nothing of them).
// Once the toolkit is up they go to the display it opened, however that was named ("-display :1"
// or DISPLAY), over its own connection; before that, or where it draws elsewhere than on X11,
// to DISPLAY's display.
#include <cstdint>
#include <string>

namespace platform {

// True when the X display `name` (DISPLAY's when empty) can be opened.
bool X11DisplayOpens(const std::string& name);

// The display that `name` (DISPLAY's when empty) stands for, as Xlib would open it; empty when
// there is none.
std::string X11DisplayName(const std::string& name);

// True when an X server is reachable and `id` names one of its windows.
bool X11WindowExists(uint64_t id);

// The root window of the default screen; 0 when there is no X server.
uint64_t X11RootWindow();

// Tells the X server that the display is in use, so that neither another screensaver nor the
// monitor's power saving starts while the show runs. False when there is no X server.
bool X11KeepDisplayAwake();

}  // namespace platform
