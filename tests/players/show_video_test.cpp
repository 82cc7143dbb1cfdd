// The video window as the show runs it: modal, from the show's V key, through its own keys; a key
// it does not use ends neither the window nor the show; the show takes its keys and mouse back
// when it closes.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "core/TSaverSettings.h"
#include "players/TVidPlay.h"
#include "show/TTavSS.h"
#include "tests/players/fake_playback.h"
#include "tests/players/player_test_util.h"
#include "tests/players/show_start.h"
#include "tests/support/test_core.h"
#include "tools/lib/demo_album.h"

namespace {


void Key(QWidget* w, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST(ShowVideo, ItsKeysAndUnusedKeysKeepTheWindowAndTheShowAnswersAfterEscape) {
    TestCore t;
    QString album, why;
    ASSERT_TRUE(demo::MakeDemoAlbum(t.dir.path() + "/demo", album, why, QSize(160, 120))) << why.toStdString();
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", album));
    const QString chosen = t.dir.path() + "/chosen.avi";
    QFile(chosen).open(QIODevice::WriteOnly);
    FakeMedia media;
    media.lengths[chosen] = 50'000'000;
    OrbImgUt::ScriptedFileDialogs dialogs;
    dialogs.AnswerFile(chosen);

    ShowMediaFactories factories;
    int runs = 0;
    factories.runVideo = [&](TAppCore& core, const ShowVideoRequest& r) {
        ++runs;
        VideoBackend backend;
        backend.newPlayback = [&media] { return std::make_unique<FakePlayback>(media); };
        backend.dialogs = &dialogs;
        TVidPlay player(&core, r.album, r.file, r.autoPlay, r.closeAtEnd, r.showControls, backend);
        player.exec();
    };
    const std::unique_ptr<TTavSS> show = playertest::StartShowWithMusic(t, factories);
    TTavSS& w = *show;
    ASSERT_TRUE(w.Core().InputOn);
    bool closed = false;
    QObject::connect(&w, &TTavSS::Closed, [&] { closed = true; });

    std::vector<std::string> answered;
    bool inputOffDuringVideo = false;
    const auto press = [&](int key, const char* name) {
        return [&, key, name] {
            auto* player = qobject_cast<TVidPlay*>(QApplication::activeModalWidget());
            if (!player) return;
            inputOffDuringVideo = !w.Core().InputOn && !w.Core().TimerOn;
            Key(player, key);
            if (player->isVisible() && QApplication::activeModalWidget() == player) answered.push_back(name);
        };
    };
    // Q, A and Return are no keys of the player's: they are left to the window, which does
    // nothing with them, and do not reach the show, whose input is off while the video runs.
    new playertest::Stepper(&w, {press(Qt::Key_V, "V"), press(Qt::Key_W, "W"), press(Qt::Key_S, "Select"),
                                 press(Qt::Key_Q, "Q"), press(Qt::Key_A, "A"), press(Qt::Key_Return, "Return"),
                                 press(Qt::Key_Escape, "Escape")});
    Key(&w, Qt::Key_V);  // returns when the video window has closed

    EXPECT_EQ(runs, 1);
    EXPECT_EQ(answered, (std::vector<std::string>{"V", "W", "Select", "Q", "A", "Return"}));
    EXPECT_TRUE(inputOffDuringVideo);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(w.Core().InputOn);
    EXPECT_FALSE(closed);
    // The show answers again: a mouse movement past the threshold ends it.
    const QPoint to = w.View().MouseRef + QPoint(100, 100);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move);
    EXPECT_TRUE(closed);
}

}  // namespace
