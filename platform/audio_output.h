#pragma once
// The element that audio plays into: the system's default output, or the one TAVROSS_AUDIO_SINK
// describes. Only platform/ includes this.
#include <QString>
#include <gst/gst.h>

namespace platform {

// A new floating element; null with the reason in `why` when it cannot be made.
GstElement* MakeAudioOutput(QString& why);

}  // namespace platform
