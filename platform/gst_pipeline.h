#pragma once
// Pipelines that the program writes files with, from their text descriptions. Only platform/
// includes this.
#include <QString>

#include "platform/gst_handles.h"

namespace platform::gst {

// The pipeline the description builds; null, with the library's reason or `fallback`, when it
// cannot be built.
ElementPtr ParsePipeline(const QString& description, QString& why, const QString& fallback);

// Waits at most `limit` for the end of the stream or an error on the pipeline's bus; false with
// the error's text, or `fallback` when nothing came in time.
bool WaitForEnd(GstElement* pipeline, GstClockTime limit, QString& why, const QString& fallback);

}  // namespace platform::gst
