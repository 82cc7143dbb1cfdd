#pragma once
// The program's own main: reads the switch, then builds, runs and deletes the one top-level
// window of that mode.
#include <functional>

#include "core/TAppCore.h"
#include "app/command_line.h"
#include "core/show_media_ports.h"

class TTavSS;

struct TRunEnv {
    TCoreEnv core;
    std::function<bool(uint64_t)> windowExists;  // the preview host's id names a window
    // The players, the gallery renderer and the photo window; a part without its factory is not
    // available.
    ShowMediaFactories media;
    // Shows the window and runs it until it closes (RunShowWindow); empty only builds and
    // deletes it.
    std::function<void(TTavSS&)> runWindow;
    // Runs the configuration dialog until it closes; empty ends the configuration mode at once.
    std::function<void(const TCoreEnv&)> runConfig;
    // The root window, for "--root" without XSCREENSAVER_WINDOW; 0 when there is none.
    std::function<uint64_t()> rootWindow;
    // The prompts of the show inside another program's window, where nobody can answer; the
    // core's own prompt when null.
    platform::Prompt* hostPrompt = nullptr;
    // Asked once by the show inside a screensaver's window: false when another show on its display
    // plays the sound, and this one is to be silent. Empty plays.
    std::function<bool()> hostPlaysSound = {};
    // Called as the program's end begins: a signal to end, the show closed, the configuration
    // closed. Empty does nothing.
    std::function<void()> endBegins = {};
};

// Returns what it did; a preview or a show inside a window whose id names no window ends before
// any setting is read.
TCommandLine::Action RunScreenSaver(const QString& args, TRunEnv& env);

// Opens the show window for its mode and runs its events until it closes; returns at once when
// the window cannot be opened (a preview host that is gone).
void RunShowWindow(TTavSS& window);
