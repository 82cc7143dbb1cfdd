/*
 * Makes the element that audio plays into: an automatic sink when no description is set, otherwise
 * a bin parsed from that description with its unlinked pads ghosted, or null with a reason.
 */
#include "platform/audio_output.h"

#include "platform/gst_handles.h"
#include "platform/media_playback.h"

namespace platform {

GstElement* MakeAudioOutput(QString& why) {
    const QString description = AudioSinkDescription();
    if (description.isEmpty()) {
        GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
        if (!sink) why = QStringLiteral("no audio output");
        return sink;
    }
    GError* raw = nullptr;
    GstElement* sink = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &raw);
    gst::ErrorPtr err(raw);
    if (!sink || err) {
        // A bin that comes back along with an error is still refused; sinking its floating
        // reference before the unref frees it.
        if (sink) gst_object_unref(gst_object_ref_sink(sink));
        why = QStringLiteral("audio output \"%1\": %2")
                  .arg(description, err && err->message ? QString::fromUtf8(err->message) : QString());
        return nullptr;
    }
    return sink;
}

}  // namespace platform
