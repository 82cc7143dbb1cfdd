// The music player in the show: the demo album with music of its own starts it hidden, M shows
// its panel, and the panel's time moves on.
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/TSaverSettings.h"
#include "players/TAudPlay.h"
#include "tests/players/player_test_util.h"
#include "tests/players/show_start.h"
#include "show/TTavSS.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_core.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/demo_album.h"

namespace {

using namespace playertest;

// Long enough that no pause of a busy machine lets the tune end before the panel has shown a second
// of it: past its end the time would start again from nothing.
constexpr double kToneSecs = 60;

TEST(ShowMusic, MShowsThePanelAndItsTimeAdvances) {
    setenv("TAVROSS_AUDIO_SINK", "fakesink sync=true", 1);
    TestCore t;
    QString album, why;
    const QString folder = t.dir.path() + "/demo";
    ASSERT_TRUE(demo::MakeDemoAlbum(folder, album, why, QSize(160, 120))) << why.toStdString();
    QDir().mkpath(folder + "/music");
    ASSERT_TRUE(albumfile::WriteFile(folder + "/music/tone.wav", ToneWav(kToneSecs), why));

    // The album's companion gives it a play directory and music that plays without the panel.
    albumfile::CompanionDesc c;
    c.picDir = (folder + "/photos/").toUtf8();
    c.playDir = (folder + "/music").toUtf8();
    c.av[0] = 1;    // play audio
    c.av[2] = 0;    // the player's panel hidden
    c.av[5] = 'P';  // the play directory
    albumfile::WrittenFile companion;
    ASSERT_TRUE(albumfile::BuildCompanion(c, companion, why)) << why.toStdString();
    const QString tvv = folder + "/Demo.tvv";
    ASSERT_TRUE(albumfile::WriteFile(tvv, companion.bytes, why));
    QFile f(tvv);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    f.close();
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", album));

    const std::unique_ptr<TTavSS> show = StartShowWithMusic(t);
    TTavSS& w = *show;

    auto* player = dynamic_cast<TAudPlay*>(w.Media().Panel());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(TurnEventsUntil([&] {
        player->QueryState();
        return player->PlayState() == 'r';
    }, "the album's music to start"));
    EXPECT_EQ(player->PlayMode(), 'P');
    EXPECT_EQ(player->CurFile(), folder + "/music/tone.wav");
    EXPECT_FALSE(w.Media().PanelShown());

    QKeyEvent m(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier, "m");
    QCoreApplication::sendEvent(&w, &m);
    EXPECT_TRUE(w.Media().PanelShown());
    EXPECT_EQ(player->geometry().bottomRight(), w.mapToGlobal(QPoint(w.width() - 1, w.height() - 1)));
    // The panel's time follows the player's progress polls, however late they come.
    EXPECT_TRUE(TurnEventsUntil([&] { return player->ElapsedMs() >= 1000; }, "a second of the tune on the panel"));
    EXPECT_NE(player->PositionText(), "0:00");
    EXPECT_TRUE(t.prompt.calls.empty());
}

}  // namespace
