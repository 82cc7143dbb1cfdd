/*
 * Builds one encoding pipeline from a text description, an Ogg muxer into a file sink with an app
 * source branch for the pictures (BGRx into Theora) and one for the sound (mono S16LE into
 * Vorbis), each only when the clip has that input. The pictures are pushed one by one, each
 * followed by the sound up to that frame's end, then whatever sound is left. End of stream then
 * goes into each source and the pipeline's end is awaited. Encoding carries the pipeline's bus
 * through all of this and keeps the first error text it finds.
 */
#include "platform/media_writer.h"

#include <QFile>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>

#include "platform/gst_pipeline.h"
#include "platform/media_init.h"

namespace platform {
namespace {

using namespace gst;

// Bytes an input may hold before the next push waits for the encoders: a few frames.
constexpr guint64 kQueuedBytes = 4u << 20;

// Holds its own reference to the pipeline's bus; Push, Finish and Failed record why the encoding
// stopped in m_why, which Why() then reports.
class Encoding {
public:
    explicit Encoding(GstElement* pipeline) : m_bus(gst_element_get_bus(pipeline)) {}

    // Hands the bytes over as one buffer; waits while the input holds more than a few frames.
    bool Push(GstElement* src, const void* data, size_t size, GstClockTime pts, GstClockTime duration) {
        // The bytes are copied into a buffer of the media library's own, so the caller's frame or
        // samples may go right after the push; the push takes that buffer over.
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
        gst_buffer_fill(buffer, 0, data, size);
        GST_BUFFER_PTS(buffer) = pts;
        GST_BUFFER_DURATION(buffer) = duration;
        if (gst_app_src_push_buffer(GST_APP_SRC(src), buffer) != GST_FLOW_OK) return Failed();
        // Polls the bus in 5 ms steps while the source holds more than kQueuedBytes, so a pipeline
        // error ends the wait with that error's text rather than leaving it unseen.
        while (gst_app_src_get_current_level_bytes(GST_APP_SRC(src)) > kQueuedBytes)
            if (MessagePtr msg{gst_bus_timed_pop_filtered(m_bus.get(), 5 * GST_MSECOND, GST_MESSAGE_ERROR)})
                return Failed(msg.get());
        return true;
    }

    // A null source (no branch for that input) gets no end of stream; the end is then awaited for
    // up to 120 s.
    bool Finish(GstElement* pipeline, std::initializer_list<GstElement*> sources) {
        for (GstElement* src : sources)
            if (src) gst_app_src_end_of_stream(GST_APP_SRC(src));
        return WaitForEnd(pipeline, 120 * GST_SECOND, m_why, QStringLiteral("the encoder did not finish"));
    }

    // Without a message, takes an error already on the bus without waiting; with none there, a
    // generic reason. It always returns false so callers can return it directly.
    bool Failed(GstMessage* msg = nullptr) {
        MessagePtr pending;
        if (!msg) {
            pending.reset(gst_bus_pop_filtered(m_bus.get(), GST_MESSAGE_ERROR));
            msg = pending.get();
        }
        m_why = msg ? ErrorText(msg) : QStringLiteral("the encoder stopped");
        return false;
    }
    const QString& Why() const { return m_why; }

private:
    BusPtr m_bus;
    QString m_why;
};

// The reference from gst_bin_get_by_name is dropped at once, so the pointer is borrowed and must
// not be unreffed; null when no element has that name.
GstElement* ByName(GstElement* pipeline, const char* name) {
    GstElement* e = gst_bin_get_by_name(GST_BIN(pipeline), name);
    if (e) gst_object_unref(e);  // the pipeline keeps it alive
    return e;
}

}  // namespace

bool WriteOggClip(const QString& path, const MediaClip& clip, QString& why) {
    // Sound needs samples and a positive rate, pictures a frame count and a painter; either one
    // alone is enough.
    const bool sound = !clip.samples.empty() && clip.sampleRate > 0;
    const bool pictures = clip.frameCount > 0 && clip.frame;
    if (!sound && !pictures) {
        why = QStringLiteral("nothing to encode");
        return false;
    }
    const QSize size = clip.frameSize;
    // For example 640 x 480 passes, while 641 x 480 (odd) or 8192 x 8192 (too large) is refused
    // before the media library starts.
    if (pictures && (size.width() < 2 || size.height() < 2 || size.width() % 2 || size.height() % 2 ||
                     size.width() > 4096 || size.height() > 4096 || clip.framesPerSecond < 1)) {
        why = QStringLiteral("frames must have even sides up to 4096 and a positive rate");
        return false;
    }
    if (!InitMedia()) {
        why = QStringLiteral("media library did not start");
        return false;
    }

    // Each branch ends in "mux.", which links it to a new input of the muxer named mux.
    QString description = QStringLiteral("oggmux name=mux ! filesink name=out");
    if (pictures)
        description += QStringLiteral(" appsrc name=pictures format=time "
                                      "caps=video/x-raw,format=BGRx,width=%1,height=%2,framerate=%3/1 ! "
                                      "videoconvert ! theoraenc speed-level=2 ! queue ! mux.")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(clip.framesPerSecond);
    if (sound)
        description += QStringLiteral(" appsrc name=sound format=time "
                                      "caps=audio/x-raw,format=S16LE,layout=interleaved,rate=%1,channels=1 ! "
                                      "audioconvert ! vorbisenc ! queue ! mux.")
                           .arg(clip.sampleRate);
    ElementPtr pipeline = ParsePipeline(description, why, QStringLiteral("cannot build the encoder"));
    if (!pipeline) return false;
    g_object_set(ByName(pipeline.get(), "out"), "location", QFile::encodeName(path).constData(), nullptr);
    GstElement* picturesSrc = pictures ? ByName(pipeline.get(), "pictures") : nullptr;
    GstElement* soundSrc = sound ? ByName(pipeline.get(), "sound") : nullptr;

    Encoding enc(pipeline.get());
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    // Sound goes in step with the pictures, so that the muxer never waits for one input while
    // the other fills up.
    size_t soundDone = 0;
    // Pushes the samples from soundDone up to the sample at `until`, in chunks of 1/25 s. At 22050
    // Hz, until = 40 ms gives end = 882 and chunk = 882, so one buffer with pts 0 and a duration
    // of 40 ms. GST_CLOCK_TIME_NONE scales to a huge index that the min clamps to all the samples.
    const auto pushSoundUntil = [&](GstClockTime until) {
        const size_t end = std::min(clip.samples.size(),
                                    size_t(gst_util_uint64_scale(until, guint64(clip.sampleRate), GST_SECOND)));
        const size_t chunk = size_t(std::max(1, clip.sampleRate / 25));
        while (soundDone < end) {
            const size_t n = std::min(chunk, end - soundDone);
            const GstClockTime pts = gst_util_uint64_scale(soundDone, GST_SECOND, guint64(clip.sampleRate));
            const GstClockTime duration = gst_util_uint64_scale(n, GST_SECOND, guint64(clip.sampleRate));
            if (!enc.Push(soundSrc, clip.samples.data() + soundDone, n * sizeof(int16_t), pts, duration)) return false;
            soundDone += n;
        }
        return true;
    };
    bool ok = true;
    // For example 25 fps gives 40 ms per frame; the max keeps the division defined for a
    // sound-only clip, whose rate goes unchecked.
    const GstClockTime frameTime = gst_util_uint64_scale(1, GST_SECOND, guint64(std::max(1, clip.framesPerSecond)));
    for (int i = 0; ok && pictures && i < clip.frameCount; ++i) {
        // RGB32 rows are width x 4 bytes, already a multiple of 4, so the image has no row padding
        // and sizeInBytes matches the width x height x 4 that the caps describe.
        const QImage frame = clip.frame(i).convertToFormat(QImage::Format_RGB32);
        if (frame.size() != size) {
            ok = false;
            why = QStringLiteral("frame %1 is not %2 x %3").arg(i).arg(size.width()).arg(size.height());
            break;
        }
        // Format_RGB32 rows are width x 4 bytes, laid out as BGRx in memory.
        ok = enc.Push(picturesSrc, frame.constBits(), size_t(frame.sizeInBytes()), frameTime * guint64(i), frameTime) &&
             (!sound || pushSoundUntil(frameTime * guint64(i + 1)));
    }
    // Sound past the last frame, or all of it for a sound-only clip.
    if (ok && sound) ok = pushSoundUntil(GST_CLOCK_TIME_NONE);
    if (ok) ok = enc.Finish(pipeline.get(), {picturesSrc, soundSrc});
    // A reason set by the frame size check is kept; only otherwise does the encoder's reason fill
    // it.
    if (!ok && why.isEmpty()) why = enc.Why();
    // Reached on success and on failure alike, so the pipeline is taken down whichever way the
    // encoding ended.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return ok;
}

}  // namespace platform
