#include "platform/media_init.h"

#include <gst/gst.h>

namespace platform {

bool InitMedia() {
    // GStreamer cannot be initialised again after a shutdown, so it stays up for the process.
    static const bool ok = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
    return ok;
}

}  // namespace platform
