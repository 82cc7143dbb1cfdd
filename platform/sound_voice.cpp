#include "platform/sound_voice.h"

#include <QFile>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/audio_output.h"
#include "platform/gst_handles.h"
#include "platform/media_init.h"
#include "platform/program_end.h"

namespace platform {

namespace {

using namespace gst;

// The file goes in whole through the source below, which the parser reads as a stream.
constexpr char kChain[] = "appsrc name=feed caps=audio/x-wav format=bytes ! wavparse ! audioconvert ! audioresample";
constexpr size_t kMaxNameLength = 16;

// Sound names are capitals and digits, so no name can reach outside the sounds' folder.
bool PlainName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxNameLength &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// The source asks for data once the pipeline runs; it gets the whole file, then the end.
struct Feed {
    QByteArray wav;
    bool sent = false;
};

void FeedWhole(GstAppSrc* src, guint, gpointer data) {
    auto* feed = static_cast<Feed*>(data);
    if (feed->sent) return;
    feed->sent = true;
    // The buffer shares the bytes and keeps them alive for as long as the pipeline holds it.
    auto* keep = new QByteArray(feed->wav);
    GstBuffer* buffer = gst_buffer_new_wrapped_full(
        GST_MEMORY_FLAG_READONLY, const_cast<char*>(keep->constData()), size_t(keep->size()), 0,
        size_t(keep->size()), keep, [](gpointer p) { delete static_cast<QByteArray*>(p); });
    gst_app_src_push_buffer(src, buffer);
    gst_app_src_end_of_stream(src);
}

// Pipelines are built on the caller's thread, so that Play can tell when none can be made, and
// run and torn down on a thread of the voice's own: state changes (opening the output device,
// joining streaming threads) never hold up the caller.
class GstSoundVoice : public SoundVoice {
public:
    ~GstSoundVoice() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        // A state change can hang inside the output's open (a device or a pipe nobody reads); the
        // program's end leaves without it past its bound.
        const EndStep step("the sound worker");
        if (m_worker.joinable()) m_worker.join();
    }

    bool Play(const std::string& name) override {
        const QByteArray wav = Sound(name);
        if (wav.isEmpty()) return false;
        QString why;
        ElementPtr pipe = Build(wav, why);
        if (!pipe) {
            Complain(why);
            return false;
        }
        Hand(std::move(pipe));
        return true;
    }

    void Stop() override { Hand(nullptr); }

private:
    // Where a pipeline's end or failure is reported, from whichever thread posts it.
    struct Tag {
        GstSoundVoice* voice;
        uint64_t generation;
    };

    QByteArray Sound(const std::string& name) {
        if (!PlainName(name)) return {};
        if (const auto it = m_sounds.find(name); it != m_sounds.end()) return it->second;
        QFile file(QStringLiteral(":/sounds/%1.wav").arg(QString::fromStdString(name)));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray wav = file.readAll();
        if (!wav.isEmpty()) m_sounds.emplace(name, wav);
        return wav;
    }

    ElementPtr Build(const QByteArray& wav, QString& why) {
        if (!InitMedia()) {
            why = QStringLiteral("media library did not start");
            return {};
        }
        ElementPtr pipe(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
        GError* raw = nullptr;
        GstElement* chain = gst_parse_bin_from_description(kChain, TRUE, &raw);
        ErrorPtr err(raw);
        if (!chain || err) {
            if (chain) gst_object_unref(gst_object_ref_sink(chain));
            why = QStringLiteral("cannot read WAV sounds: %1")
                      .arg(err && err->message ? QString::fromUtf8(err->message) : QString());
            return {};
        }
        gst_bin_add(GST_BIN(pipe.get()), chain);
        GstElement* output = MakeAudioOutput(why);
        if (!output) return {};
        gst_bin_add(GST_BIN(pipe.get()), output);
        if (!gst_element_link(chain, output)) {
            why = QStringLiteral("the audio output does not take the sound");
            return {};
        }
        ElementPtr feed(gst_bin_get_by_name(GST_BIN(chain), "feed"));
        GstAppSrcCallbacks callbacks{};
        callbacks.need_data = FeedWhole;
        gst_app_src_set_callbacks(GST_APP_SRC(feed.get()), &callbacks, new Feed{wav},
                                  [](gpointer p) { delete static_cast<Feed*>(p); });

        BusPtr bus(gst_element_get_bus(pipe.get()));
        gst_bus_set_sync_handler(bus.get(), OnMessage, new Tag{this, ++m_built},
                                 [](gpointer p) { delete static_cast<Tag*>(p); });
        return pipe;
    }

    // Runs on the thread that posts; nothing waits on the bus, so every message is dropped here.
    static GstBusSyncReply OnMessage(GstBus*, GstMessage* msg, gpointer data) {
        const auto* tag = static_cast<const Tag*>(data);
        switch (GST_MESSAGE_TYPE(msg)) {
            case GST_MESSAGE_EOS: tag->voice->Ended(tag->generation, QString()); break;
            case GST_MESSAGE_ERROR: tag->voice->Ended(tag->generation, ErrorText(msg)); break;
            default: break;
        }
        return GST_BUS_DROP;
    }

    void Ended(uint64_t generation, const QString& why) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = generation;
            if (m_failure.isEmpty()) m_failure = why;
        }
        m_wake.notify_one();
    }

    // The next sound (none to only stop) replaces one that has not started yet.
    void Hand(ElementPtr pipe) {
        ElementPtr unstarted;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!pipe && !m_worker.joinable()) return;
            unstarted = std::move(m_next);
            m_next = std::move(pipe);
            m_nextGeneration = m_built;
            m_cut = true;
            if (!m_worker.joinable()) m_worker = std::thread(&GstSoundVoice::Run, this);
        }
        m_wake.notify_one();
    }

    void Run() {
        ElementPtr current;
        uint64_t currentGeneration = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_quit || m_cut || (current && m_ended == currentGeneration); });
            const bool quit = m_quit;
            const bool cut = quit || m_cut || (current && m_ended == currentGeneration);
            ElementPtr next = std::move(m_next);
            const uint64_t nextGeneration = m_nextGeneration;
            const QString failure = std::exchange(m_failure, QString());
            m_cut = false;
            lock.unlock();

            if (!failure.isEmpty()) Complain(failure);
            if (cut && current) {
                gst_element_set_state(current.get(), GST_STATE_NULL);
                current.reset();
            }
            if (quit) return;  // `next`, never started, goes here while the voice is still whole
            if (next) {
                current = std::move(next);
                currentGeneration = nextGeneration;
                if (gst_element_set_state(current.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
                    gst_element_set_state(current.get(), GST_STATE_NULL);
                    current.reset();
                    // The reason, when there is one, was posted before the change returned.
                    lock.lock();
                    const QString why = std::exchange(m_failure, QString());
                    lock.unlock();
                    Complain(why.isEmpty() ? QStringLiteral("the sound cannot be played") : why);
                }
            }
            lock.lock();
        }
    }

    void Complain(const QString& why) {
        std::call_once(m_told, [&] { std::fprintf(stderr, "sounds: %s\n", qPrintable(why)); });
    }

    std::map<std::string, QByteArray> m_sounds;
    uint64_t m_built = 0;
    std::once_flag m_told;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    ElementPtr m_next;
    uint64_t m_nextGeneration = 0;
    uint64_t m_ended = 0;
    QString m_failure;
    bool m_cut = false;
    bool m_quit = false;
    std::thread m_worker;
};

}  // namespace

std::unique_ptr<SoundVoice> MakeSoundVoice() { return std::make_unique<GstSoundVoice>(); }

}  // namespace platform
