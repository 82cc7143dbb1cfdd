// The stop at a picture (video, audio, photo window) and the walk sounds, with recording fakes.
#include "tests/gallery/tour_harness.h"

namespace {

constexpr int kMaxFrames = 5000;

bool IsWalkStep(const std::string& s) { return s.rfind("sound STEP", 0) == 0 || s.rfind("sound TURN", 0) == 0; }

class TourStops : public TourFixture {
protected:
    void SetUp() override {
        TourFixture::SetUp();
        album->AV.SetPlayVideos(true);
        album->AV.SetShowVideoControls(true);
        album->AV.SetPlayAudio(true);
        album->AV.SetAudioSource('F');
        album->AV.SetAudioTiming('P');
        album->Opts.SetShowFrames(true);
        core->Media.runVideo = [this](TAppCore& c, const ShowVideoRequest& r) {
            Say("video " + r.file.toStdString() + (r.showControls ? " controls" : "") +
                (c.TimerOn || c.InputOn ? " while the show ticks" : ""));
            if (during) during();
        };
        core->Media.runPhoto = [this](TAppCore& c, const ShowPhotoRequest& r) {
            Say("photo " + std::to_string(r.page) + "," + std::to_string(r.slot) + " surface " +
                std::to_string(r.surface) + " frame " + std::to_string(r.frame) + " limit " +
                std::to_string(r.timeLimitMs) + (c.AutoWalk || c.InputOn ? " while the tour walks" : ""));
            if (during) during();
        };
        core->Media.makePlayer = [this](TAppCore&, TAlbum*) {
            Say("player made");
            return std::make_unique<FakeMusicPlayer>(log);
        };
        core->TimerOn = true;
        core->InputOn = true;
    }

    void Say(const std::string& what) {
        log.push_back(what + (inFrame ? " inside a frame" : ""));
        times.push_back(clock->now);
    }

    // Tours until the first picture's stop has run and the tour has chosen the next picture;
    // returns the walk's log without footsteps and turns.
    std::vector<std::string> FirstStop(TGallery& g) {
        for (int frames = 0; frames < kMaxFrames && g.TourTarget < 1 && g.AllHung; ++frames) Frame(g);
        std::vector<std::string> events;
        for (const std::string& s : log)
            if (!IsWalkStep(s)) events.push_back(s);
        return events;
    }

    std::unique_ptr<TGallery> WithMedia(const char* video, const char* audio) {
        auto g = Touring(TGallery::kCorridor, 4);
        g->Pictures[0]->VideoPath = video;
        g->Pictures[0]->AudioPath = audio;
        g->Pictures[0]->FrameImage = 0;
        return g;
    }

    std::vector<uint32_t> times;
    std::function<void()> during;
};

// Video, audio, half a second and the photo window, all from the event loop after the frame that
// arrived. The click before the window is not heard over the photo's audio that now plays.
TEST_F(TourStops, VideoAudioThenPhotoWindowOutsideTheFrame) {
    core->GalOpts.SetViewPhotos(true);
    auto g = WithMedia("v0.mp4", "a0.mp3");
    const auto events = FirstStop(*g);
    const std::vector<std::string> expected = {
        "video v0.mp4 controls", "player made", "music: mode F", "music: file a0.mp3",
        "photo 1,0 surface 2 frame 202 limit 1000",
    };
    EXPECT_EQ(events, expected);
    ASSERT_EQ(times.size(), 3u);  // video, player made, photo window
    EXPECT_EQ(times[2] - times[0], 500u);
    EXPECT_TRUE(core->TimerOn);
    EXPECT_TRUE(core->InputOn);
    EXPECT_TRUE(core->AutoWalk);
}

// After the photo window, which had the view time, the tour stays another 500 ms.
TEST_F(TourStops, HalfASecondAfterThePhotoWindow) {
    core->GalOpts.SetViewPhotos(true);
    for (const int tick : {100, 50}) {
        for (const int secs : {1, 3}) {
            SCOPED_TRACE(testing::Message() << secs << " s, tick " << tick);
            core->TickMs = tick;
            core->GalOpts.SetViewSecs(secs);
            auto g = WithMedia("", "");
            bool shown = false;
            during = [&] { shown = true; };
            int frames = 0;
            while (frames < kMaxFrames && !shown) Frame(*g), ++frames;
            int after = 1;  // the frame in which the window closed counts the first tick
            while (after < kMaxFrames && g->TourTarget == 0) Frame(*g), ++after;
            EXPECT_EQ(after, 500 / tick);
        }
    }
}

// What a stop does by the show's state, the album's media options and the music player's state.
TEST_F(TourStops, ConditionsOfTheStop) {
    struct Case {
        const char* name;
        bool showRunning, viewPhotos;
        char timing = 'P';
        char playerState = 0;  // 0: no player yet
        char playerMode = 'F';
        bool loop = false;
        bool frames = true;
        std::vector<std::string> expected;
        int roleShift = 0;  // the walls wear the album's ceiling, walls or floor
        bool preview = false;
    };
    const Case cases[] = {
        {"nothing_without_show_or_photos", false, false, 'P', 0, 'F', false, true, {}},
        {"show_running_without_photos", true, false, 'P', 0, 'F', false, true,
         {"video v0.mp4 controls", "player made", "music: mode F", "music: file a0.mp3"}},
        {"continuous_music_keeps_playing", true, true, 'C', 0, 'F', false, true,
         {"video v0.mp4 controls", "sound CLIK01", "photo 1,0 surface 2 frame 202 limit 1000"}},
        {"looping_player_stops_looping", true, false, 'P', 'p', 'F', true, true,
         {"video v0.mp4 controls", "music: loop off", "music: file a0.mp3"}},
        {"music_pauses_for_the_video_and_mutes_the_click", false, true, 'P', 'r', 'F', false, true,
         {"music: pause", "video v0.mp4 controls", "music: play", "music: file a0.mp3",
          "photo 1,0 surface 2 frame 202 limit 1000"}},
        {"play_list_is_left_alone", true, false, 'P', 'p', 'L', false, true, {"video v0.mp4 controls"}},
        {"frame_image_without_frames", false, true, 'P', 'p', 'L', false, false,
         {"video v0.mp4 controls", "sound CLIK01", "photo 1,0 surface 2 frame 0 limit 1000"}},
        {"walls_wear_the_ceiling", false, true, 'C', 0, 'F', false, true,
         {"video v0.mp4 controls", "sound CLIK01", "photo 1,0 surface 1 frame 202 limit 1000"}, 2},
        {"walls_wear_the_floor", false, true, 'C', 0, 'F', false, true,
         {"video v0.mp4 controls", "sound CLIK01", "photo 1,0 surface 3 frame 202 limit 1000"}, 1},
        // The preview's show runs, but it never stops at a picture: no video, no player, no sound.
        {"preview_never_stops", true, true, 'P', 0, 'F', false, true, {}, 0, true},
        {"preview_with_a_player_never_stops", true, false, 'P', 'p', 'F', false, true, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        times.clear();
        core->ShowRunning = c.showRunning;
        core->Preview = c.preview;
        core->GalOpts.SetViewPhotos(c.viewPhotos);
        album->AV.SetAudioTiming(c.timing);
        album->Opts.SetShowFrames(c.frames);
        core->AudPlay.reset();
        if (c.playerState) {
            auto player = std::make_unique<FakeMusicPlayer>(log);
            player->state = c.playerState;
            player->mode = c.playerMode;
            player->loop = c.loop;
            core->AudPlay = std::move(player);
        }
        auto g = WithMedia("v0.mp4", "a0.mp3");
        g->RoleShift = c.roleShift;
        EXPECT_EQ(FirstStop(*g), c.expected);
        EXPECT_EQ(g->TourTarget, 1);
    }
}

// A key passed on by the photo window can start the next gallery, or the show can end the
// gallery, while the window runs: the stop then leaves the gallery alone.
TEST_F(TourStops, GalleryChangedOrGoneWhileThePhotoWindowRuns) {
    core->GalOpts.SetViewPhotos(true);
    {
        auto g = WithMedia("", "");
        bool ran = false;
        during = [&] { g->Generate(true, false, false), ran = true; };
        for (int frames = 0; frames < kMaxFrames && !ran; ++frames) Frame(*g);
        ASSERT_TRUE(ran);
        EXPECT_EQ(g->TourTarget, -1);
        EXPECT_EQ(g->DwellCount, g->ViewTime);
        EXPECT_TRUE(core->AutoWalk);
    }
    {
        log.clear();
        std::unique_ptr<TGallery> g = WithMedia("v0.mp4", "");
        during = [&] { g.reset(); };
        for (int frames = 0; frames < kMaxFrames && g; ++frames) {
            clock->Advance(uint32_t(core->TickMs));
            if (g) g->RenderFrame(true);
        }
        ASSERT_FALSE(g);
        std::erase_if(log, IsWalkStep);
        EXPECT_EQ(log, std::vector<std::string>{"video v0.mp4 controls"});
        EXPECT_TRUE(core->InputOn);
    }
}

// G during the stop's video leaves the gallery: the photo window does not follow it, and once
// the gallery is back the tour walks on to the next picture.
TEST_F(TourStops, LeavingTheGalleryDropsTheRestOfTheStop) {
    core->GalOpts.SetViewPhotos(true);
    auto g = WithMedia("v0.mp4", "");
    bool left = false;
    during = [&] { core->GalleryMode = false, left = true; };
    for (int frames = 0; frames < kMaxFrames && !left; ++frames) Frame(*g);
    during = nullptr;
    for (int frames = 0; frames < 50; ++frames) clock->Advance(100);
    std::erase_if(log, IsWalkStep);
    EXPECT_EQ(log, std::vector<std::string>{"video v0.mp4 controls"});

    core->GalleryMode = true;
    for (int frames = 0; frames < kMaxFrames && g->TourTarget < 1; ++frames) Frame(*g);
    EXPECT_EQ(g->TourTarget, 1);
    std::erase_if(log, IsWalkStep);
    EXPECT_EQ(log, std::vector<std::string>{"video v0.mp4 controls"});
}

struct SoundCase {
    const char* name;
    std::vector<std::pair<uint32_t, char>> pending;  // (ms after the start, code)
    std::vector<std::string> played;
};

class WalkSounds : public TourFixture, public ::testing::WithParamInterface<SoundCase> {};

// Footsteps and turns are at most 300 ms apart; the other sounds always play. The random
// source picks the variant (2 here).
TEST_P(WalkSounds, Throttled) {
    Script({2});
    auto g = Touring(TGallery::kCorridor, 4);
    core->AutoWalk = false;
    const uint32_t start = clock->now;
    for (const auto& [at, code] : GetParam().pending) {
        clock->now = start + at;
        g->PendingSound = code;
        g->PlayWalkSound();
        EXPECT_EQ(g->PendingSound, ' ');
    }
    EXPECT_EQ(log, GetParam().played);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, WalkSounds,
    ::testing::Values(
        SoundCase{"step_then_step_250_later", {{0, 's'}, {250, 's'}}, {"sound STEP03"}},
        SoundCase{"dropped_step_does_not_count", {{0, 's'}, {200, 's'}, {350, 't'}}, {"sound STEP03", "sound TURN03"}},
        SoundCase{"turns_300_apart", {{0, 't'}, {300, 't'}}, {"sound TURN03", "sound TURN03"}},
        SoundCase{"click_100_after_a_step", {{0, 's'}, {100, 'c'}}, {"sound STEP03", "sound CLIK01"}},
        SoundCase{"exits_and_bumps_never_dropped", {{0, 'd'}, {10, 'd'}, {20, 'b'}}, {"sound EXIT03", "sound EXIT03", "sound BUMP01"}},
        SoundCase{"flush", {{0, 'f'}}, {"sound FLUSH"}},
        SoundCase{"unknown_code_is_silent_but_counts", {{0, 'x'}, {100, 's'}}, {}}),
    [](const ::testing::TestParamInfo<SoundCase>& i) { return std::string(i.param.name); });

// Sound Effects off (as in the preview) and music that plays silence every walk sound.
TEST_F(TourFixture, WalkSoundsMuted) {
    auto g = Touring(TGallery::kCorridor, 4);
    auto play = [&](char code) {
        clock->now += 1000;
        g->PendingSound = code;
        g->PlayWalkSound();
        EXPECT_EQ(g->PendingSound, ' ');
    };
    core->GalOpts.SetSoundEffects(false);
    for (char code : {'s', 'd', 'c'}) play(code);
    EXPECT_TRUE(log.empty());

    core->GalOpts.SetSoundEffects(true);
    std::vector<std::string> music;
    auto player = std::make_unique<FakeMusicPlayer>(music);
    FakeMusicPlayer& p = *player;
    core->AudPlay = std::move(player);
    p.state = 'r';
    for (char code : {'s', 'd', 'c'}) play(code);
    EXPECT_TRUE(log.empty());
    p.state = 'p';
    play('d');
    EXPECT_EQ(log.size(), 1u);
    core->Preview = true;  // never a walk sound in the preview, whatever the options say
    play('d');
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
