#pragma once
// The program's own main: reads the switch, then builds, runs and deletes the one top-level
// window of that mode.
#include <functional>

#include "core/TAppCore.h"
#include "core/command_line.h"

struct TRunEnv {
    TCoreEnv core;
    std::function<bool(uint64_t)> windowExists;  // the preview host's id names a window
};

// Returns what it did; a preview whose host names no window ends before any setting is read.
TCommandLine::Action RunScreenSaver(const QString& args, TRunEnv& env);
