// The music player with the real media library, into a fake audio output: a generated WAV file
// and a generated two-track CD image play to their ends.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

#include "platform/cd_audio.h"
#include "platform/media_playback.h"
#include "platform/test_media.h"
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
    // The real library with room for a slow machine: the first open loads the decoders.
    static MusicBackend Patient() {
        MusicBackend b = MusicBackend::System();
        b.newPlayback = [] {
            platform::PlaybackOptions options;
            options.openLimit = std::chrono::seconds(60);
            return platform::MakeMediaPlayback(options);
        };
        return b;
    }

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
    EXPECT_EQ(Messages(), std::vector<QString>{"Audio Render failed!\n" + wav});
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
    EXPECT_TRUE(Messages()[0] == "Audio Render failed!\n" + bad || Messages()[0] == "Audio Init failed!");
    p.QueryState();
    EXPECT_EQ(p.PlayState(), 'x');
    p.TogglePlay();
    EXPECT_FALSE(p.ProgressOn());
}

// Files that are not sound, or not only sound, under audio names: none crashes the player or
// holds it (a FIFO would hold the open for good); a clip plays its sound, the rest get the render
// message and a reason.
TEST_F(MusicReal, HostileFilesPlayTheirSoundOrAreRefusedInTime) {
    QString why;
    const QString clip = t.dir.path() + "/clip.ogg";
    ASSERT_TRUE(platform::WriteTestClip(clip, 2.0, QSize(160, 120), true, why)) << why.toStdString();
    QFile whole(clip);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray clipBytes = whole.readAll();
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(200, 120, 40));
    QByteArray png, jpeg;
    QBuffer pngOut(&png), jpegOut(&jpeg);
    ASSERT_TRUE(picture.save(&pngOut, "PNG"));
    ASSERT_TRUE(picture.save(&jpegOut, "JPEG"));
    QByteArray noise(20000, 0);
    uint32_t x = 12345;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    const QString fifo = t.dir.path() + "/fifo.ogg";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    enum Outcome { Plays, Refused, Either };
    struct Case {
        QString path;
        Outcome outcome;
    };
    const Case cases[] = {
        {clip, Plays},
        {Write("picture.mp3", png), Refused},
        {Write("photo.ogg", jpeg), Refused},
        // What is left of a cut clip may still hold some sound.
        {Write("short.ogg", clipBytes.left(clipBytes.size() / 40)), Either},
        {Write("noise.ogg", noise), Refused},
        {fifo, Refused},
    };
    for (const Case& c : cases) {
        t.prompt.calls.clear();
        TAudPlay p(core, nullptr, Patient());
        p.SetQuiet(true);
        p.PlayFile(nullptr, QFile::encodeName(c.path), true);
        p.QueryState();
        const bool played = Messages().empty();
        if (c.outcome == Either) {
            EXPECT_EQ(p.PlayState(), played ? 'r' : 'x') << c.path.toStdString();
        } else if (c.outcome == Plays) {
            EXPECT_TRUE(played) << c.path.toStdString() << ": " << p.LastError().toStdString();
            EXPECT_EQ(p.PlayState(), 'r') << c.path.toStdString();
            EXPECT_EQ(p.LengthText(), "0:02");
        } else {
            EXPECT_EQ(Messages(), std::vector<QString>{"Audio Render failed!\n" + c.path}) << c.path.toStdString();
            EXPECT_FALSE(p.LastError().isEmpty()) << c.path.toStdString();
            EXPECT_EQ(p.PlayState(), 'x') << c.path.toStdString();
        }
    }
}

// A constant-bitrate MP3 without a Xing header: its length is known only once it plays.
TEST_F(MusicReal, ConstantBitrateMp3TellsItsLengthWhilePlaying) {
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, 417-byte frames of silence: 20 s.
    const QByteArray frame = QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(413, '\0');
    const QString mp3 = Write("cbr.mp3", frame.repeated(20 * 44100 / 1152));
    TAudPlay p(core, nullptr, Patient());
    p.PlayFile(nullptr, QFile::encodeName(mp3), true);
    ASSERT_TRUE(Messages().empty()) << p.LastError().toStdString();
    EXPECT_TRUE(WaitFor([&] { return p.LengthText() == "0:19"; })) << p.LengthText().toStdString();
}

// The end of a file is its end at once, not from the next poll on.
TEST_F(MusicReal, AFinishedFileIsNotRunning) {
    const QString wav = Write("tone.wav", ToneWav(0.3));
    const std::unique_ptr<platform::MediaPlayback> media = Patient().newPlayback();
    ASSERT_EQ(media->OpenFile(wav), platform::MediaOpen::Ok) << media->Error().toStdString();
    media->Run();
    EXPECT_EQ(media->State(std::chrono::milliseconds(100)), platform::MediaState::Running);
    ASSERT_TRUE(WaitFor([&] { return media->AtEnd(); }));
    EXPECT_EQ(media->State(std::chrono::milliseconds(0)), platform::MediaState::Stopped);
}

// libcdio's open of a FIFO never returns: a sheet that is one, or that names one, is refused
// before it is opened, and the player says that no CD could be opened.
TEST_F(MusicReal, DiscImagesThatAreNotRegularFilesAreRefused) {
    const QString fifoSheet = t.dir.path() + "/fifo.cue", fifoImage = t.dir.path() + "/fifo.bin";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifoSheet).constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifoImage).constData(), 0600), 0);
    const QString namesFifo = Write("names-fifo.cue", "FILE \"fifo.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    for (const QString& sheet : {fifoSheet, namesFifo}) {
        platform::CdToc toc;
        std::string why;
        EXPECT_FALSE(platform::ReadCdToc(sheet, toc, why)) << sheet.toStdString();
        EXPECT_EQ(why, "not a drive or a disc image");
        t.prompt.calls.clear();
        MusicBackend backend = MusicBackend::System();
        backend.cdDrives = [sheet] { return QStringList{sheet}; };
        TAudPlay p(core, nullptr, backend);
        p.PlayCD();
        EXPECT_TRUE(WaitFor([&] { return !Messages().empty(); })) << sheet.toStdString();
        EXPECT_EQ(Messages(), std::vector<QString>{"Audio CD could not be opened!"});
    }
}

}  // namespace
