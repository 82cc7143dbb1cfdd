// The sounds built into the program, and the one voice that plays them. The voice plays into a
// sink element of this test's own ("soundtap"), which counts what arrives, sees the end of the
// stream and can hold the stream after its first buffer, so that a sound is still playing when
// the test cuts it off, however slow the machine.
#include <QFile>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media_init.h"
#include "platform/sound_voice.h"

namespace {

// --- What the program carries --------------------------------------------------------------

struct Wav {
    // These values are taken from the "fmt " chunk; format 1 is PCM.
    int format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0, byteRate = 0;
    // The data chunk is read as little-endian 16-bit values whatever `bits` says. An odd last byte
    // is dropped.
    std::vector<int16_t> samples;
    // Each flag is set once its chunk is seen; ReadWav succeeds only when both are set.
    bool hasFormat = false, hasData = false;
};

// Reads `bytes` bytes at `at` as an unsigned little-endian number, shifting in from the highest
// byte down. For example, 0x44 0xAC gives 0xAC44 = 44100. Callers keep at + bytes within `b`,
// since nothing here checks it.
uint32_t Le(const QByteArray& b, qsizetype at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

// Reads the chunks of a RIFF WAVE file; false when its frame is broken.
bool ReadWav(const QByteArray& b, Wav& wav) {
    // A RIFF WAVE header is 12 bytes: "RIFF", a 4-byte size, then "WAVE".
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") return false;
    // The RIFF size must equal the file size less the 8 bytes of "RIFF" and the size field itself.
    // A truncated or padded file therefore fails.
    if (Le(b, 4, 4) != uint32_t(b.size() - 8)) return false;
    // Chunks are read only while a whole 8-byte chunk header still fits. Fewer trailing bytes are
    // ignored.
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const uint32_t size = Le(b, at + 4, 4);
        const qsizetype body = at + 8;
        // A chunk claiming more bytes than remain breaks the frame. The subtraction cannot go
        // negative because the loop guarantees body <= b.size().
        if (size > uint32_t(b.size() - body)) return false;
        // A "fmt " chunk shorter than 16 bytes is skipped rather than refused, which leaves
        // hasFormat unset.
        if (id == "fmt " && size >= 16) {
            wav.hasFormat = true;
            wav.format = int(Le(b, body, 2));
            wav.channels = int(Le(b, body + 2, 2));
            wav.rate = Le(b, body + 4, 4);
            wav.byteRate = Le(b, body + 8, 4);
            wav.blockAlign = int(Le(b, body + 12, 2));
            wav.bits = int(Le(b, body + 14, 2));
        } else if (id == "data") {
            wav.hasData = true;
            for (uint32_t i = 0; i + 1 < size; i += 2) wav.samples.push_back(int16_t(Le(b, body + i, 2)));
        }
        // Chunk bodies are padded to an even length. A 7-byte body takes 8 bytes, so the next
        // header starts at body + 8.
        at = body + size + (size & 1);
    }
    // A later "fmt " chunk overwrites the earlier values, and a later data chunk appends its
    // samples.
    return wav.hasFormat && wav.hasData;
}

QByteArray Resource(const std::string& name) {
    // Loads from the Qt resource :/sounds/<name>.wav. A missing resource gives an empty array,
    // which ReadWav refuses.
    QFile f(QStringLiteral(":/sounds/%1.wav").arg(QString::fromStdString(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes of sound in a resource's data chunk.
size_t DataBytes(const std::string& name) {
    Wav wav;
    // Each sample is 2 bytes. An unreadable resource gives 0.
    return ReadWav(Resource(name), wav) ? wav.samples.size() * 2 : 0;
}

struct Family {
    const char* stem;
    int count;  // numbered 01..count; 0 for the one sound named by the stem
    // Both bounds are inclusive and are checked against the length in whole milliseconds at 22050
    // Hz.
    int minMs, maxMs;
};

// Footsteps and turns come at most every 300 ms and must be over by then.
constexpr Family kFamilies[] = {
    {"STEP", 8, 60, 250},  {"TURN", 3, 60, 290},  {"BUMP", 2, 80, 600},
    {"CLIK", 2, 15, 200},  {"EXIT", 3, 250, 1500}, {"FLUSH", 0, 250, 2000},
};

std::vector<std::string> Names(const Family& f) {
    // A count of 0 gives the stem alone (FLUSH). Otherwise numbers get two digits: STEP with 8
    // gives STEP01 to STEP08.
    if (f.count == 0) return {f.stem};
    std::vector<std::string> names;
    for (int n = 1; n <= f.count; ++n) names.push_back(std::string(f.stem) + (n < 10 ? "0" : "") + std::to_string(n));
    return names;
}

class SoundResources : public ::testing::TestWithParam<Family> {};

TEST_P(SoundResources, AreShortQuietAtTheEdgesAndDistinct) {
    const Family& f = GetParam();
    std::vector<std::vector<int16_t>> seen;
    for (const std::string& name : Names(f)) {
        SCOPED_TRACE(name);
        const QByteArray bytes = Resource(name);
        ASSERT_FALSE(bytes.isEmpty()) << "not in the resources";
        Wav wav;
        ASSERT_TRUE(ReadWav(bytes, wav));
        EXPECT_EQ(wav.format, 1);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.rate, 22050u);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_EQ(wav.blockAlign, 2);
        EXPECT_EQ(wav.byteRate, 44100u);
        // Milliseconds are truncated: 2205 samples give 100 ms, and 2204 give 99.
        const int ms = int(wav.samples.size() * 1000 / 22050);
        EXPECT_GE(ms, f.minMs);
        EXPECT_LE(ms, f.maxMs);
        ASSERT_FALSE(wav.samples.empty());
        int peak = 0;
        for (int16_t s : wav.samples) peak = std::max(peak, std::abs(int(s)));
        // The peak must reach a tenth of full scale, 3276.
        EXPECT_GE(peak, 32767 / 10) << "barely audible";
        // Both full-scale values fail here, because abs(-32768) is 32768.
        EXPECT_LT(peak, 32767) << "clipped";
        // A sound that starts or stops away from rest clicks.
        EXPECT_LE(std::abs(int(wav.samples.front())), 300);
        EXPECT_LE(std::abs(int(wav.samples.back())), 300);
        // Sounds are compared only within one family, since `seen` is local to this instance.
        for (const auto& other : seen) EXPECT_NE(other, wav.samples) << "same as an earlier one";
        seen.push_back(wav.samples);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, SoundResources, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& i) { return std::string(i.param.stem); });

// --- The tap sink --------------------------------------------------------------------------

struct Tap {
    // render counts bytes and buffers. hold is fixed when the tap is made. flushing is true
    // between unlock and unlock_stop. eos is set by the end-of-stream event, and stopped by the
    // sink's stop.
    size_t bytes = 0;
    int buffers = 0;
    bool hold = false;
    bool flushing = false;
    bool eos = false;
    bool stopped = false;
};

// g_mutex guards every Tap, g_taps and g_holdNext. g_changed is notified after each change and
// wakes WaitFor and a held TapRender.
std::mutex g_mutex;
std::condition_variable g_changed;
// The taps live here rather than in the elements: each element keeps a raw pointer, and Snapshot
// can still read a tap after its element is gone. SetUp clears the list.
std::vector<std::shared_ptr<Tap>> g_taps;  // in the order the voice made them
// PlayHeld sets this flag, and the next tap to be made takes it and clears it.
bool g_holdNext = false;

struct SoundTap {
    // The GstBaseSink must come first for GObject's instance layout; TapOf's cast relies on it.
    GstBaseSink parent;
    Tap* tap;
};
struct SoundTapClass {
    GstBaseSinkClass parent;
};

// This macro defines sound_tap_get_type and sound_tap_parent_class, and it needs
// sound_tap_class_init and sound_tap_init below.
G_DEFINE_TYPE(SoundTap, sound_tap, GST_TYPE_BASE_SINK)

Tap& TapOf(GstBaseSink* sink) { return *reinterpret_cast<SoundTap*>(sink)->tap; }

template <class F>
void Change(GstBaseSink* sink, F change) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The change is made under the lock, and waiters are notified only after the lock is
        // released.
        change(TapOf(sink));
    }
    g_changed.notify_all();
}

GstFlowReturn TapRender(GstBaseSink* sink, GstBuffer* buffer) {
    // The buffer is counted before any hold, so PlayHeld's wait for buffers > 0 sees it.
    Change(sink, [&](Tap& t) {
        t.bytes += gst_buffer_get_size(buffer);
        ++t.buffers;
    });
    std::unique_lock<std::mutex> lock(g_mutex);
    Tap& t = TapOf(sink);
    // Taking the unique_lock again lets the wait below release g_mutex, so unlock's Change can set
    // flushing.
    if (!t.hold) return GST_FLOW_OK;
    g_changed.wait(lock, [&] { return t.flushing; });
    // Returning FLUSHING tells the base sink to drop the stream, so a held sound never reaches end
    // of stream.
    return GST_FLOW_FLUSHING;
}

gboolean TapEvent(GstBaseSink* sink, GstEvent* event) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) Change(sink, [](Tap& t) { t.eos = true; });
    // The event is passed on to the parent so that end of stream is handled as usual.
    return GST_BASE_SINK_CLASS(sound_tap_parent_class)->event(sink, event);
}

void sound_tap_class_init(SoundTapClass* klass) {
    static GstStaticPadTemplate pads =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &pads);
    gst_element_class_set_static_metadata(element, "Sound tap", "Sink/Audio", "Counts the sound it is given", "tests");
    auto* base = GST_BASE_SINK_CLASS(klass);
    base->render = TapRender;
    base->event = TapEvent;
    // These are captureless lambdas, so each converts to the plain function pointer the vtable
    // needs.
    base->stop = [](GstBaseSink* s) {
        Change(s, [](Tap& t) { t.stopped = true; });
        return gboolean(TRUE);
    };
    // The base sink calls unlock to wake a blocked render; setting flushing here is what ends
    // TapRender's wait.
    base->unlock = [](GstBaseSink* s) {
        Change(s, [](Tap& t) { t.flushing = true; });
        return gboolean(TRUE);
    };
    base->unlock_stop = [](GstBaseSink* s) {
        Change(s, [](Tap& t) { t.flushing = false; });
        return gboolean(TRUE);
    };
}

void sound_tap_init(SoundTap* self) {
    // This runs for every new element instance, so each sink the voice creates appends one tap.
    // Taps are kept in the order they are made.
    std::lock_guard<std::mutex> lock(g_mutex);
    auto tap = std::make_shared<Tap>();
    tap->hold = std::exchange(g_holdNext, false);
    self->tap = tap.get();
    g_taps.push_back(std::move(tap));
}

// Waits for what the media library's threads report; the bound only ends a broken test.
bool WaitFor(const std::function<bool()>& done) {
    // `done` runs with g_mutex held, so it may read g_taps directly. The result is false after 30
    // s.
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::seconds(30), done);
}

Tap Snapshot(size_t index) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The tap is copied under the lock. An index past the end gives an all-zero Tap.
    return index < g_taps.size() ? *g_taps[index] : Tap{};
}

size_t TapCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_taps.size();
}

class Voice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::InitMedia());
        // Because it is static, the element is registered once per process and reused by every
        // test.
        static const bool registered =
            gst_element_register(nullptr, "soundtap", GST_RANK_NONE, sound_tap_get_type()) != FALSE;
        ASSERT_TRUE(registered);
        // Any earlier value of the variable is saved so TearDown can restore it or unset it.
        const char* old = std::getenv("TAVROSS_AUDIO_SINK");
        m_oldSink = old ? old : "";
        m_hadSink = old != nullptr;
        // m_voice already exists before this line. These tests therefore rely on the output being
        // chosen at Play, as WithoutAnOutputRefusesAndSaysSoOnce shows.
        setenv("TAVROSS_AUDIO_SINK", "soundtap", 1);
        std::lock_guard<std::mutex> lock(g_mutex);
        // The previous test's voice was reset in TearDown, so no old tap can still change here.
        g_taps.clear();
        g_holdNext = false;
    }
    void TearDown() override {
        m_voice.reset();  // joins the voice's thread, so no tap changes after this
        if (m_hadSink) setenv("TAVROSS_AUDIO_SINK", m_oldSink.c_str(), 1);
        else unsetenv("TAVROSS_AUDIO_SINK");
    }
    // Plays a sound whose stream stops after its first buffer until the sound is cut off.
    void PlayHeld(const std::string& name) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_holdNext = true;
        }
        ASSERT_TRUE(m_voice->Play(name));
        // Once the first buffer is counted, the held sink is blocked inside TapRender until the
        // sound is cut.
        ASSERT_TRUE(WaitFor([] { return !g_taps.empty() && g_taps[0]->buffers > 0; }));
    }

    std::unique_ptr<platform::SoundVoice> m_voice = platform::MakeSoundVoice();
    std::string m_oldSink;
    bool m_hadSink = false;
};

class VoicePlays : public Voice, public ::testing::WithParamInterface<const char*> {};

TEST_P(VoicePlays, ToItsEndAndThenLetsGoOfTheOutput) {
    const std::string name = GetParam();
    ASSERT_TRUE(m_voice->Play(name));
    // Both end of stream and stop are required: the sound played out and the voice then released
    // its output.
    ASSERT_TRUE(WaitFor([] { return !g_taps.empty() && g_taps[0]->eos && g_taps[0]->stopped; }));
    const Tap tap = Snapshot(0);
    // All the bytes of the resource's data chunk must reach the sink.
    EXPECT_EQ(tap.bytes, DataBytes(name));
    // One sound makes exactly one sink.
    EXPECT_EQ(TapCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sounds, VoicePlays, ::testing::Values("CLIK01", "STEP05", "FLUSH"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

struct Cut {
    const char* name;
    std::function<void(std::unique_ptr<platform::SoundVoice>&)> cut;
    // When true, the cut plays CLIK01, which must then play out on a second tap.
    bool secondPlays;
};

// This lets gtest print a parameter by its name instead of by its bytes.
void PrintTo(const Cut& c, std::ostream* os) { *os << c.name; }

class VoiceCuts : public Voice, public ::testing::WithParamInterface<Cut> {};

TEST_P(VoiceCuts, TheSoundStillPlaying) {
    const Cut& c = GetParam();
    PlayHeld("EXIT01");
    c.cut(m_voice);
    // The held tap can stop only because of the cut. It then has no end of stream and fewer bytes
    // than EXIT01's data.
    ASSERT_TRUE(WaitFor([] { return g_taps[0]->stopped; }));
    const Tap first = Snapshot(0);
    EXPECT_FALSE(first.eos);
    EXPECT_LT(first.bytes, DataBytes("EXIT01"));
    if (c.secondPlays) {
        ASSERT_TRUE(WaitFor([] { return g_taps.size() > 1 && g_taps[1]->eos; }));
        EXPECT_EQ(Snapshot(1).bytes, DataBytes("CLIK01"));
    }
    EXPECT_EQ(TapCount(), c.secondPlays ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, VoiceCuts,
    ::testing::Values(Cut{"by_the_next_sound", [](auto& v) { ASSERT_TRUE(v->Play("CLIK01")); }, true},
                      Cut{"by_stop", [](auto& v) { v->Stop(); }, false},
                      Cut{"by_the_voice_going", [](auto& v) { v.reset(); }, false}),
    [](const ::testing::TestParamInfo<Cut>& i) { return std::string(i.param.name); });

TEST_F(Voice, RefusesNamesThatAreNotItsSounds) {
    // These are refused: wrong case, a number past the family's count (STEP has 8), a single
    // digit, an extension, path parts, a trailing space and extra trailing digits.
    for (const char* name : {"", "NOSUCH", "step01", "STEP09", "STEP1", "STEP01.wav", "../sounds/STEP01",
                             "/sounds/STEP01", "STEP01 ", "TURN010000000000000001"}) {
        EXPECT_FALSE(m_voice->Play(name)) << '"' << name << '"';
    }
    // No sink is made for any refused name.
    EXPECT_EQ(TapCount(), 0u);
}

TEST_F(Voice, WithoutAnOutputRefusesAndSaysSoOnce) {
    // The variable is set after the voice was made, so the missing element shows at Play.
    setenv("TAVROSS_AUDIO_SINK", "no-such-output-element", 1);
    ::testing::internal::CaptureStderr();
    const bool first = m_voice->Play("STEP01");
    const bool second = m_voice->Play("TURN01");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_NE(said.find("no-such-output-element"), std::string::npos) << said;
    // Two refused plays must produce exactly one line naming the element.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
