#include "platform/video_poster.h"

#include <QFile>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/gst_handles.h"
#include "platform/media_init.h"
#include "platform/regular_file.h"

namespace platform {

namespace {

using namespace gst;

constexpr const char* kNoVideo = "tavross-no-video";

// Shared with the decoder's streaming thread while the pipeline runs.
struct Graph {
    GstElement* pipeline = nullptr;
    GstElement* convert = nullptr;
    std::atomic<bool> videoLinked{false};
    std::atomic<bool> jpeg2000{false};  // a JPEG-2000 stream was given no decoder
};

// The media types of JPEG-2000, as a file (JP2, Motion JPEG-2000) or as a stream in any container.
constexpr const char* kJpeg2000Types[] = {"image/jp2", "image/x-jpc", "image/x-j2c", "image/x-jpc-striped",
                                          "video/mj2"};

// decodebin's answers to "autoplug-select", as its enum numbers them (the enum is not in a header).
constexpr gint kAutoplugTry = 0;
constexpr gint kAutoplugSkip = 2;

// JPEG-2000 is decoded only in a child process of the image library, where a stop or a limit can end
// it: here no element is made for it, so the decoder library is never loaded into this process, and
// the grab fails with a reason of its own.
gint OnAutoplugSelect(GstElement*, GstPad*, GstCaps* caps, GstElementFactory*, gpointer data) {
    const GstStructure* s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    const gchar* name = s ? gst_structure_get_name(s) : nullptr;
    for (const char* type : kJpeg2000Types)
        if (name && g_str_equal(name, type)) {
            static_cast<Graph*>(data)->jpeg2000 = true;
            return kAutoplugSkip;
        }
    return kAutoplugTry;
}

bool IsVideoPad(GstPad* pad) {
    CapsPtr caps(gst_pad_get_current_caps(pad));
    if (!caps) caps.reset(gst_pad_query_caps(pad, nullptr));
    if (!caps || gst_caps_is_empty(caps.get())) return false;
    const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
    return name && g_str_has_prefix(name, "video/");
}

// The first video stream goes to the converter; every other stream is drained so that it cannot
// stall the pipeline.
void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* g = static_cast<Graph*>(data);
    if (IsVideoPad(pad) && !g->videoLinked.load()) {
        PadPtr sinkPad(gst_element_get_static_pad(g->convert, "sink"));
        if (gst_pad_link(pad, sinkPad.get()) == GST_PAD_LINK_OK) {
            g->videoLinked = true;
            return;
        }
    }
    GstElement* drain = gst_element_factory_make("fakesink", nullptr);
    if (!drain) return;
    g_object_set(drain, "async", FALSE, "sync", FALSE, nullptr);
    gst_bin_add(GST_BIN(g->pipeline), drain);
    gst_element_sync_state_with_parent(drain);
    PadPtr drainPad(gst_element_get_static_pad(drain, "sink"));
    gst_pad_link(pad, drainPad.get());
}

void OnNoMorePads(GstElement* src, gpointer data) {
    auto* g = static_cast<Graph*>(data);
    if (g->videoLinked.load()) return;
    gst_element_post_message(src, gst_message_new_application(GST_OBJECT(src), gst_structure_new_empty(kNoVideo)));
}

using Clock = std::chrono::steady_clock;

// How long one wait for the media library lasts before the stop test is asked again.
constexpr GstClockTime kWaitSlice = 20 * GST_MSECOND;

// The grab's deadline and its stop test, asked before every wait.
struct Waits {
    Clock::time_point deadline;
    const std::function<bool()>& stopped;

    bool Stopped() const { return stopped && stopped(); }
    // The next wait: a slice, or less at the deadline; 0 once it has passed.
    GstClockTime Next() const {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        return left > 0 ? std::min(GstClockTime(left), kWaitSlice) : 0;
    }
};

// Waits for the pipeline to finish its pending state change (preroll or seek). False with a reason on
// an error, a missing video stream, the end of the stream, a stop, or when the deadline passes.
bool WaitAsyncDone(GstBus* bus, const Waits& waits, std::string& why) {
    const auto types = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_APPLICATION |
                                      GST_MESSAGE_EOS);
    for (;;) {
        if (waits.Stopped()) {
            why = kPosterStopped;
            return false;
        }
        const GstClockTime wait = waits.Next();
        if (wait == 0) {
            why = "video did not decode in time";
            return false;
        }
        MessagePtr msg(gst_bus_timed_pop_filtered(bus, wait, types));
        if (!msg) continue;
        switch (GST_MESSAGE_TYPE(msg.get())) {
            case GST_MESSAGE_ASYNC_DONE: return true;
            case GST_MESSAGE_EOS: why = "video has no frames"; return false;
            case GST_MESSAGE_APPLICATION:
                if (gst_message_has_name(msg.get(), kNoVideo)) {
                    why = "file has no video stream";
                    return false;
                }
                break;
            case GST_MESSAGE_ERROR: {
                GError* err = nullptr;
                gst_message_parse_error(msg.get(), &err, nullptr);
                why = err && err->message ? err->message : "video cannot be decoded";
                if (err) g_error_free(err);
                return false;
            }
            default: break;
        }
    }
}

// The frame the sink prerolled with; null with a reason at the end of the stream, a stop or the
// deadline.
SamplePtr PullPreroll(GstAppSink* sink, const Waits& waits, std::string& why) {
    for (;;) {
        if (waits.Stopped()) {
            why = kPosterStopped;
            return nullptr;
        }
        const GstClockTime wait = waits.Next();
        if (wait == 0 || gst_app_sink_is_eos(sink)) {
            why = "video did not deliver a frame";
            return nullptr;
        }
        if (SamplePtr sample{gst_app_sink_try_pull_preroll(sink, wait)}) return sample;
    }
}

bool CopyFrame(GstSample* sample, VideoFrame& frame, std::string& why) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGR) {
        why = "video frame in an unexpected format";
        return false;
    }
    const int64_t w = GST_VIDEO_INFO_WIDTH(&info);
    const int64_t h = GST_VIDEO_INFO_HEIGHT(&info);
    const int64_t stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    const int64_t offset = int64_t(GST_VIDEO_INFO_PLANE_OFFSET(&info, 0));
    if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide) {
        why = "video frame has an unusable size";
        return false;
    }
    if (stride < w * 3) {
        why = "video frame has a short row";
        return false;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        why = "video frame cannot be read";
        return false;
    }
    const int64_t needed = offset + stride * (h - 1) + w * 3;
    bool ok = int64_t(map.size) >= needed;
    if (ok) {
        frame.width = int32_t(w);
        frame.height = int32_t(h);
        frame.bgr.resize(size_t(w * 3 * h));
        for (int64_t y = 0; y < h; ++y)
            std::memcpy(frame.bgr.data() + y * w * 3, map.data + offset + y * stride, size_t(w * 3));
    } else {
        why = "video frame is smaller than its size says";
    }
    gst_buffer_unmap(buffer, &map);
    return ok;
}

}  // namespace

bool GrabPosterFrame(const QString& path, VideoFrame& frame, std::string& why, std::chrono::milliseconds limit,
                     const std::function<bool()>& stopped) {
    frame = VideoFrame{};
    // From the start: the media library's own opening of the file counts against the limit too.
    const Waits waits{Clock::now() + limit, stopped};
    if (waits.Stopped()) {
        why = kPosterStopped;
        return false;
    }
    QString refused;
    if (!IsRegularFile(path, refused)) {
        why = refused.toStdString();
        return false;
    }
    if (!InitMedia()) {
        why = "media library did not start";
        return false;
    }

    GError* err = nullptr;
    CharsPtr uri(gst_filename_to_uri(QFile::encodeName(path).constData(), &err));
    if (err) g_error_free(err);
    if (!uri) {
        why = "cannot name the video file";
        return false;
    }

    ElementPtr pipeline(gst_pipeline_new(nullptr));
    GstElement* source = gst_element_factory_make("uridecodebin", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline || !source || !convert || !sink) {
        for (GstElement* e : {source, convert, sink})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        why = "media library lacks the video decoding elements";
        return false;
    }
    gst_bin_add_many(GST_BIN(pipeline.get()), source, convert, sink, nullptr);
    CapsPtr bgr(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr));
    g_object_set(sink, "caps", bgr.get(), "sync", FALSE, "max-buffers", 1u, nullptr);
    g_object_set(source, "uri", uri.get(), nullptr);
    if (!gst_element_link(convert, sink)) {
        why = "media library cannot convert video frames";
        return false;
    }
    Graph graph;
    graph.pipeline = pipeline.get();
    graph.convert = convert;
    g_signal_connect(source, "pad-added", G_CALLBACK(OnPadAdded), &graph);
    g_signal_connect(source, "no-more-pads", G_CALLBACK(OnNoMorePads), &graph);
    g_signal_connect(source, "autoplug-select", G_CALLBACK(OnAutoplugSelect), &graph);

    BusPtr bus(gst_element_get_bus(pipeline.get()));
    bool ok = false;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // The bus says why.
        const Waits briefly{std::min(waits.deadline, Clock::now() + std::chrono::milliseconds(200)), stopped};
        WaitAsyncDone(bus.get(), briefly, why);
        if (why.empty()) why = "video cannot be opened";
    } else if (WaitAsyncDone(bus.get(), waits, why)) {
        auto* appsink = GST_APP_SINK(sink);
        SamplePtr sample = PullPreroll(appsink, waits, why);
        if (sample) {
            // Frames further in when the video is long enough; otherwise the first one stands.
            gint64 duration = -1;
            const bool known = gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration);
            if (!known || duration > kPosterSeekNs) {
                const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
                std::string seekWhy;
                if (gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME, flags, kPosterSeekNs) &&
                    WaitAsyncDone(bus.get(), waits, seekWhy)) {
                    if (SamplePtr later = PullPreroll(appsink, waits, seekWhy)) sample = std::move(later);
                }
                if (seekWhy == kPosterStopped) {
                    why = seekWhy;
                    sample.reset();
                }
            }
            if (sample) ok = CopyFrame(sample.get(), frame, why);
        }
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (!ok) frame = VideoFrame{};
    if (!ok && graph.jpeg2000 && why != kPosterStopped) why = kJpeg2000Refused;
    return ok;
}

}  // namespace platform
