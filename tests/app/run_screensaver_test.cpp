#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/screensaver_app.h"
#include "core/TAppCore.h"
#include "core/TSaverSettings.h"
#include "show/TTavSS.h"
#include "show/show_media.h"
#include "tests/support/album_file.h"
#include "tests/support/fake_music_player.h"
#include "tests/support/test_core.h"

namespace {

// A mode that ends at once must not even create the settings file.
TEST(RunScreenSaver, EndingModesTouchNoSetting) {
    for (const char* args : {"/x", "/", "/p", "/p 0", "/p 4198", "/l 77"}) {
        TestCore t;
        int asked = 0;
        TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}},
                    [&](uint64_t) { ++asked; return false; }, {}, {}, {}, {}, nullptr};
        EXPECT_EQ(RunScreenSaver(args, env), TCommandLine::Action::End) << args;
        EXPECT_FALSE(QFile::exists(t.config.Paths().userFile)) << args;
        EXPECT_EQ(t.random.Calls(), 0) << args;
        EXPECT_TRUE(t.prompt.calls.empty()) << args;
    }
}

TEST(RunScreenSaver, PreviewAsksForTheHostWindow) {
    TestCore t;
    uint64_t askedFor = 0;
    TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}},
                [&](uint64_t id) { askedFor = id; return true; }, {}, {}, {}, {}, nullptr};
    EXPECT_EQ(RunScreenSaver("/p:4198", env), TCommandLine::Action::Preview);
    EXPECT_EQ(askedFor, 4198u);
}

}  // namespace

namespace {

// The configuration dialog plugs in through the hook; without it the mode ends at once.
TEST(RunScreenSaver, ConfigurationRunsItsHookWhenGiven) {
    for (const char* args : {"/c", "", "/c:1234"}) {
        SCOPED_TRACE(args);
        TestCore t;
        TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, {}, {}, {}, {}, {}, nullptr};
        EXPECT_EQ(RunScreenSaver(args, env), TCommandLine::Action::Config);

        int runs = 0;
        env.runConfig = [&](const TCoreEnv& given) {
            ++runs;
            EXPECT_EQ(&given.config, &t.config);
        };
        EXPECT_EQ(RunScreenSaver(args, env), TCommandLine::Action::Config);
        EXPECT_EQ(runs, 1);
    }
}

}  // namespace

namespace {

// Screensavers name the window of their hack in the environment, or on the command line.
struct HostLine {
    const char* args;
    const char* environment;  // XSCREENSAVER_WINDOW; null: unset
    uint64_t expected;        // the window asked for; 0: none, the mode ends
};

class ShowInHost : public ::testing::TestWithParam<HostLine> {
protected:
    void TearDown() override { qunsetenv("XSCREENSAVER_WINDOW"); }
};

TEST_P(ShowInHost, AsksForTheNamedWindowAndRunsTheShowInsideIt) {
    const HostLine& c = GetParam();
    if (c.environment) qputenv("XSCREENSAVER_WINDOW", c.environment);
    else qunsetenv("XSCREENSAVER_WINDOW");
    TestCore t;
    platform::RecordingPrompt hostPrompt;
    std::vector<uint64_t> asked;
    bool ran = false;
    TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}},
                [&](uint64_t id) { asked.push_back(id); return id != 0xdead; }, {}, {}, {},
                [] { return uint64_t(0x2a1); }, &hostPrompt};
    env.runWindow = [&](TTavSS& w) {
        ran = true;
        EXPECT_TRUE(w.InHost());
        EXPECT_EQ(w.View().Mode, 'S');
        // Nobody can answer inside another program's window, and the windows of their own stay out.
        EXPECT_EQ(&w.Core().Prompts(), &hostPrompt);
        ASSERT_TRUE(w.Core().Media.runVideo);
        ASSERT_TRUE(w.Core().Media.runPhoto);
        w.Core().Media.runVideo(w.Core(), {});
        w.Core().Media.runPhoto(w.Core(), {});
    };
    const TCommandLine::Action action = RunScreenSaver(c.args, env);
    if (c.expected == 0 || c.expected == 0xdead) {
        EXPECT_EQ(action, TCommandLine::Action::End);
        EXPECT_FALSE(ran);
        EXPECT_FALSE(QFile::exists(t.config.Paths().userFile));
    } else {
        EXPECT_EQ(action, TCommandLine::Action::InHost);
        EXPECT_TRUE(ran);
        EXPECT_EQ(hostPrompt.calls.size(), 2u);
        EXPECT_TRUE(t.prompt.calls.empty());
    }
    if (c.expected == 0) EXPECT_TRUE(asked.empty());
    else EXPECT_EQ(asked, std::vector<uint64_t>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(Lines, ShowInHost, ::testing::Values(
    HostLine{"--root", "4198", 4198},
    HostLine{"-root", "0x3a00007", 0x3a00007},
    HostLine{"--root", nullptr, 0x2a1},
    HostLine{"--root", "not a window", 0x2a1},
    HostLine{"--root", "0xdead", 0xdead},
    HostLine{"--window-id 0x3a00007", "99", 0x3a00007},
    HostLine{"-window-id=512", nullptr, 512},
    HostLine{"--window-id", "99", 0},
    HostLine{"--window-id /s", nullptr, 0}));

}  // namespace

namespace {

std::vector<QString> Texts(const platform::RecordingPrompt& prompt) {
    std::vector<QString> texts;
    for (const platform::RecordingPrompt::Call& call : prompt.calls) texts.push_back(call.text);
    return texts;
}

// Inside another program's window (the preview, a screensaver's window) nobody answers a prompt
// and no window of the show's own opens: the video player and the photo window are not run, and
// the music player gets its music while its panel stays unopened. The full-screen show keeps them.
struct OwnWindowsLine {
    const char* name;
    const char* args;
    bool inside;
    bool player;  // the show makes a music player (never in the preview)
};

class OwnWindows : public ::testing::TestWithParam<OwnWindowsLine> {};

TEST_P(OwnWindows, StayOutInsideAnotherWindow) {
    const OwnWindowsLine& c = GetParam();
    TestCore t;
    TTavAVCfgRec av = TTavAVCfgRec::Defaults();
    av.SetPlayAudio(true);
    av.SetShowAudioPlayer(true);
    av.SetPlayVideos(true);
    av.SetAudioSource('F');
    av.SetAudioTiming('P');
    ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavAVCfg", av.ToBytes()));
    platform::RecordingPrompt hostPrompt;
    std::vector<std::string> log;
    FakeMusicPlayer* made = nullptr;
    int videos = 0, photos = 0;
    ShowMediaFactories media;
    media.makePlayer = [&](TAppCore&, TAlbum*) -> std::unique_ptr<ShowMusicPlayer> {
        auto player = std::make_unique<FakeMusicPlayer>(log);
        made = player.get();
        return player;
    };
    media.runVideo = [&](TAppCore&, const ShowVideoRequest&) { ++videos; };
    media.runPhoto = [&](TAppCore&, const ShowPhotoRequest&) { ++photos; };
    TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, [](uint64_t) { return true; },
                media, {}, {}, {}, &hostPrompt};
    env.runWindow = [&](TTavSS& w) {
        EXPECT_EQ(&w.Core().Prompts(), c.inside ? &hostPrompt : &t.prompt);
        w.Media().StartMusic();
        w.Core().Media.runVideo(w.Core(), {});
        w.Core().Media.runPhoto(w.Core(), {});
        ASSERT_EQ(made != nullptr, c.player);
        if (!made) return;
        // The show believes its panel shown; only the full-screen show has one on screen.
        EXPECT_TRUE(w.Media().PanelShown());
        EXPECT_EQ(made->open, !c.inside);
        EXPECT_EQ(made->visible, !c.inside);
        EXPECT_NE(std::find(log.begin(), log.end(), "music: mode F"), log.end()) << "the music did not reach the player";
    };
    RunScreenSaver(c.args, env);
    EXPECT_EQ(videos, c.inside ? 0 : 1);
    EXPECT_EQ(photos, c.inside ? 0 : 1);
    std::vector<QString> said;
    if (c.inside && c.player) said.push_back("The music player's panel is not shown inside another program's window.");
    if (c.inside) {
        said.push_back("Album videos are not played inside another program's window.");
        said.push_back("The gallery's photo window is not shown inside another program's window.");
    }
    EXPECT_EQ(Texts(hostPrompt), said);
    EXPECT_TRUE(t.prompt.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, OwnWindows, ::testing::Values(
    OwnWindowsLine{"Preview", "/p 4198", true, false},
    OwnWindowsLine{"WindowId", "--window-id 0x3a00007", true, true},
    OwnWindowsLine{"FullScreen", "/s", false, true}),
    [](const ::testing::TestParamInfo<OwnWindowsLine>& info) { return std::string(info.param.name); });

// Inside another program's window a chosen album that is gone is reported like one that cannot
// be read, once; the full-screen show and an album that is there say nothing of the kind.
struct MissingAlbumLine {
    const char* name;
    const char* args;
    const char* album;  // inside the test's folder; null: no album chosen
    bool write;         // the album file is there (garbage: not a valid album)
    const char* said;   // after the album's path; null: nothing said
    bool machineAlbum = false;  // the machine's settings name an album that opens
};

class MissingAlbum : public ::testing::TestWithParam<MissingAlbumLine> {};

TEST_P(MissingAlbum, IsSaidOnceInsideAnotherWindow) {
    const MissingAlbumLine& c = GetParam();
    TestCore t;
    const QString path = c.album ? t.dir.path() + "/" + c.album : QString();
    if (c.write) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an album");
    }
    if (c.album) ASSERT_TRUE(t.config.SetString(kSaverKey, "TavrFile", path));
    if (c.machineAlbum) {
        const QString shown = WriteTestAlbum(t.dir.path() + "/Machine.tvb");
        const QJsonObject value{{"type", "string"}, {"value", shown}};
        const QJsonObject keys{{kSaverKey, QJsonObject{{"TavrFile", value}}}};
        QFile f(t.config.Paths().machineFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"keys", keys}}).toJson());
    }
    platform::RecordingPrompt hostPrompt;
    TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, [](uint64_t) { return true; },
                {}, [](TTavSS&) {}, {}, {}, &hostPrompt};
    RunScreenSaver(c.args, env);
    std::vector<QString> expected;
    if (c.said) expected.push_back(path + c.said);
    EXPECT_EQ(Texts(hostPrompt), expected);
    EXPECT_TRUE(t.prompt.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Albums, MissingAlbum, ::testing::Values(
    MissingAlbumLine{"GoneInHost", "--window-id 77", "gone/Away.tvb", false, " could not be opened!"},
    MissingAlbumLine{"GoneInPreview", "/p 77", "Away.tvb", false, " could not be opened!"},
    MissingAlbumLine{"NotAnAlbumInHost", "--window-id 77", "Bad.tvb", true, " is not a valid Album!"},
    MissingAlbumLine{"NoneChosen", "--window-id 77", nullptr, false, nullptr},
    MissingAlbumLine{"GoneInFullScreen", "/s", "Away.tvb", false, nullptr},
    MissingAlbumLine{"GoneButTheMachinesShown", "--window-id 77", "Away.tvb", false, nullptr, true}),
    [](const ::testing::TestParamInfo<MissingAlbumLine>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Only the show inside a screensaver's window asks whether it plays its display's sound; one that
// does not gets a player that plays nothing (the real one is never made) and a gallery without
// walk sounds, and says so once. The full-screen show and the preview keep their own rules.
struct SoundLine {
    const char* name;
    const char* args;
    bool othersPlay;  // what the hook answers: another show on the display plays
    bool asked;
    bool silent;
    int players;      // real music players made
    bool walkSounds;  // the gallery would make them (never in the preview)
};

class SoundOfTheDisplay : public ::testing::TestWithParam<SoundLine> {};

TEST_P(SoundOfTheDisplay, IsLeftToAnotherShowOnlyInsideAScreensaversWindow) {
    const SoundLine& c = GetParam();
    TestCore t;
    TTavAVCfgRec av = TTavAVCfgRec::Defaults();
    av.SetPlayAudio(true);
    av.SetAudioSource('F');
    av.SetAudioTiming('P');
    ASSERT_TRUE(t.config.SetBinary(kSaverKey, "TavAVCfg", av.ToBytes()));
    TGalOptsRec gallery = TGalOptsRec::Defaults();
    gallery.SetSoundEffects(true);
    ASSERT_TRUE(t.config.SetBinary(kSaverKey, "GalOpts", gallery.ToBytes()));
    platform::RecordingPrompt hostPrompt;
    std::vector<std::string> log;
    int players = 0, asked = 0;
    std::optional<bool> walkSounds;
    ShowMediaFactories media;
    media.makePlayer = [&](TAppCore&, TAlbum*) -> std::unique_ptr<ShowMusicPlayer> {
        ++players;
        return std::make_unique<FakeMusicPlayer>(log);
    };
    media.makeRenderer = [&](char, WId, TAppCore& core, TAlbum*) {
        walkSounds = core.GalOpts.SoundEffects();
        return std::unique_ptr<ShowGalleryRenderer>();
    };
    TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, [](uint64_t) { return true; },
                media, {}, {}, [] { return uint64_t{0x3a00007}; }, &hostPrompt};
    env.hostPlaysSound = [&] {
        ++asked;
        return !c.othersPlay;
    };
    env.runWindow = [&](TTavSS& w) {
        w.Media().StartMusic();
        w.Core().Media.makeRenderer('O', 0, w.Core(), nullptr);
        ShowMusicPlayer* player = w.Core().AudPlay.get();
        if (!player) return;
        player->PlayFile(nullptr, "tune.ogg", true);
        player->QueryState();
        EXPECT_EQ(player->PlayState() == 'r', !c.silent);
    };
    RunScreenSaver(c.args, env);
    EXPECT_EQ(asked, c.asked ? 1 : 0);
    EXPECT_EQ(players, c.players);
    ASSERT_TRUE(walkSounds.has_value());
    EXPECT_EQ(*walkSounds, c.walkSounds);
    const std::vector<QString> said = Texts(hostPrompt);
    EXPECT_EQ(std::count(said.begin(), said.end(), "Another show on this display plays the sound: this one shows its pictures silently."),
              c.silent ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, SoundOfTheDisplay, ::testing::Values(
    SoundLine{"WindowIdFirst", "--window-id 0x3a00007", false, true, false, 1, true},
    SoundLine{"WindowIdAnotherPlays", "--window-id 0x3a00007", true, true, true, 0, false},
    SoundLine{"RootAnotherPlays", "--root", true, true, true, 0, false},
    SoundLine{"FullScreen", "/s", true, false, false, 1, true},
    SoundLine{"Preview", "/p 4198", true, false, false, 0, false}),
    [](const ::testing::TestParamInfo<SoundLine>& info) { return std::string(info.param.name); });

}  // namespace
