// The video player: placement, steps, rate, the end, keys against a media library in memory;
// then a generated clip through the real media library.
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <sys/stat.h>

#include "core/TAlbum.h"
#include "platform/test_media.h"
#include "players/TVidPlay.h"
#include "players/video_placement.h"
#include "tests/players/fake_playback.h"
#include "tests/players/player_test_util.h"
#include "tests/support/test_core.h"

namespace {

// One second in the fake's 100 ns units, matching the lengths that Put stores.
constexpr int64_t kSecond = 10'000'000;

// Expected window size, panel top-left corner and picture rectangle for one video size on one
// screen, with the panel either as a bar below or at the side.
struct PlaceCase {
    const char* name;
    QSize video, screen;
    bool bar;
    QSize window;
    QPoint panel;
    QRect picture;
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, WindowPanelAndPicture) {
    const PlaceCase& c = GetParam();
    // The third and fourth arguments are the bar's and the side panel's sizes; the expected widths
    // of 398 and 14 come from them.
    const VideoPlacement p = PlaceVideoRects(c.video, c.screen, c.bar, {398, 40}, {14, 56});
    EXPECT_EQ(p.window, c.window);
    EXPECT_EQ(p.panel, c.panel);
    EXPECT_EQ(p.video, c.picture);
}

// In small_bar the window takes the bar's width of 398. The picture is centred at (398 - 200) / 2
// = 99. The height is 6 + 100 + 40 = 146, so the panel starts at y 106. The last lambda names each
// case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Videos, Placement,
    ::testing::Values(
        // The bar is wider than the window the video needs: the bar sets the width.
        PlaceCase{"small_bar", {200, 100}, {1920, 1080}, true, {398, 146}, {0, 106}, {99, 6, 200, 100}},
        PlaceCase{"small_side", {200, 100}, {1920, 1080}, false, {228, 112}, {214, 0}, {14, 6, 200, 100}},
        PlaceCase{"tiny_side", {4, 4}, {1920, 1080}, false, {56, 56}, {42, 0}, {23, 23, 10, 10}},
        PlaceCase{"wide_bar", {640, 360}, {1920, 1080}, true, {652, 406}, {127, 366}, {6, 6, 640, 360}},
        // Wider than the screen: shrunk to the screen's width, keeping its shape.
        PlaceCase{"too_wide_bar", {3840, 1080}, {1920, 1080}, true, {1920, 1080}, {761, 1040}, {0, 500, 1920, 540}},
        PlaceCase{"too_wide_side", {3840, 1080}, {1920, 1080}, false, {1920, 1080}, {1906, 0}, {14, 274, 1892, 532}},
        // Taller than the screen: the window keeps to the screen and the picture to the room above the bar.
        PlaceCase{"too_tall_bar", {600, 2000}, {1920, 1080}, true, {612, 1080}, {107, 1040}, {150, 0, 312, 1040}},
        PlaceCase{"too_tall_side", {600, 2000}, {1920, 1080}, false, {628, 1080}, {614, 0}, {152, 0, 324, 1080}}),
    [](const ::testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });

// Every player here plays against the shared FakeMedia, on a 1920 x 1080 screen.
class VidPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = &t.Make();
        core->ScreenW = 1920;
        core->ScreenH = 1080;
    }
    // The file is created empty; only the lengths table makes it playable. For example, 5 s is
    // stored as 50,000,000.
    QString Put(const QString& name, double seconds) {
        const QString path = t.dir.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        media.lengths[path] = int64_t(seconds * kSecond);
        return path;
    }
    // discover always reports a 320 x 240 video, whatever the file. The player is built with its
    // controls shown.
    std::unique_ptr<TVidPlay> Make(const QString& file, bool autoPlay = false, bool closeAtEnd = false) {
        VideoBackend b;
        b.newPlayback = [this] { return std::make_unique<FakePlayback>(media); };
        b.discover = [](const QString&, platform::MediaFacts& facts) {
            facts.hasVideo = true;
            facts.videoSize = QSize(320, 240);
            return true;
        };
        b.dialogs = &dialogs;
        return std::make_unique<TVidPlay>(core, nullptr, QFile::encodeName(file), autoPlay, closeAtEnd, true, b);
    }
    // Meaningful while a single player is alive; with more, the set's pointer order picks one.
    FakePlayback* Live() { return media.live.empty() ? nullptr : *media.live.begin(); }
    // Fake time moves only here, and the progress poll is called by hand instead of by a timer.
    void Run(TVidPlay& v, int ms) {
        media.Advance(ms);
        v.UpdateProgress();
    }

    TestCore t;
    TAppCore* core = nullptr;
    FakeMedia media;
    OrbImgUt::ScriptedFileDialogs dialogs;
};

TEST_F(VidPlayTest, OpensPausedOnTheFirstFrame) {
    auto v = Make(Put("clip.avi", 5));
    ASSERT_TRUE(v->HasMedia());
    EXPECT_EQ(v->windowTitle(), "Video Player");
    EXPECT_EQ(v->FileNameText(), "clip.avi");
    EXPECT_EQ(v->LengthText(), "0:05");
    EXPECT_EQ(v->PositionText(), "0:00");
    EXPECT_EQ(v->Position(), 0);
    EXPECT_FALSE(v->Running());
    // With the bar, the 320 x 240 video gives a height of 6 + 240 + 40 = 286. The width is 398,
    // the bar's width, because the bar is wider than 320 plus margins.
    EXPECT_EQ(v->size(), QSize(398, 286));
    EXPECT_EQ(core->CurVideo, t.dir.path() + "/clip.avi");
}

TEST_F(VidPlayTest, StepSecondBounds) {
    auto v = Make(Put("clip.avi", 3));
    // Each step is one second. The first and third cases fall within a second of the start or the
    // end, so the position stays put instead of moving part of the way. The player stays paused
    // throughout.
    const std::tuple<int64_t, bool, int64_t> cases[] = {
        {kSecond * 4 / 10, false, kSecond * 4 / 10},  // less than a second in: stays
        {kSecond * 15 / 10, false, kSecond * 5 / 10},
        {kSecond * 25 / 10, true, kSecond * 25 / 10},  // less than a second before the end: stays
        {kSecond * 15 / 10, true, kSecond * 25 / 10},
    };
    for (const auto& [from, forward, to] : cases) {
        // Sets the fake's position directly, outside the player.
        Live()->Seek(from);
        v->StepSecond(forward);
        EXPECT_EQ(v->Position(), to) << from << (forward ? " forward" : " back");
        EXPECT_FALSE(v->Running());
    }
}

TEST_F(VidPlayTest, RateLadder) {
    auto v = Make(Put("clip.avi", 3));
    // From 1.0, nine steps down of 0.1 reach 0.1, and a tenth step down leaves it there.
    for (int i = 0; i < 9; ++i) v->ChangeRate(-1);
    EXPECT_DOUBLE_EQ(v->Rate(), 0.1);
    v->ChangeRate(-1);
    EXPECT_DOUBLE_EQ(v->Rate(), 0.1);
    EXPECT_EQ(v->RateText(), "0.1");
    // Step 0 resets the rate to 1.0, so the next step up gives 1.1.
    v->ChangeRate(0);
    v->ChangeRate(1);
    EXPECT_DOUBLE_EQ(v->Rate(), 1.1);
    EXPECT_EQ(v->RateText(), "1.1");
    // The rate is passed through to the playback as well.
    EXPECT_DOUBLE_EQ(Live()->Rate(), 1.1);
    for (int i = 0; i < 20; ++i) v->ChangeRate(1);
    EXPECT_DOUBLE_EQ(v->Rate(), 3.1);
}

// A 1 s clip at 500 ms is still open. Another 600 ms makes 1100 ms, past the 1000 ms length, so
// the fake clamps to the end and the player closes itself and drops its media.
TEST_F(VidPlayTest, ClosesAtTheEndOnlyWhenAsked) {
    QObject guard;
    auto v = Make(Put("clip.avi", 1), true, true);
    v->show();
    ASSERT_TRUE(v->Running());
    Run(*v, 500);
    EXPECT_TRUE(v->isVisible());
    Run(*v, 600);
    EXPECT_FALSE(v->isVisible());
    EXPECT_FALSE(v->HasMedia());

    auto w = Make(Put("clip2.avi", 1), true, true);
    w->show();
    // Rewind turns off closing at the end, so the second clip stops at its end with the window
    // still up and the slider at 200.
    w->Rewind();
    EXPECT_FALSE(w->CloseAtEnd());
    w->Play();
    Run(*w, 1100);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->Running());
    EXPECT_EQ(w->SliderValue(), 200);
}

// A length of 0 never reaches an end through Advance, so the window stays open until EndStream
// ends the stream by hand.
TEST_F(VidPlayTest, UnknownLengthDoesNotCloseAtOnce) {
    auto v = Make(Put("live.avi", 0), true, true);
    v->show();
    Run(*v, 500);
    EXPECT_TRUE(v->isVisible());
    Live()->EndStream();
    v->UpdateProgress();
    EXPECT_FALSE(v->isVisible());
}

// Space toggles play, Right and Left move one second, Up raises the rate, Home resets it, P plays,
// V hides the controls, W leaves full screen and R rewinds.
TEST_F(VidPlayTest, Keys) {
    auto v = Make(Put("clip.avi", 5));
    auto key = [&](int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(v.get(), &e);
        return e.isAccepted();
    };
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_TRUE(v->Running());
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_FALSE(v->Running());
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(v->Position(), kSecond);
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(v->Position(), 0);
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_DOUBLE_EQ(v->Rate(), 1.1);
    EXPECT_TRUE(key(Qt::Key_Home));
    EXPECT_DOUBLE_EQ(v->Rate(), 1.0);
    EXPECT_TRUE(key(Qt::Key_P));
    EXPECT_TRUE(v->Running());
    EXPECT_TRUE(key(Qt::Key_V));
    EXPECT_FALSE(v->ShowControls());
    EXPECT_TRUE(v->Running());  // keeps playing in the other layout
    EXPECT_TRUE(key(Qt::Key_W));
    EXPECT_FALSE(v->FullScreenOn());
    EXPECT_TRUE(v->Running());
    EXPECT_TRUE(key(Qt::Key_R));
    EXPECT_EQ(v->Position(), 0);
    // Key returns false for Escape and for keys it has no use for, such as A.
    EXPECT_FALSE(v->Key(Qt::Key_Escape));
    EXPECT_FALSE(v->Key(Qt::Key_A));

    core->CurVideo.clear();  // an empty name keeps the core's last video
    // Without media, Key still accepts Space and Cancel.
    auto empty = Make(QString());
    EXPECT_FALSE(empty->HasMedia());
    EXPECT_TRUE(empty->Key(Qt::Key_Space));
    EXPECT_TRUE(empty->Key(Qt::Key_Cancel));
}

// SelectFile asks the scripted dialog with title "Select Video File", kind 'v' and core->VidDir as
// the folder. The chosen file becomes CurVideo and plays at once.
TEST_F(VidPlayTest, SelectFileUsesTheVideoDialog) {
    auto v = Make(QString());
    const QString clip = Put("chosen.avi", 2);
    core->VidDir = t.dir.path();
    dialogs.AnswerFile(clip);
    v->SelectFile();
    ASSERT_EQ(dialogs.openImageAsks.size(), 1u);
    EXPECT_EQ(dialogs.openImageAsks[0].title, "Select Video File");
    EXPECT_EQ(dialogs.openImageAsks[0].kind, 'v');
    EXPECT_EQ(dialogs.openImageAsks[0].folder, t.dir.path());
    EXPECT_TRUE(v->Running());  // a chosen file plays at once
    EXPECT_EQ(core->CurVideo, clip);
}

TEST_F(VidPlayTest, OnlyAMissingLibraryOrVideoOutputGivesAMessage) {
    struct Case {
        const char* name;
        bool initFails, outputFails;
        const char* message;  // none for a file that cannot be played
    };
    const Case cases[] = {
        {"unplayable", false, false, nullptr},
        {"no_library", true, false, "Video Init failed! - "},
        {"no_output", false, true, "Video output could not be created! - no frame sink"},
    };
    // Erasing the length makes the fake's open fail as not media, with "not media" as the error
    // text.
    const QString bad = Put("bad.avi", 1);
    media.lengths.erase(bad);
    const QString good = Put("clip.avi", 1);
    for (const Case& c : cases) {
        t.prompt.calls.clear();
        media.initFails = c.initFails;
        media.outputFails = c.outputFails;
        // The failure switches are checked before the table, so those cases can use a good file
        // and still fail. The init case's message ends in "- " followed by nothing, because that
        // failure sets no error text.
        auto v = Make(c.initFails || c.outputFails ? good : bad);
        EXPECT_FALSE(v->HasMedia()) << c.name;
        if (!c.message) {
            EXPECT_TRUE(t.prompt.calls.empty()) << c.name << ": " << t.prompt.calls[0].text.toStdString();
            EXPECT_EQ(v->LastError(), "not media");
        } else {
            ASSERT_EQ(t.prompt.calls.size(), 1u) << c.name;
            EXPECT_EQ(t.prompt.calls[0].text, c.message) << c.name;
        }
    }
}

// exec() with a watchdog: how it ended, and whether the window was ever shown.
struct ModalRun {
    int result = -1;
    bool shown = false;
    bool watchdog = false;
};

// The zero-delay timer fires inside exec's own loop; it records whether the window is visible by
// then and runs the script. The 10 s watchdog closes the window so a hung exec still returns, and
// it marks that it did.
ModalRun RunModal(TVidPlay& v, const std::function<void()>& script = {}) {
    ModalRun run;
    QTimer::singleShot(0, &v, [&] {
        run.shown = v.isVisible();
        if (script) script();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &v, [&] {
        run.watchdog = true;
        v.close();
    });
    watchdog.start(10000);
    run.result = v.exec();
    return run;
}

TEST_F(VidPlayTest, PlayingByItselfWithNothingToPlayClosesAtOnce) {
    const QString missing = t.dir.path() + "/not-there.avi";
    const QString bad = Put("bad.avi", 1);
    media.lengths.erase(bad);
    // With autoPlay and closeAtEnd set, a missing file and an unplayable file both end exec as
    // Rejected without the window ever showing.
    for (const QString& file : {missing, bad}) {
        auto v = Make(file, true, true);
        const ModalRun run = RunModal(*v);
        EXPECT_EQ(run.result, QDialog::Rejected) << file.toStdString();
        EXPECT_FALSE(run.shown) << file.toStdString();
        EXPECT_FALSE(run.watchdog) << file.toStdString();
    }
    // Opened by hand, the empty window stays with its controls until it is closed.
    auto v = Make(missing, false, false);
    bool answered = false;
    const ModalRun run = RunModal(*v, [&] {
        // Space and V are accepted, and V hides the controls even with nothing loaded. CloseVideo
        // then ends exec.
        answered = v->isVisible() && v->Key(Qt::Key_Space) && v->Key(Qt::Key_V) && !v->ShowControls();
        v->CloseVideo();
    });
    EXPECT_TRUE(run.shown);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(run.watchdog);
}


TEST_F(VidPlayTest, ModalWindowAnswersVWAndSelectUntilEscape) {
    const QString first = Put("first.avi", 5), chosen = Put("chosen.avi", 5);
    dialogs.AnswerFile(chosen);
    auto v = Make(first, true, false);
    std::vector<std::string> answered;
    const auto press = [&](int key, const char* name) {
        return [&v, &answered, key, name] {
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(v.get(), &e);
            if (v->isVisible() && QApplication::activeModalWidget() == v.get()) answered.push_back(name);
        };
    };
    // The Stepper sends each key from exec's loop. A name is recorded only if the window is still
    // visible and modal after its key. Escape ends exec, so it is never recorded.
    new playertest::Stepper(v.get(), {press(Qt::Key_V, "V"), press(Qt::Key_W, "W"), press(Qt::Key_V, "V again"),
                       press(Qt::Key_S, "Select"), press(Qt::Key_Escape, "Escape")});
    const ModalRun run = RunModal(*v);
    EXPECT_EQ(answered, (std::vector<std::string>{"V", "W", "V again", "Select"}));
    EXPECT_EQ(run.result, QDialog::Rejected);
    EXPECT_FALSE(run.watchdog);
    EXPECT_FALSE(v->isVisible());
    // Each step did its work in place.
    EXPECT_TRUE(v->ShowControls());
    EXPECT_FALSE(v->FullScreenOn());
    EXPECT_FALSE(v->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(core->CurVideo, chosen);
    EXPECT_TRUE(v->Running());
}

// A 65 s file whose length reads 0 until it has played a while.
TEST_F(VidPlayTest, LengthThatIsKnownOnlyWhilePlayingIsTaken) {
    const QString mp3 = Put("cbr.mp3", 65);
    media.lengthLate.insert(mp3);
    auto v = Make(mp3);
    EXPECT_EQ(v->LengthText(), "0:00");
    v->Play();
    Run(*v, 500);
    // After 500 ms of play the fake reports the length, shown as 1:05.
    EXPECT_EQ(v->LengthText(), "1:05");
    // Slider 100 is half of the 200 the slider shows at the end, so it seeks to 32.5 s, shown as
    // 0:32.
    v->SetSliderValue(100);
    v->SeekToSlider();
    EXPECT_EQ(v->PositionText(), "0:32");
}

// ---- the real media library ----

class VidPlayReal : public ::testing::Test {
protected:
    // The audio output is named through the environment before the core is made: GStreamer's
    // fakesink, with sync on so it keeps real time.
    void SetUp() override {
        setenv("TAVROSS_AUDIO_SINK", "fakesink sync=true", 1);
        core = &t.Make();
        core->ScreenW = 1280;
        core->ScreenH = 720;
    }
    TestCore t;
    TAppCore* core = nullptr;
};

TEST_F(VidPlayReal, GeneratedClipPlaysToItsEndAndCloses) {
    const QString clip = t.dir.path() + "/pattern.avi";
    QString why;
    ASSERT_TRUE(platform::WriteTestClip(clip, 1.0, QSize(160, 120), true, why)) << why.toStdString();
    // Built without a backend argument, so it uses the real library. It plays at once and closes
    // at the end.
    TVidPlay v(core, nullptr, QFile::encodeName(clip), true, true, true);
    ASSERT_TRUE(v.HasMedia()) << (t.prompt.calls.empty() ? "" : t.prompt.calls[0].text.toStdString());
    EXPECT_TRUE(v.HasAudio());
    EXPECT_EQ(v.VideoSize(), QSize(160, 120));
    EXPECT_EQ(v.VideoRect().size(), QSize(160, 120));
    v.show();
    // WaitFor gives the 1 s clip up to 30 s to finish and close.
    EXPECT_TRUE(playertest::WaitFor([&] { return !v.isVisible(); })) << "the player did not close at the end";
    EXPECT_FALSE(v.HasMedia());
    EXPECT_TRUE(t.prompt.calls.empty());
}

TEST_F(VidPlayReal, FramesArePaintedIntoThePicture) {
    const QString clip = t.dir.path() + "/ball.avi";
    QString why;
    ASSERT_TRUE(platform::WriteTestClip(clip, 1.0, QSize(160, 120), false, why)) << why.toStdString();
    TVidPlay v(core, nullptr, QFile::encodeName(clip), false, false, true);
    ASSERT_TRUE(v.HasMedia());
    v.show();
    // The test pattern's white ball on black, inside the picture; black around it.
    const QRect r = v.VideoRect();
    QImage shot;
    // Counts pixels brighter than gray 200 inside the picture rectangle, grabbing the window anew
    // on each call.
    const auto whitePixels = [&] {
        shot = v.grab().toImage();
        int white = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) white += qGray(shot.pixel(x, y)) > 200;
        return white;
    };
    // More than 50 white pixels shows that a decoded frame has been painted, not just the black
    // background.
    EXPECT_TRUE(playertest::WaitFor([&] { return whitePixels() > 50; }));
    // Two pixels left of the picture, outside it, must be black.
    EXPECT_EQ(shot.pixel(r.left() - 2, r.top() + 2), qRgb(0, 0, 0));
}

TEST_F(VidPlayReal, SilentClipHasNoAudio) {
    const QString clip = t.dir.path() + "/silent.avi";
    QString why;
    ASSERT_TRUE(platform::WriteTestClip(clip, 0.5, QSize(96, 64), false, why)) << why.toStdString();
    // Built with the controls hidden. A clip written without sound must report no audio and keep
    // its 96 x 64 size.
    TVidPlay v(core, nullptr, QFile::encodeName(clip), false, false, false);
    ASSERT_TRUE(v.HasMedia());
    EXPECT_FALSE(v.HasAudio());
    EXPECT_EQ(v.VideoSize(), QSize(96, 64));
}

TEST_F(VidPlayReal, FileThatIsNotVideoOrNotAFileGivesNoMessageAndNoWindow) {
    const QString text = t.dir.path() + "/notes.avi";
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("plain text, no video\n").repeated(100));
    f.close();
    // A FIFO never ends: opening it would hold the window (and the show) for good.
    const QString fifo = t.dir.path() + "/fifo.avi";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Both the text file and the FIFO end with no media and no prompt. Space is still accepted,
    // and exec returns without showing the window and without needing the watchdog.
    for (const QString& file : {text, fifo}) {
        TVidPlay v(core, nullptr, QFile::encodeName(file), true, true, true);
        EXPECT_FALSE(v.HasMedia());
        EXPECT_TRUE(t.prompt.calls.empty()) << t.prompt.calls[0].text.toStdString();
        EXPECT_TRUE(v.Key(Qt::Key_Space));
        const ModalRun run = RunModal(v);
        EXPECT_FALSE(run.shown) << file.toStdString();
        EXPECT_FALSE(run.watchdog) << file.toStdString();
    }
}

}  // namespace
