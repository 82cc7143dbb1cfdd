// The show loads the gallery's GL driver ahead only where the gallery can come: the full-screen
// show takes the key that starts it, and a gallery show starts it itself. Inside another
// program's window no key reaches the show, so a show of pages there never needs the driver.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include "core/TSaverSettings.h"
#include "show/TTavSS.h"
#include "tests/support/test_core.h"
#include "tools/lib/demo_album.h"

namespace {

struct WarmUpCase {
    const char* name;
    char mode;     // 'S' the show, 'P' the preview
    bool inHost;   // the show inside a screensaver's window
    int showType;  // 0 album pages, 2 galleries
    bool warms;
};

void PrintTo(const WarmUpCase& c, std::ostream* os) { *os << c.name; }

class GalleryWarmUp : public ::testing::TestWithParam<WarmUpCase> {};

TEST_P(GalleryWarmUp, OnlyWhereTheGalleryCanCome) {
    const WarmUpCase& c = GetParam();
    TestCore t;
    QString album, why;
    ASSERT_TRUE(demo::MakeDemoAlbum(t.dir.path() + "/demo", album, why, QSize(160, 120))) << why.toStdString();
    ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", album));
    TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(t.Make().VerNo);
    cfg.SetShowType(c.showType);
    cfg.SetShowSecs(3600);
    ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavSSCfg", cfg.ToBytes()));

    int warmUps = 0;
    ShowMediaFactories media;
    // No renderer comes of it: a gallery show stays on its pages, which is all this test needs.
    media.makeRenderer = [](char, WId, TAppCore&, TAlbum*) { return std::unique_ptr<ShowGalleryRenderer>(); };
    media.warmUpRenderer = [&warmUps] { ++warmUps; };
    media.notice = [](const QString&) {};
    TTavSS w(c.mode, 0, TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, std::move(media));
    if (c.inHost) w.RunInHost();
    w.resize(320, 240);
    w.show();
    w.grab();
    // The first paint queued the start; the deadline only guards against a hang.
    const QDeadlineTimer guard(60000);
    while (!w.Core().ShowRunning && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(w.Core().ShowRunning);
    EXPECT_EQ(warmUps, c.warms ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, GalleryWarmUp, ::testing::Values(
    WarmUpCase{"FullScreenPages", 'S', false, 0, true},
    WarmUpCase{"FullScreenGallery", 'S', false, 2, true},
    WarmUpCase{"InHostPages", 'S', true, 0, false},
    WarmUpCase{"InHostGallery", 'S', true, 2, true},
    WarmUpCase{"PreviewPages", 'P', false, 0, false},
    WarmUpCase{"PreviewGallery", 'P', false, 2, true}),
    [](const ::testing::TestParamInfo<WarmUpCase>& info) { return std::string(info.param.name); });

}  // namespace
