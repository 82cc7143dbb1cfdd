#pragma once
// Questions about foreign X11 windows, asked of the X server itself (Qt knows nothing of them).
// Once the toolkit is up they go to the display it opened, however that was named ("-display :1"
// or DISPLAY), over its own connection; before that, or where it draws elsewhere than on X11,
// to DISPLAY's display.
#include <cstdint>
#include <string>

namespace platform {

// True when the X display `name` (DISPLAY's when empty) can be opened and answers; a server that
// goes away meanwhile is one that does not open. Safe while the toolkit starts, from any thread.
bool X11DisplayOpens(const std::string& name);

// Xlib's answer to a broken connection is exit(1), whose exit handlers and static destructors
// then run under the program's threads. From this call on, the loss of a connection of the
// program's own calls `end` instead, with one line that says so; `end` must not return (if it
// does, the process leaves by _exit(1)). The handler is one per process: a toolkit that opens its
// own connection on X11 puts its own in its place, and every loss then goes through it.
void OnLostXConnection(void (*end)(const char* line));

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
