#pragma once
// The configuration mode: the configuration window as the process's only window.
#include "core/TAppCore.h"

namespace OrbImgUt {
class FileDialogs;
}

// Builds the configuration window, shows it and runs its events until it closes, then deletes it.
void RunConfigWindow(const TCoreEnv& env, OrbImgUt::FileDialogs& files);
