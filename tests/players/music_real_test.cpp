// The music player with the real media library, into a fake audio output: a generated WAV file
// and a generated two-track CD image play to their ends.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTextBrowser>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "players/TAudPlay.h"
#include "tests/support/test_core.h"

namespace {

constexpr int kRate = 44100;

// Stereo 16-bit samples of a tone; a CD sector holds 588 such frames.
QByteArray Tone(int frames, double step) {
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const auto v = qint16(6000 * std::sin(i * step));
        qToLittleEndian<qint16>(v, pcm.data() + i * 4);
        qToLittleEndian<qint16>(v, pcm.data() + i * 4 + 2);
    }
    return pcm;
}

QByteArray Wav(const QByteArray& pcm) {
    QByteArray h(44, 0);
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, h.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, h.data() + at); };
    memcpy(h.data(), "RIFF", 4);
    put32(4, quint32(36 + pcm.size()));
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, kRate);
    put32(28, kRate * 4);
    put16(32, 4);
    put16(34, 16);
    memcpy(h.data() + 36, "data", 4);
    put32(40, quint32(pcm.size()));
    return h + pcm;
}

class MusicReal : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TAVROSS_AUDIO_SINK", "fakesink sync=true", 1);
        core = &t.Make();
    }
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = t.dir.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Runs the event loop until the player's end rule has stopped its progress poll.
    void PlayToEnd(TAudPlay& p, const std::function<void()>& eachPoll = {}) {
        bool ended = false;
        QObject::connect(&p, &TAudPlay::Polled, &p, [&] {
            if (eachPoll) eachPoll();
            if (!p.ProgressOn() && !p.Busy()) ended = true;
        });
        QDeadlineTimer deadline(30000);
        while (!ended && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(ended);
    }
    std::vector<QString> Messages() const {
        std::vector<QString> texts;
        for (const auto& c : t.prompt.calls) texts.push_back(c.text);
        return texts;
    }

    TestCore t;
    TAppCore* core = nullptr;
};

TEST_F(MusicReal, WavPlaysToItsEndInRealTime) {
    const QString wav = Write("tone.wav", Wav(Tone(kRate, 0.05)));
    TAudPlay p(core, nullptr);
    QElapsedTimer clock;
    clock.start();
    p.PlayFile(nullptr, QFile::encodeName(wav), true);
    ASSERT_TRUE(Messages().empty()) << Messages()[0].toStdString() << " " << p.LastError().toStdString();
    EXPECT_EQ(p.LengthText(), "0:01");
    p.QueryState();
    EXPECT_EQ(p.PlayState(), 'r');
    PlayToEnd(p);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(p.PositionText(), "0:01");
    EXPECT_EQ(p.SliderValue(), 200);
    EXPECT_TRUE(p.Halted());
}

TEST_F(MusicReal, CdImagePlaysAcrossTheTrackBoundary) {
    const int sectors = 75;  // one second each
    Write("disc.bin", Tone(sectors * 588, 0.03) + Tone(sectors * 588, 0.07));
    const QString cue = Write("disc.cue", "FILE \"disc.bin\" BINARY\n"
                                          "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                          "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n");
    MusicBackend backend = MusicBackend::System();
    backend.cdDrives = [cue] { return QStringList{cue}; };
    TAudPlay p(core, nullptr, backend);
    p.PlayCD();
    std::set<QString> titles;
    PlayToEnd(p, [&] { titles.insert(p.TitleText()); });
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(p.TrackCount(), 2u);
    EXPECT_TRUE(titles.count("CD - Track:  1 of 2"));
    EXPECT_TRUE(titles.count("CD - Track:  2 of 2"));
    EXPECT_EQ(p.TrackNo(), 2u);
}

TEST_F(MusicReal, FileThatIsNotAudioIsReported) {
    const QString bad = Write("notes.mp3", QByteArray("this is text, not sound\n").repeated(200));
    TAudPlay p(core, nullptr);
    p.SetQuiet(true);
    p.PlayFile(nullptr, QFile::encodeName(bad), true);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0] == "Audio Render failed!" || Messages()[0] == "Audio Init failed!");
    p.QueryState();
    EXPECT_EQ(p.PlayState(), 'x');
    p.TogglePlay();
    EXPECT_FALSE(p.ProgressOn());
}

}  // namespace
