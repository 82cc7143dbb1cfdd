/*
 * Plays a file or a CD track through GStreamer's playbin, with no main loop: the object polls the
 * bus itself. Open builds the playbin with an app sink or a fake sink for video and the program's
 * audio output. It queues the change to PAUSED onto the library's threads and waits on the bus
 * until a deadline for preroll, the end, an error or the open-failed note. Later calls drain the
 * bus for the end and errors before they answer. Frames reach callers through a shared FrameStore.
 * A shared Lifeline orders the pipeline's teardown against an open still in progress. Positions
 * and durations are in 100-nanosecond units.
 */
#include "platform/media_playback.h"

#include <QFile>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/audio_output.h"
#include "platform/gst_handles.h"
#include "platform/media_init.h"
#include "platform/regular_file.h"

namespace platform {

namespace {

using namespace gst;
using Clock = std::chrono::steady_clock;

// playbin's flags: video, audio, and volume applied by the pipeline rather than by the output.
constexpr guint kPlayVideo = 0x1;
constexpr guint kPlayAudio = 0x2;
constexpr guint kPlaySoftVolume = 0x10;
// Bounds both sides of every stored frame and of every reported video size.
constexpr int kMaxVideoSide = 30000;

// CD tracks go through libcdio, which also reads disc images; another CD source would
// otherwise win on rank and accept only drives.
void PreferCdio() {
    // The lambda runs once per process; a failure, with no media library or no cdio element, is
    // not retried.
    static const bool done = [] {
        if (!InitMedia()) return false;
        GstPluginFeature* cdio = gst_registry_lookup_feature(gst_registry_get(), "cdiocddasrc");
        if (!cdio) return false;
        // Places the cdio source above any element at primary rank.
        gst_plugin_feature_set_rank(cdio, GST_RANK_PRIMARY + 100);
        // The registry lookup returned a reference, which is dropped here.
        gst_object_unref(cdio);
        return true;
    }();
    (void)done;
}

// The newest frame, shared with the frame sink's callbacks, which may outlive the playback.
class FrameStore {
public:
    void Keep(GstSample* sample) {
        if (!sample) return;
        GstVideoInfo info;
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return;
        const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
        // BGRx has a single plane of 4 bytes per pixel, so a row needs at least w*4 bytes.
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        const size_t offset = GST_VIDEO_INFO_PLANE_OFFSET(&info, 0);
        if (w <= 0 || h <= 0 || w > kMaxVideoSide || h > kMaxVideoSide || stride < w * 4) return;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        QImage frame;
        // The last row starts at offset + stride*(h-1) and needs only w*4 bytes, not a full
        // stride. For example, w=2, h=3, stride 8 and offset 0 need 16+8 = 24 bytes.
        if (map.size >= offset + size_t(stride) * size_t(h - 1) + size_t(w) * 4) {
            frame = QImage(w, h, QImage::Format_RGB32);
            // The frame is copied row by row because the stride can be wider than the visible row.
            for (int y = 0; y < h; ++y)
                memcpy(frame.scanLine(y), map.data + offset + size_t(stride) * size_t(y), size_t(w) * 4);
        }
        gst_buffer_unmap(buffer, &map);
        // A buffer that is too short leaves the stored frame and the serial as they were.
        if (frame.isNull()) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frame = std::move(frame);
        // The serial rises with each kept frame, so a caller can compare it with the last serial
        // it saw to find out whether a new frame arrived.
        ++m_serial;
    }
    QImage Frame(uint64_t& serial) {
        std::lock_guard<std::mutex> lock(m_mutex);
        serial = m_serial;
        // QImage copies share their pixels until one is written, so this copy under the lock is
        // cheap.
        return m_frame;
    }

private:
    std::mutex m_mutex;
    QImage m_frame;
    uint64_t m_serial = 0;
};

// The name of the application message that OpenAside posts when the change to PAUSED fails;
// WaitReady watches for it.
constexpr const char* kOpenFailed = "tavross-open-failed";

// The change to PAUSED opens the source, and a source can hang in its open for good (a file on a
// dead network share): that change, and the pipeline's end, run on the media library's threads.
// Whichever of the two comes second takes the pipeline down, so they never overlap.
struct Lifeline {
    std::mutex mutex;
    // Starts true because the open task is queued as soon as the pipeline is built.
    bool opening = true;
    bool disposeWanted = false;
};

void TakeDown(GstElement* pipe, gpointer) { gst_element_set_state(pipe, GST_STATE_NULL); }

void OpenAside(GstElement* pipe, gpointer data) {
    // data is the heap shared_ptr made in Open. It keeps the Lifeline alive after the playback is
    // gone, and its destroy notify deletes it.
    auto& life = *static_cast<std::shared_ptr<Lifeline>*>(data);
    // This change can block for as long as the source's open hangs, which is why it runs on the
    // library's thread. Posting the note on failure lets WaitReady stop early instead of waiting
    // out its deadline.
    if (gst_element_set_state(pipe, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        gst_element_post_message(
            pipe, gst_message_new_application(GST_OBJECT(pipe), gst_structure_new_empty(kOpenFailed)));
    bool dispose = false;
    {
        std::lock_guard<std::mutex> lock(life->mutex);
        // Because this runs under the lock, Dispose sees either opening set, and leaves the
        // teardown here, or cleared, and does the teardown itself; never both.
        life->opening = false;
        dispose = life->disposeWanted;
    }
    if (dispose) TakeDown(pipe, nullptr);
}

// Takes the pipeline by value, so the caller's pointer is left empty.
void Dispose(ElementPtr pipe, const std::shared_ptr<Lifeline>& life) {
    if (!pipe) return;
    {
        std::lock_guard<std::mutex> lock(life->mutex);
        if (life->opening) {
            life->disposeWanted = true;
            return;  // the open's task holds its own reference and ends the pipeline
        }
    }
    gst_element_call_async(pipe.get(), TakeDown, nullptr, nullptr);
}

class GstPlayback : public MediaPlayback {
public:
    explicit GstPlayback(const PlaybackOptions& options) : m_options(options) {}
    ~GstPlayback() override { Dispose(std::move(m_pipe), m_life); }

    MediaOpen OpenFile(const QString& path) override {
        // IsRegularFile fills m_error. m_failed makes State report None.
        if (!IsRegularFile(path, m_error)) {
            m_failed = true;
            return MediaOpen::RenderFailed;
        }
        GError* raw = nullptr;
        // The path is converted to the local file-name encoding before it is turned into a file
        // URI.
        CharsPtr uri(gst_filename_to_uri(QFile::encodeName(path).constData(), &raw));
        ErrorPtr err(raw);
        if (!uri) {
            m_error = QStringLiteral("cannot name the file");
            return MediaOpen::RenderFailed;
        }
        return Open(QByteArray(uri.get()));
    }

    MediaOpen OpenCdTrack(const QString& device, int track) override {
        // cdda://<device>#<track>; the device part is unescaped by the source.
        PreferCdio();
        CharsPtr escaped(g_uri_escape_string(QFile::encodeName(device).constData(), "/", FALSE));
        return Open(QByteArray("cdda://") + escaped.get() + '#' + QByteArray::number(track));
    }

    QString Error() const override { return m_error; }

    MediaState State(std::chrono::milliseconds wait) override {
        if (!m_pipe) return MediaState::None;
        Pump();
        if (m_failed) return MediaState::None;
        // A pipeline at its end stays in PLAYING, but nothing plays any more.
        if (m_eos) return MediaState::Stopped;
        GstState cur = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
        const GstStateChangeReturn ret =
            gst_element_get_state(m_pipe.get(), &cur, &pending, GstClockTime(wait.count()) * GST_MSECOND);
        if (ret == GST_STATE_CHANGE_FAILURE) return MediaState::None;
        // During an asynchronous change the state being reached is reported, so a Run just issued
        // already answers Running.
        const GstState state = ret == GST_STATE_CHANGE_ASYNC && pending != GST_STATE_VOID_PENDING ? pending : cur;
        if (state == GST_STATE_PLAYING) return MediaState::Running;
        // PAUSED is told apart by m_stopped, which Stop and a successful open set and Pause and
        // Run clear.
        if (state == GST_STATE_PAUSED) return m_stopped ? MediaState::Stopped : MediaState::Paused;
        return MediaState::None;
    }

    void Run() override {
        if (!m_pipe) return;
        Pump();
        // A stream at its end is rewound to the start first; Seek also clears m_eos.
        if (m_eos) Seek(0);
        gst_element_set_state(m_pipe.get(), GST_STATE_PLAYING);
        m_stopped = false;
    }

    void Pause() override { Halt(false); }
    void Stop() override { Halt(true); }

    int64_t Duration() override {
        gint64 d = -1;
        // An unknown or non-positive duration gives 0.
        if (!m_pipe || !gst_element_query_duration(m_pipe.get(), GST_FORMAT_TIME, &d) || d <= 0) return 0;
        // Nanoseconds divided by 100: for example, 3 s = 3,000,000,000 ns gives 30,000,000.
        return d / 100;
    }

    int64_t Position() override {
        if (!m_pipe) return 0;
        Pump();
        // At the end the duration is reported, so the position reads as exactly the end.
        if (m_eos) {
            if (const int64_t d = Duration(); d > 0) return d;
        }
        gint64 p = -1;
        if (!gst_element_query_position(m_pipe.get(), GST_FORMAT_TIME, &p) || p < 0) return 0;
        return p / 100;
    }

    bool AtEnd() override {
        Pump();
        return m_eos;
    }

    void Seek(int64_t position) override {
        if (!m_pipe) return;
        // A negative position counts as 0; for example, 10,000,000 units become 1,000,000,000 ns,
        // which is 1 s.
        const gint64 ns = std::max<int64_t>(position, 0) * 100;
        // The rate chosen before stays with the new position.
        gst_element_seek(m_pipe.get(), m_rate, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                         GST_SEEK_TYPE_SET, ns, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
        m_eos = false;
    }

    void SetVolume(double volume) override {
        // The volume is clamped to 0–1 and applied in the pipeline, because the soft-volume flag
        // is set.
        if (m_pipe) g_object_set(m_pipe.get(), "volume", std::clamp(volume, 0.0, 1.0), nullptr);
    }

    void SetRate(double rate) override {
        // Zero and negative rates are ignored here.
        if (!m_pipe || rate <= 0) return;
        gint64 p = 0;
        if (!gst_element_query_position(m_pipe.get(), GST_FORMAT_TIME, &p) || p < 0) p = 0;
        // The rate changes through a flushing seek to the current position, or to 0 when the
        // position is unknown.
        gst_element_seek(m_pipe.get(), rate, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                         GST_SEEK_TYPE_SET, p, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
        // Kept so that later Seek calls reuse the rate.
        m_rate = rate;
    }

    QImage Frame(uint64_t& serial) override { return m_frames->Frame(serial); }

private:
    MediaOpen Open(const QByteArray& uri) {
        // One open per object; a second call reports InitFailed and leaves the first pipeline
        // alone.
        if (m_pipe) {
            m_error = QStringLiteral("already open");
            return MediaOpen::InitFailed;
        }
        if (!InitMedia()) {
            m_error = QStringLiteral("media library did not start");
            return MediaOpen::InitFailed;
        }
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        if (!playbin) {
            m_error = QStringLiteral("media library lacks the playback element");
            return MediaOpen::InitFailed;
        }
        // ref_sink turns the element's floating reference into the one that m_pipe owns.
        m_pipe.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
        m_bus.reset(gst_element_get_bus(playbin));

        // Without a video sink of its own, playbin tries every video output installed, even for
        // sound, and some of them crash or block where there is no display.
        GstElement* frames = m_options.video ? MakeFrameSink() : gst_element_factory_make("fakesink", nullptr);
        // Null comes either from MakeFrameSink, which has already set m_error, or from a missing
        // fake sink.
        if (!frames) {
            if (m_error.isEmpty()) m_error = QStringLiteral("media library lacks the fake sink");
            return MediaOpen::OutputFailed;
        }
        g_object_set(playbin, "video-sink", frames, nullptr);
        // MakeAudioOutput fills m_error when it returns null.
        GstElement* sink = MakeAudioOutput(m_error);
        if (!sink) return MediaOpen::RenderFailed;
        // Audio and software volume are always on; video is on only when the options ask for it.
        const guint flags = kPlayAudio | kPlaySoftVolume | (m_options.video ? kPlayVideo : 0u);
        g_object_set(playbin, "audio-sink", sink, "flags", flags, "uri", uri.constData(), nullptr);

        // The deadline is taken before the open is queued, so openLimit covers the whole wait.
        const auto deadline = Clock::now() + m_options.openLimit;
        // Hands OpenAside its own copy of m_life; the destroy notify deletes that copy after the
        // call.
        gst_element_call_async(playbin, OpenAside, new std::shared_ptr<Lifeline>(m_life),
                               [](gpointer p) { delete static_cast<std::shared_ptr<Lifeline>*>(p); });
        if (!WaitReady(deadline)) return Fail();
        gint audio = 0, video = 0;
        // The stream counts are known once preroll has finished.
        g_object_get(playbin, "n-audio", &audio, "n-video", &video, nullptr);
        // A picture, or a clip without sound, is nothing the music player can play.
        if (audio <= 0 && (!m_options.video || video <= 0)) {
            m_error = m_options.video ? QStringLiteral("the file holds neither pictures nor sound")
                                      : QStringLiteral("the file holds no sound");
            return Fail();
        }
        // A fresh open is paused at its start, so State reports Stopped until Run.
        m_stopped = true;
        return MediaOpen::Ok;
    }

    // Frames arrive on the media library's thread; the newest one waits for Frame().
    GstElement* MakeFrameSink() {
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        if (!sink) {
            m_error = QStringLiteral("media library lacks the frame sink");
            return nullptr;
        }
        // Forcing BGRx gives the 4-byte pixels that FrameStore::Keep copies.
        CapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr));
        // Only the newest buffer waits and older ones are dropped, so a slow reader never holds
        // the pipeline back.
        g_object_set(sink, "caps", caps.get(), "max-buffers", 1u, "drop", TRUE, nullptr);
        GstAppSinkCallbacks callbacks{};
        // The preroll sample supplies a first frame while paused, before Run is called.
        callbacks.new_preroll = [](GstAppSink* s, gpointer store) {
            SamplePtr sample(gst_app_sink_pull_preroll(s));
            (*static_cast<std::shared_ptr<FrameStore>*>(store))->Keep(sample.get());
            return GST_FLOW_OK;
        };
        callbacks.new_sample = [](GstAppSink* s, gpointer store) {
            SamplePtr sample(gst_app_sink_pull_sample(s));
            (*static_cast<std::shared_ptr<FrameStore>*>(store))->Keep(sample.get());
            return GST_FLOW_OK;
        };
        // The sink's own copy of m_frames keeps the store alive for as long as the sink holds the
        // callbacks, even after the playback is gone.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<FrameStore>(m_frames),
                                   [](gpointer p) { delete static_cast<std::shared_ptr<FrameStore>*>(p); });
        return sink;
    }

    // Waits for the preroll; false with the reason on an error or when the time is up. A source
    // that ends while prerolling (nothing to play) is ready and at its end.
    bool WaitReady(Clock::time_point deadline) {
        const auto types =
            GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION);
        for (;;) {
            // The time left is recomputed on each turn, so messages of other types cannot stretch
            // the wait.
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                if (m_error.isEmpty()) m_error = QStringLiteral("the media did not become ready in time");
                return false;
            }
            MessagePtr msg(gst_bus_timed_pop_filtered(m_bus.get(), GstClockTime(left), types));
            // A timed-out pop returns null, and the next turn finds no time left.
            if (!msg) continue;
            switch (GST_MESSAGE_TYPE(msg.get())) {
                case GST_MESSAGE_ASYNC_DONE: return true;
                case GST_MESSAGE_EOS: m_eos = true; return true;
                case GST_MESSAGE_ERROR: m_error = ErrorText(msg.get()); return false;
                case GST_MESSAGE_APPLICATION:
                    // Application messages with other names are skipped.
                    if (!gst_message_has_name(msg.get(), kOpenFailed)) break;
                    if (m_error.isEmpty()) m_error = QStringLiteral("the media cannot be played");
                    return false;
                default: break;
            }
        }
    }

    MediaOpen Fail() {
        // Dispose takes over the teardown; afterwards m_pipe is empty, so later calls see no
        // pipeline.
        Dispose(std::move(m_pipe), m_life);
        m_bus.reset();
        m_failed = true;
        return MediaOpen::RenderFailed;
    }

    void Halt(bool stop) {
        if (!m_pipe) return;
        // Pause and Stop differ only in m_stopped.
        gst_element_set_state(m_pipe.get(), GST_STATE_PAUSED);
        m_stopped = stop;
    }

    // Takes the end of the stream and errors off the bus; nothing here runs a main loop for it.
    void Pump() {
        if (!m_bus) return;
        const auto types = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS);
        // The pop does not block, and this loop drains every queued end and error; messages of
        // other types met on the way are dropped.
        while (MessagePtr msg{gst_bus_pop_filtered(m_bus.get(), types)}) {
            if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS) {
                m_eos = true;
            } else {
                m_error = ErrorText(msg.get());
                // After an error, State reports None.
                m_failed = true;
            }
        }
    }

    PlaybackOptions m_options;
    // Both are shared because the library's threads hold copies that can outlive this object.
    std::shared_ptr<Lifeline> m_life = std::make_shared<Lifeline>();
    std::shared_ptr<FrameStore> m_frames = std::make_shared<FrameStore>();
    ElementPtr m_pipe;
    BusPtr m_bus;
    QString m_error;
    bool m_eos = false;
    bool m_failed = false;
    bool m_stopped = true;
    // Reused by Seek so that a jump keeps the chosen rate.
    double m_rate = 1.0;
};

}  // namespace

std::unique_ptr<MediaPlayback> MakeMediaPlayback(const PlaybackOptions& options) {
    return std::make_unique<GstPlayback>(options);
}

bool DiscoverMedia(const QString& path, MediaFacts& facts, QString& why, std::chrono::milliseconds limit) {
    // facts is reset first, so any failure leaves it at its defaults.
    facts = MediaFacts{};
    if (!IsRegularFile(path, why)) return false;
    if (!InitMedia()) {
        why = QStringLiteral("media library did not start");
        return false;
    }
    GError* raw = nullptr;
    CharsPtr uri(gst_filename_to_uri(QFile::encodeName(path).constData(), &raw));
    ErrorPtr uriErr(raw);
    // The limit in milliseconds becomes the discoverer's timeout in nanoseconds.
    GstDiscoverer* discoverer = gst_discoverer_new(GstClockTime(limit.count()) * GST_MSECOND, &raw);
    ErrorPtr err(raw);
    if (!uri || !discoverer) {
        why = QStringLiteral("cannot examine the file");
        return false;
    }
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.get(), &raw);
    ErrorPtr discoverErr(raw);
    // Succeeds only with a result and a GST_DISCOVERER_OK outcome.
    bool ok = info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK;
    if (!ok) {
        why = discoverErr && discoverErr->message ? QString::fromUtf8(discoverErr->message)
                                                   : QStringLiteral("the file is not media");
    } else {
        GList* audio = gst_discoverer_info_get_audio_streams(info);
        GList* video = gst_discoverer_info_get_video_streams(info);
        facts.hasAudio = audio != nullptr;
        facts.hasVideo = video != nullptr;
        if (video) {
            // Only the first video stream gives the size.
            auto* stream = GST_DISCOVERER_VIDEO_INFO(video->data);
            const int w = int(gst_discoverer_video_info_get_width(stream));
            const int h = int(gst_discoverer_video_info_get_height(stream));
            // A size outside 1..kMaxVideoSide on either side leaves videoSize at its default.
            if (w > 0 && h > 0 && w <= kMaxVideoSide && h <= kMaxVideoSide) facts.videoSize = QSize(w, h);
        }
        gst_discoverer_stream_info_list_free(audio);
        gst_discoverer_stream_info_list_free(video);
    }
    if (info) gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return ok;
}

// Returns empty when TAVROSS_AUDIO_SINK is unset or holds only spaces; otherwise its text,
// trimmed, in the local encoding.
QString AudioSinkDescription() { return QString::fromLocal8Bit(qgetenv("TAVROSS_AUDIO_SINK")).trimmed(); }

}  // namespace platform
