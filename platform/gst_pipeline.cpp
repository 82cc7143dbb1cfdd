/*
 * Builds GStreamer pipelines from text descriptions and waits on a pipeline's bus for the end of
 * the stream. Library errors are turned into text, and the caller's fallback is used where the
 * library gives none.
 */
#include "platform/gst_pipeline.h"

namespace platform::gst {

ElementPtr ParsePipeline(const QString& description, QString& why, const QString& fallback) {
    GError* raw = nullptr;
    // gst_parse_launch can return a pipeline and an error together. Both are treated as failure,
    // and the ElementPtr drops the partial pipeline.
    ElementPtr pipeline(gst_parse_launch(description.toUtf8().constData(), &raw));
    ErrorPtr err(raw);
    if (pipeline && !err) return pipeline;
    why = err && err->message ? QString::fromUtf8(err->message) : fallback;
    return nullptr;
}

bool WaitForEnd(GstElement* pipeline, GstClockTime limit, QString& why, const QString& fallback) {
    BusPtr bus(gst_element_get_bus(pipeline));
    // Messages of other types met while waiting are taken off the bus and dropped.
    MessagePtr msg(gst_bus_timed_pop_filtered(bus.get(), limit, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    if (msg && GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS) return true;
    why = msg ? ErrorText(msg.get()) : fallback;
    return false;
}

}  // namespace platform::gst
