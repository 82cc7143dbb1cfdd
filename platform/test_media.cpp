/*
 * Writes a short Motion-JPEG AVI of the moving ball test pattern, with a stereo tone when asked,
 * by building a GStreamer pipeline from a text description, pointing its file sink at the path,
 * and running it until the end of stream, an error or a one-minute limit.
 */
#include "platform/test_media.h"

#include <QFile>
#include <gst/gst.h>

#include <cmath>

#include "platform/gst_pipeline.h"
#include "platform/media_init.h"

namespace platform {

bool WriteTestClip(const QString& path, double seconds, QSize size, bool withAudio, QString& why) {
    using namespace gst;
    if (!InitMedia()) {
        why = QStringLiteral("media library did not start");
        return false;
    }
    // 25 frames a second: 2.0 s gives 50 frames; zero or negative seconds still give one frame.
    const int frames = std::max(1, int(std::lround(seconds * 25)));
    QString description = QStringLiteral(
                              "videotestsrc pattern=ball num-buffers=%1 ! video/x-raw,width=%2,height=%3,framerate=25/1 ! "
                              "jpegenc ! avimux name=mux ! filesink name=out")
                              .arg(frames)
                              .arg(size.width())
                              .arg(size.height());
    // The audio branch ends in "mux." to join the same muxer; 2 s gives 200 buffers of 441
    // samples, 88200 samples at 44100 Hz.
    if (withAudio) {
        // 441 samples a buffer: 100 buffers a second.
        description += QStringLiteral(" audiotestsrc samplesperbuffer=441 num-buffers=%1 ! "
                                      "audio/x-raw,format=S16LE,rate=44100,channels=2 ! mux.")
                           .arg(std::max(1, int(std::lround(seconds * 100))));
    }
    ElementPtr pipeline = ParsePipeline(description, why, QStringLiteral("cannot build the clip"));
    if (!pipeline) return false;
    // The path is set as a property after parsing, so it never has to be quoted inside the
    // description; the element lookup returns a reference that is released right after.
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline.get()), "out");
    g_object_set(out, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(out);
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    const bool ok = WaitForEnd(pipeline.get(), 60 * GST_SECOND, why, QStringLiteral("the clip was not written"));
    // Taken to NULL on success or failure alike, so the pipeline stops before it is released.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return ok;
}

}  // namespace platform
