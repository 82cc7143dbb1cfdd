#pragma once
// Questions about foreign X11 windows, asked of the X server itself (Qt knows nothing of them).
#include <cstdint>

namespace platform {

// True when an X server is reachable and `id` names one of its windows.
bool X11WindowExists(uint64_t id);

}  // namespace platform
