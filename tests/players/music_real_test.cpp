// The music player with the real media library, into a fake audio output: a generated WAV file
// and a generated two-track CD image play to their ends.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstdlib>

#include "players/TAudPlay.h"
#include "tests/players/player_test_util.h"
#include "tests/support/test_core.h"

namespace {

using namespace playertest;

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
        EXPECT_TRUE(WaitFor([&] { return ended; }));
    }
    std::vector<QString> Messages() const { return Texts(t.prompt); }

    TestCore t;
    TAppCore* core = nullptr;
};

TEST_F(MusicReal, WavPlaysToItsEndInRealTime) {
    const QString wav = Write("tone.wav", ToneWav(1));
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

TEST_F(MusicReal, NoUsableOutputIsARenderFailure) {
    const QString wav = Write("tone.wav", ToneWav(1));
    setenv("TAVROSS_AUDIO_SINK", "no-such-output-element", 1);
    TAudPlay p(core, nullptr);
    p.SetQuiet(true);
    p.PlayFile(nullptr, QFile::encodeName(wav), true);
    EXPECT_EQ(Messages(), std::vector<QString>{"Audio Render failed!"});
    EXPECT_TRUE(p.LastError().contains("no-such-output-element")) << p.LastError().toStdString();
    p.QueryState();
    EXPECT_EQ(p.PlayState(), 'x');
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
