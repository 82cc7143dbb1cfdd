#pragma once
// The configuration mode: the configuration window as the process's only window.
#include <functional>

#include "config/TTavSSCfg.h"
#include "core/TAppCore.h"

// The program's dialogs for the configuration window: every one that is built.
TCfgDialogs ProgramCfgDialogs();

// Builds the configuration window, shows it and runs its events until it closes, then calls
// `closed` (when given) and deletes it.
void RunConfigWindow(const TCoreEnv& env, TCfgDialogs dialogs, const std::function<void()>& closed = {});
