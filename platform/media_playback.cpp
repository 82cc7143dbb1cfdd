#include "platform/media_playback.h"

#include <QFile>
#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gst_handles.h"
#include "platform/media_init.h"

namespace platform {

namespace {

using namespace gst;
using Clock = std::chrono::steady_clock;

// playbin's flags: audio, and volume applied by the pipeline rather than by the output.
constexpr guint kPlayAudio = 0x2;
constexpr guint kPlaySoftVolume = 0x10;

QString ErrorText(GstMessage* msg) {
    GError* raw = nullptr;
    gst_message_parse_error(msg, &raw, nullptr);
    ErrorPtr err(raw);
    return err && err->message ? QString::fromUtf8(err->message) : QStringLiteral("media error");
}

// CD tracks go through libcdio, which also reads disc images; another CD source would
// otherwise win on rank and accept only drives.
void PreferCdio() {
    static const bool done = [] {
        if (!InitMedia()) return false;
        GstPluginFeature* cdio = gst_registry_lookup_feature(gst_registry_get(), "cdiocddasrc");
        if (!cdio) return false;
        gst_plugin_feature_set_rank(cdio, GST_RANK_PRIMARY + 100);
        gst_object_unref(cdio);
        return true;
    }();
    (void)done;
}

class GstPlayback : public MediaPlayback {
public:
    explicit GstPlayback(const PlaybackOptions& options) : m_options(options) {}
    ~GstPlayback() override {
        if (m_pipe) gst_element_set_state(m_pipe.get(), GST_STATE_NULL);
    }

    MediaOpen OpenFile(const QString& path) override {
        GError* raw = nullptr;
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
        GstState cur = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
        const GstStateChangeReturn ret =
            gst_element_get_state(m_pipe.get(), &cur, &pending, GstClockTime(wait.count()) * GST_MSECOND);
        if (ret == GST_STATE_CHANGE_FAILURE) return MediaState::None;
        const GstState state = ret == GST_STATE_CHANGE_ASYNC && pending != GST_STATE_VOID_PENDING ? pending : cur;
        if (state == GST_STATE_PLAYING) return MediaState::Running;
        if (state == GST_STATE_PAUSED) return m_stopped ? MediaState::Stopped : MediaState::Paused;
        return MediaState::None;
    }

    void Run() override {
        if (!m_pipe) return;
        Pump();
        if (m_eos) Seek(0);
        gst_element_set_state(m_pipe.get(), GST_STATE_PLAYING);
        m_stopped = false;
    }

    void Pause() override { Halt(false); }
    void Stop() override { Halt(true); }

    int64_t Duration() override {
        gint64 d = -1;
        if (!m_pipe || !gst_element_query_duration(m_pipe.get(), GST_FORMAT_TIME, &d) || d <= 0) return 0;
        return d / 100;
    }

    int64_t Position() override {
        if (!m_pipe) return 0;
        Pump();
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
        const gint64 ns = std::max<int64_t>(position, 0) * 100;
        gst_element_seek_simple(m_pipe.get(), GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                ns);
        m_eos = false;
    }

    void SetVolume(double volume) override {
        if (m_pipe) g_object_set(m_pipe.get(), "volume", std::clamp(volume, 0.0, 1.0), nullptr);
    }

private:
    MediaOpen Open(const QByteArray& uri) {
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
        m_pipe.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
        m_bus.reset(gst_element_get_bus(playbin));

        GstElement* sink = MakeAudioSink();
        if (!sink) return MediaOpen::RenderFailed;
        g_object_set(playbin, "audio-sink", sink, "flags", kPlayAudio | kPlaySoftVolume, "uri", uri.constData(), nullptr);

        const auto deadline = Clock::now() + m_options.openLimit;
        if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
            WaitReady(Clock::now() + std::chrono::milliseconds(200));
            if (m_error.isEmpty()) m_error = QStringLiteral("the media cannot be played");
            return Fail();
        }
        if (!WaitReady(deadline)) return Fail();
        m_stopped = true;
        return MediaOpen::Ok;
    }

    GstElement* MakeAudioSink() {
        const QString description = AudioSinkDescription();
        if (description.isEmpty()) {
            GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
            if (!sink) m_error = QStringLiteral("no audio output");
            return sink;
        }
        GError* raw = nullptr;
        GstElement* sink = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &raw);
        ErrorPtr err(raw);
        if (!sink || err) {
            if (sink) gst_object_unref(gst_object_ref_sink(sink));
            m_error = QStringLiteral("audio output \"%1\": %2")
                          .arg(description, err && err->message ? QString::fromUtf8(err->message) : QString());
            return nullptr;
        }
        return sink;
    }

    // Waits for the preroll; false with the reason on an error or when the time is up. A source
    // that ends while prerolling (nothing to play) is ready and at its end.
    bool WaitReady(Clock::time_point deadline) {
        const auto types = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                if (m_error.isEmpty()) m_error = QStringLiteral("the media did not become ready in time");
                return false;
            }
            MessagePtr msg(gst_bus_timed_pop_filtered(m_bus.get(), GstClockTime(left), types));
            if (!msg) continue;
            switch (GST_MESSAGE_TYPE(msg.get())) {
                case GST_MESSAGE_ASYNC_DONE: return true;
                case GST_MESSAGE_EOS: m_eos = true; return true;
                case GST_MESSAGE_ERROR: m_error = ErrorText(msg.get()); return false;
                default: break;
            }
        }
    }

    MediaOpen Fail() {
        gst_element_set_state(m_pipe.get(), GST_STATE_NULL);
        m_failed = true;
        return MediaOpen::RenderFailed;
    }

    void Halt(bool stop) {
        if (!m_pipe) return;
        gst_element_set_state(m_pipe.get(), GST_STATE_PAUSED);
        m_stopped = stop;
    }

    // Takes the end of the stream and errors off the bus; nothing here runs a main loop for it.
    void Pump() {
        if (!m_bus) return;
        const auto types = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS);
        while (MessagePtr msg{gst_bus_pop_filtered(m_bus.get(), types)}) {
            if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS) {
                m_eos = true;
            } else {
                m_error = ErrorText(msg.get());
                m_failed = true;
            }
        }
    }

    PlaybackOptions m_options;
    ElementPtr m_pipe;
    BusPtr m_bus;
    QString m_error;
    bool m_eos = false;
    bool m_failed = false;
    bool m_stopped = true;
};

}  // namespace

std::unique_ptr<MediaPlayback> MakeMediaPlayback(const PlaybackOptions& options) {
    return std::make_unique<GstPlayback>(options);
}

QString AudioSinkDescription() { return QString::fromLocal8Bit(qgetenv("TAVROSS_AUDIO_SINK")).trimmed(); }

}  // namespace platform
