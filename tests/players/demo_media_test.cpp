// The demo album's own media, as makedemo makes it: every sound and clip the album names is a
// file the players open, and the show on the demo settings plays the album's tune and its
// photos' clip.
#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TSaverSettings.h"
#include "platform/media_playback.h"
#include "platform/video_poster.h"
#include "players/TAudPlay.h"
#include "players/album_media_path.h"
#include "show/TTavSS.h"
#include "show/show_sequence.h"
#include "tests/players/player_test_util.h"
#include "tests/players/show_start.h"
#include "tests/support/test_core.h"
#include "tools/lib/demo_album.h"
#include "tools/lib/demo_media.h"

namespace {

using namespace playertest;

struct NamedMedia {
    std::vector<QByteArray> audio;  // the album's, then the slots' in page order
    std::vector<QByteArray> video;
};

// Collects the album's own audio name, then each slot's audio and video names on every page that
// loads. Pages that fail to load are skipped, and empty names are not kept.
NamedMedia MediaOf(TAlbum& album, TAppCore& core) {
    NamedMedia named;
    if (!album.AlbumAudio.isEmpty()) named.audio.push_back(album.AlbumAudio);
    TAlbumPage page(&core, album.Opts.DefLayout());
    for (int n = 1; n <= album.PageCount; ++n) {
        if (!album.LoadPage(&page, n)) continue;
        for (int s = 0; s < kPageSlots; ++s) {
            if (!page.Attr[size_t(s)][kAttrAudio].isEmpty()) named.audio.push_back(page.Attr[size_t(s)][kAttrAudio]);
            if (!page.Attr[size_t(s)][kAttrVideo].isEmpty()) named.video.push_back(page.Attr[size_t(s)][kAttrVideo]);
        }
    }
    return named;
}

class DemoMediaTest : public ::testing::Test {
protected:
    // Synthesising the media takes a few seconds under the sanitizers: once for all tests.
    static void SetUpTestSuite() {
        // Set once for the whole suite, before either test makes a player.
        setenv("TAVROSS_AUDIO_SINK", "fakesink sync=true", 1);
        s_dir = new QTemporaryDir;
        QString why;
        // The album's path goes into s_album; on failure `why` holds the reason, kept in s_why so
        // each test's SetUp can report it.
        s_made = demo::MakeDemoAlbum(s_dir->path() + "/demo", s_album, why, QSize(160, 120), demo::DemoMedia::With);
        s_why = why.toStdString();
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir removes the demo files.
        delete s_dir;
        s_dir = nullptr;
    }
    // A failed build fails each test with its reason instead of running on a missing album.
    void SetUp() override { ASSERT_TRUE(s_made) << s_why; }

    static QString MediaDir() { return s_dir->path() + "/demo/media/"; }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_album;
    static inline bool s_made = false;
    static inline std::string s_why;
};

TEST_F(DemoMediaTest, EveryFileTheAlbumNamesIsPlayable) {
    TestCore t;
    TAppCore& core = t.Make();
    TAlbum album(&core);
    ASSERT_TRUE(album.Open(s_album));
    EXPECT_TRUE(album.AV.PlayAudio());
    EXPECT_EQ(album.AV.AudioSource(), 'F');
    EXPECT_EQ(album.AV.AudioTiming(), 'C') << "the tune plays on across the slides";
    EXPECT_TRUE(album.AV.Loop());
    EXPECT_TRUE(album.AV.PlayVideos());

    const NamedMedia named = MediaOf(album, core);
    const demo::DemoMediaFiles files;
    ASSERT_FALSE(named.audio.empty());
    EXPECT_EQ(named.audio.front(), files.tune.toUtf8()) << "the album's own music";
    // Both the waves and the birdsong names must be among the audio names.
    EXPECT_TRUE(QSet<QByteArray>(named.audio.begin(), named.audio.end())
                    .contains({files.waves.toUtf8(), files.birdsong.toUtf8()}))
        << "photos with sounds of their own";
    ASSERT_FALSE(named.video.empty());

    for (const QByteArray& name : named.audio) {
        SCOPED_TRACE(name.toStdString());
        const QString path = AlbumMediaPath(&album, album.AudioDir, name);
        EXPECT_TRUE(path.startsWith(MediaDir())) << path.toStdString();
        const std::unique_ptr<platform::MediaPlayback> one = platform::MakeMediaPlayback();
        ASSERT_EQ(one->OpenFile(path), platform::MediaOpen::Ok) << one->Error().toStdString();
        // Durations are in 100 ns units, so the bound is 3 s.
        EXPECT_GT(one->Duration(), 3 * 10'000'000LL) << "seconds, not a blip";
    }
    const std::unique_ptr<platform::MediaPlayback> tune = platform::MakeMediaPlayback();
    ASSERT_EQ(tune->OpenFile(MediaDir() + files.tune), platform::MediaOpen::Ok);
    // Dividing by 1e7 gives seconds: 32 s, within 0.1 s.
    EXPECT_NEAR(double(tune->Duration()) / 1e7, 32.0, 0.1) << "whole bars, so that the loop keeps the beat";

    for (const QByteArray& name : named.video) {
        SCOPED_TRACE(name.toStdString());
        const QString path = AlbumMediaPath(&album, album.VideoDir, name);
        platform::MediaFacts facts;
        QString why;
        ASSERT_TRUE(platform::DiscoverMedia(path, facts, why)) << why.toStdString();
        EXPECT_TRUE(facts.hasVideo);
        EXPECT_TRUE(facts.hasAudio) << "a sound track of its own";
        EXPECT_EQ(facts.videoSize, demo::kClipSize);

        platform::VideoFrame frame;
        std::string reason;
        ASSERT_TRUE(platform::GrabPosterFrame(path, frame, reason)) << reason;
        ASSERT_EQ(QSize(frame.width, frame.height), demo::kClipSize);
        QSet<uint32_t> colours;
        // Takes every 97th pixel of the 3-byte BGR frame and packs its bytes into one number; more
        // than 30 distinct values show the frame is not one colour.
        for (size_t i = 0; i + 2 < frame.bgr.size(); i += 3 * 97)
            colours.insert(uint32_t(frame.bgr[i]) | uint32_t(frame.bgr[i + 1]) << 8 | uint32_t(frame.bgr[i + 2]) << 16);
        EXPECT_GT(colours.size(), 30) << "a painted picture, not a flat fill";
    }
}

TEST_F(DemoMediaTest, TheShowOnTheDemoSettingsPlaysTheTuneAndThePhotosClip) {
    TestCore t;
    // Settings saved earlier with the music off: choosing the demo album switches it on again.
    TTavAVCfgRec silent = TTavAVCfgRec::Defaults();
    silent.SetPlayAudio(false);
    silent.SetPlayVideos(false);
    ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavAVCfg", silent.ToBytes()));
    QString why;
    ASSERT_TRUE(demo::UseDemoAlbum(t.config, s_album, why)) << why.toStdString();

    std::vector<QByteArray> videos;
    ShowMediaFactories media;
    // The show hands each clip to runVideo instead of playing it, so the test records the file
    // names.
    media.runVideo = [&](TAppCore&, const ShowVideoRequest& r) { videos.push_back(r.file); };
    const std::unique_ptr<TTavSS> show = StartShowWithMusic(t, media);
    TTavSS& w = *show;

    auto* player = dynamic_cast<TAudPlay*>(w.Media().Panel());
    ASSERT_NE(player, nullptr) << "the show made its music player";
    // The music starts in the background, so the test polls QueryState until the state is 'r'.
    ASSERT_TRUE(WaitFor([&] {
        player->QueryState();
        return player->PlayState() == 'r';
    })) << "the album's music did not start";
    EXPECT_EQ(player->CurFile(), MediaDir() + demo::DemoMediaFiles().tune);
    EXPECT_FALSE(w.Media().PanelShown()) << "until M shows it";

    // The page whose photo has the clip runs it as the show comes to it.
    for (int i = 0; i < 8 && videos.empty(); ++i) w.Sequence().AdvanceShow();
    // Within eight advances exactly one clip runs, the demo's clip.
    EXPECT_EQ(videos, std::vector<QByteArray>{demo::DemoMediaFiles().clip.toUtf8()});
    // The show raised no prompt.
    EXPECT_TRUE(t.prompt.calls.empty());
}

TEST(DemoMediaErrors, AFileThatCannotBeWrittenFailsTheAlbumWithItsName) {
    QTemporaryDir dir;
    // A folder where the tune should go: the encoder cannot open its output.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/demo/media/" + demo::DemoMediaFiles().tune));
    QString album, why;
    // Because the tune's path is a folder, building the media fails; the reason names the tune,
    // and no album file is left behind.
    EXPECT_FALSE(demo::MakeDemoAlbum(dir.path() + "/demo", album, why, QSize(160, 120), demo::DemoMedia::With));
    EXPECT_TRUE(why.contains(demo::DemoMediaFiles().tune)) << why.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + "/demo/Demo.tvb")) << "no album that names a missing tune";
}

}  // namespace
