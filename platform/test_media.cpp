#include "platform/test_media.h"

#include <QFile>
#include <gst/gst.h>

#include <cmath>

#include "platform/gst_handles.h"
#include "platform/media_init.h"

namespace platform {

bool WriteTestClip(const QString& path, double seconds, QSize size, bool withAudio, QString& why) {
    using namespace gst;
    if (!InitMedia()) {
        why = QStringLiteral("media library did not start");
        return false;
    }
    const int frames = std::max(1, int(std::lround(seconds * 25)));
    QString description = QStringLiteral(
                              "videotestsrc pattern=ball num-buffers=%1 ! video/x-raw,width=%2,height=%3,framerate=25/1 ! "
                              "jpegenc ! avimux name=mux ! filesink name=out")
                              .arg(frames)
                              .arg(size.width())
                              .arg(size.height());
    if (withAudio) {
        // 441 samples a buffer: 100 buffers a second.
        description += QStringLiteral(" audiotestsrc samplesperbuffer=441 num-buffers=%1 ! "
                                      "audio/x-raw,format=S16LE,rate=44100,channels=2 ! mux.")
                           .arg(std::max(1, int(std::lround(seconds * 100))));
    }
    GError* raw = nullptr;
    ElementPtr pipeline(gst_parse_launch(description.toUtf8().constData(), &raw));
    ErrorPtr err(raw);
    if (!pipeline || err) {
        why = err && err->message ? QString::fromUtf8(err->message) : QStringLiteral("cannot build the clip");
        return false;
    }
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline.get()), "out");
    g_object_set(out, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(out);
    BusPtr bus(gst_element_get_bus(pipeline.get()));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    MessagePtr msg(gst_bus_timed_pop_filtered(bus.get(), 60 * GST_SECOND,
                                              GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    bool ok = msg && GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS;
    if (!ok) {
        why = QStringLiteral("the clip was not written");
        if (msg) {
            GError* e = nullptr;
            gst_message_parse_error(msg.get(), &e, nullptr);
            ErrorPtr error(e);
            if (error && error->message) why = QString::fromUtf8(error->message);
        }
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return ok;
}

}  // namespace platform
