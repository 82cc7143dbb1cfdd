// Music, videos and gallery mode as the show hands them to the players and the renderer.
#include <gtest/gtest.h>

#include <optional>

#include "tests/show/show_harness.h"

namespace {

using showtest::Harness;
using showtest::Log;
using showtest::Parts;
using showtest::PhotoPage;

// Two pages with slot audio; page 1 also carries the album's own audio.
void AudioAlbum(Harness& h) {
    // Slot audio is set on cells after PhotoPage builds them, so each index here is a slot that
    // PhotoPage was given for that page: slots 0 and 4 on page 1, slot 1 on page 2. LoadPage(1)
    // runs after the audio is set.
    h.album.pages = {PhotoPage(1, {0, 4}), PhotoPage(2, {1})};
    h.album.pages[0].cells[0].audio = "s0.mp3";
    h.album.pages[0].cells[4].audio = "s4.mp3";
    h.album.pages[1].cells[1].audio = "p2.mp3";
    h.album.albumAudio = "theme.mp3";
    h.album.LoadPage(1);
}

// Each row sets the view mode and the audio options, then gives the player's expected existence,
// visibility, the AudioSource it leaves and its commands. Continuous timing 'C' lists the album's
// audio and then every page's slots (theme, s0, s4, p2). Timing 'P' lists page 1 only, after "mode
// F". Both the "audio_off" row and the preview mode 'P' row make no player at all.
TEST(ShowMedia, MusicAtTheStartOfTheShow) {
    struct Case {
        const char* name;
        char mode;
        bool playAudio, showPlayer;
        char source, timing;
        bool playDir;
        bool player, shown;
        char audioSource;
        Log music;  // what the player was told, after it was made
    };
    const Case cases[] = {
        {"continuous_hidden", 'S', true, false, 'F', 'C', false, true, false, 'F',
         {"music: open 500,520", "music: list theme.mp3 s0.mp3 s4.mp3 p2.mp3"}},
        {"with_photos_shown", 'S', true, true, 'F', 'P', false, true, true, 'F',
         {"music: open 500,520", "music: mode F", "music: list theme.mp3 s0.mp3 s4.mp3"}},
        {"play_dir", 'S', true, false, 'P', 'P', true, true, false, 'P',
         {"music: dir /music", "music: open 500,520", "music: dir /music", "music: play dir"}},
        {"play_dir_missing", 'S', true, false, 'P', 'P', false, true, false, 'P', {"music: open 500,520"}},
        {"cd", 'S', true, false, 'C', 'P', false, true, false, 'C', {"music: open 500,520", "music: play cd"}},
        {"audio_off", 'S', false, true, 'F', 'C', false, false, false, ' ', {}},
        {"preview", 'P', true, true, 'F', 'C', false, false, false, ' ', {}},
    };
    // A fresh Harness per row, so no player or log carries over from the row before.
    for (const Case& c : cases) {
        Harness h;
        AudioAlbum(h);
        h.view.Mode = c.mode;
        h.album.av.SetPlayAudio(c.playAudio);
        h.album.av.SetShowAudioPlayer(c.showPlayer);
        h.album.av.SetAudioSource(c.source);
        h.album.av.SetAudioTiming(c.timing);
        // With random order off, the expected lists keep their built order: album audio first,
        // then pages and slots ascending.
        h.album.av.SetRandomSeq(false);
        // Only the "play_dir" row has a folder. "play_dir_missing" keeps AudioSource 'P', but its
        // player gets only the open command.
        if (c.playDir) h.album.playDir = "/music";
        h.seq->StartStopShow();
        // ASSERT stops the whole test on a mismatch; the later rows then go unchecked.
        ASSERT_EQ(h.Player() != nullptr, c.player) << c.name;
        EXPECT_EQ(h.media->PanelShown(), c.shown) << c.name;
        EXPECT_EQ(h.view.AudioSource, c.audioSource) << c.name;
        if (h.Player()) EXPECT_TRUE(h.Player()->quiet) << c.name;
        // The log is compared as a whole sequence, so the order and number of player commands both
        // matter, not just their presence.
        EXPECT_EQ(h.Only("music: "), c.music) << c.name;
    }
}

// Page 3 (slot 2, p3.mp3) is added to AudioAlbum's two pages. Then some pages are marked
// unreadable, or a larger page count is claimed, before a continuous show starts.
TEST(ShowMedia, ContinuousMusicListSkipsUnreadablePages) {
    struct Case {
        const char* name;
        std::vector<int> bad;
        std::optional<int> claimed;
        Log music;
    };
    const Case cases[] = {
        {"all_read", {}, {}, {"music: list theme.mp3 s0.mp3 s4.mp3 p2.mp3 p3.mp3"}},
        {"middle_cut", {2}, {}, {"music: list theme.mp3 s0.mp3 s4.mp3 p3.mp3"}},
        {"first_cut", {1}, {}, {"music: list theme.mp3 p2.mp3 p3.mp3"}},
        {"head_claims_more", {}, 7, {"music: list theme.mp3 s0.mp3 s4.mp3 p2.mp3 p3.mp3"}},
    };
    for (const Case& c : cases) {
        Harness h;
        AudioAlbum(h);
        h.album.pages.push_back(PhotoPage(3, {2}));
        h.album.pages[2].cells[2].audio = "p3.mp3";
        // Pages are numbered from 1, so page p is stored at index p-1.
        for (int p : c.bad) h.album.pages[size_t(p - 1)].readable = false;
        // An empty optional leaves the page count unclaimed. In the "head_claims_more" row a claim
        // of 7 over three pages adds nothing to the list.
        h.album.pageCount = c.claimed;
        h.album.av.SetPlayAudio(true);
        h.album.av.SetAudioTiming('C');
        h.seq->StartStopShow();
        EXPECT_EQ(h.Only("music: list"), c.music) << c.name;
    }
}

TEST(ShowMedia, MusicAlreadyPlayingIsLeftAlone) {
    Harness h;
    AudioAlbum(h);
    h.album.av.SetPlayAudio(true);
    h.album.av.SetAudioTiming('C');
    h.media->TogglePlayerPanel();
    // A running player ('r') must be left as it is: the expectations below require AudioSource to
    // stay ' ' and no list to be sent.
    h.Player()->state = 'r';
    // Cleared so that only what StartStopShow sends is checked.
    h.log.clear();
    h.seq->StartStopShow();
    EXPECT_EQ(h.view.AudioSource, ' ');
    EXPECT_TRUE(h.Only("music: list").empty());
}

TEST(ShowMedia, EachPageOrPhotoGetsItsMusicWithLoopOff) {
    Harness h;
    AudioAlbum(h);
    h.album.av.SetPlayAudio(true);
    h.album.av.SetLoop(true);
    h.seq->StartStopShow();
    // Although SetLoop(true) turns loop on, per-page music turns it off again before the page 1
    // list is sent.
    EXPECT_EQ(h.Only("music: "), (Log{"music: open 500,520", "music: loop on", "music: mode F", "music: loop off",
                                      "music: list theme.mp3 s0.mp3 s4.mp3"}));
    h.log.clear();
    // The step reaches page 2 without sending page 2's list.
    h.seq->StepShow(2);  // page 2: stepping does not hand out music
    h.seq->AdvanceShow();  // back to page 1 wraps; page 2's list was skipped by the step
    // Advancing from page 2 wraps to page 1, and only page 1's list is sent.
    EXPECT_EQ(h.Only("music: list"), (Log{"music: list theme.mp3 s0.mp3 s4.mp3"}));

    h.log.clear();
    h.seq->EnterSingleView();
    // Slot -1 in single view means no photo yet, so the advance lands on slot 0, the first photo
    // of page 1.
    h.view.Slot = -1;
    h.seq->AdvanceShow();
    EXPECT_EQ(h.view.Slot, 0);
    // In single view only that photo's own file is sent, not a list.
    EXPECT_EQ(h.Only("music: "), (Log{"music: file s0.mp3"}));
}

TEST(ShowMedia, PageWithoutAudioLeavesTheMusicPlaying) {
    Harness h;
    AudioAlbum(h);
    // Page 2 keeps its photo but loses its audio.
    h.album.pages[1].cells[1].audio.clear();
    h.album.av.SetPlayAudio(true);
    h.seq->StartStopShow();
    h.log.clear();
    h.seq->AdvanceShow();
    EXPECT_EQ(h.view.Page, 2);
    EXPECT_TRUE(h.Only("music: list").empty());
    // The player is still running ('r'), so the page 1 music keeps playing into page 2.
    EXPECT_EQ(h.Player()->state, 'r');
}

TEST(ShowMedia, VideosRunInOrderWithTimerAndMusicPaused) {
    Harness h;
    AudioAlbum(h);
    h.album.albumVideo = "album.avi";
    // Slot 5 is set before slot 2, yet the expected order below is album video, then slot 2, then
    // slot 5: slot order, not insertion order.
    h.album.pages[0].cells[5].video = "v5.avi";
    h.album.pages[0].cells[2].video = "v2.avi";
    h.album.av.SetPlayVideos(true);
    h.core.TimerOn = true;
    h.media->TogglePlayerPanel();
    h.Player()->state = 'r';
    h.log.clear();
    h.media->StartSlideMedia();
    EXPECT_EQ(h.Only("video"), (Log{"video album.avi", "video v2.avi", "video v5.avi"}));
    // The music is paused before each video and resumed after it, one pair per video.
    EXPECT_EQ(h.Only("music: "), (Log{"music: pause", "music: play", "music: pause", "music: play",
                                      "music: pause", "music: play"}));
    // The timer and input are recorded off while each video plays and are on again afterwards.
    EXPECT_EQ(h.timerDuringVideo, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(h.inputDuringVideo, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(h.core.TimerOn);
    EXPECT_TRUE(h.core.InputOn);
    for (const ShowVideoRequest& r : h.videos) EXPECT_TRUE(r.autoPlay && r.closeAtEnd);

    // On another page the album video is not played; a stopped timer stays stopped.
    h.videos.clear();
    // Page 2 is both loaded and made the view's page. On it the album video is not played, and the
    // timer, off before, stays off.
    h.album.LoadPage(2);
    h.view.Page = 2;
    h.album.pages[1].cells[3].video = "p2.avi";
    h.core.TimerOn = false;
    h.media->StartSlideMedia();
    ASSERT_EQ(h.videos.size(), 1u);
    EXPECT_EQ(h.videos[0].file, "p2.avi");
    EXPECT_FALSE(h.core.TimerOn);
}

TEST(ShowMedia, VideoKeyChoosesThePagesVideo) {
    // The V key plays the album video on page 1 and the slot 7 video elsewhere. When neither
    // applies it still sends one request, with an empty file and autoPlay off. Key requests show
    // controls and do not close at the end, unlike the slide media above.
    struct Case { const char* name; int page; const char* albumVideo; const char* slotVideo; const char* file; bool autoPlay; };
    for (const Case c : {Case{"album_first", 1, "album.avi", "v.avi", "album.avi", true},
                         Case{"slot_elsewhere", 2, "album.avi", "v.avi", "v.avi", true},
                         Case{"none", 2, "album.avi", "", "", false}}) {
        Harness h;
        h.album.pages = {PhotoPage(1, {0}), PhotoPage(2, {3, 7})};
        // The slot video goes into cell 7 of the tested page only. On page 1 that cell holds no
        // photo.
        h.album.pages[size_t(c.page - 1)].cells[7].video = c.slotVideo;
        h.album.albumVideo = c.albumVideo;
        h.album.LoadPage(c.page);
        h.view.Page = c.page;
        EXPECT_EQ(DispatchShowKey(*h.controls, Qt::Key_V, false), KeyOutcome::Handled);
        ASSERT_EQ(h.videos.size(), 1u) << c.name;
        EXPECT_EQ(h.videos[0].file, QByteArray(c.file)) << c.name;
        EXPECT_EQ(h.videos[0].autoPlay, c.autoPlay) << c.name;
        EXPECT_TRUE(h.videos[0].showControls);
        EXPECT_FALSE(h.videos[0].closeAtEnd);
    }
}

// The harness has no audio player, video player or gallery. Audio and video are asked for at the
// start, on two advances and by M, and the gallery by G. The expected count of three notices is
// one per missing part.
TEST(ShowMedia, MissingPlayersSayWhatIsMissingOnce) {
    Parts none;
    none.player = none.video = none.gallery = false;
    Harness h(none);
    AudioAlbum(h);
    h.album.pages[0].cells[0].video = "v.avi";
    h.album.av.SetPlayAudio(true);
    h.album.av.SetPlayVideos(true);
    h.core.TimerOn = true;
    h.seq->StartStopShow();
    h.seq->AdvanceShow();
    h.seq->AdvanceShow();
    DispatchShowKey(*h.controls, Qt::Key_M, false);
    DispatchShowKey(*h.controls, Qt::Key_G, false);
    EXPECT_EQ(h.notices.size(), 3u);
    EXPECT_EQ(h.Player(), nullptr);
    EXPECT_FALSE(h.core.GalleryMode);
    // Timer and input stay on even though no player could be made.
    EXPECT_TRUE(h.core.TimerOn && h.core.InputOn);
}

TEST(ShowMedia, FailedRendererLeavesTheShowAsItWas) {
    Parts parts;
    // The only renderer made is scripted to fail its init.
    parts.rendererInits = {false};
    Harness h(parts);
    h.album.pages = {PhotoPage(1, {2, 7}), PhotoPage(2, {1})};
    h.album.LoadPage(1);
    h.view.SingleView = true;
    h.view.Slot = 7;
    h.core.TimerOn = true;
    h.core.ResumePage = 3;
    h.media->ToggleGalleryMode();
    EXPECT_FALSE(h.core.GalleryMode);
    EXPECT_EQ(h.media->Renderer(), nullptr);
    // A failed gallery start leaves the page, the slot and the single view as they were, but
    // resets ResumePage from 3 to 0.
    EXPECT_EQ(std::make_tuple(h.view.Page, h.view.Slot, h.view.SingleView), std::make_tuple(1, 7, true));
    EXPECT_TRUE(h.core.TimerOn && h.core.InputOn);
    EXPECT_EQ(h.core.ResumePage, 0);
    h.media->ToggleGalleryMode();  // G again tries a new renderer
    // A second toggle makes a new renderer rather than reusing the failed one, so two are counted.
    EXPECT_EQ(h.renderersMade, 2);
}

TEST(ShowMedia, FailedResetMakesANewRenderer) {
    struct Case { const char* name; std::vector<bool> inits; bool gallery; int made; };
    for (const Case& c : {Case{"second_starts", {true, true}, true, 2}, Case{"second_fails", {true, false}, false, 2}}) {
        Parts parts;
        parts.rendererInits = c.inits;
        // The first reset fails. A new renderer is then made, and its scripted init (the second
        // entry of inits) decides whether gallery mode survives the resize.
        parts.rendererResets = {false};
        Harness h(parts);
        h.album.pages = {PhotoPage(1, {0})};
        h.core.TimerOn = true;
        h.media->ToggleGalleryMode();
        ASSERT_TRUE(h.core.GalleryMode);
        h.core.ClientW = 1024;
        h.core.ClientH = 768;
        h.media->OnResize();
        EXPECT_EQ(h.core.GalleryMode, c.gallery) << c.name;
        EXPECT_EQ(h.media->Renderer() != nullptr, c.gallery) << c.name;
        EXPECT_EQ(h.renderersMade, c.made) << c.name;
        // The screen size comes from the client size in either row. Layout is flagged for redoing
        // and the preview is marked unplaced.
        EXPECT_EQ(std::make_pair(h.core.ScreenW, h.core.ScreenH), std::make_pair(1024, 768));
        EXPECT_TRUE(h.view.Relayout);
        EXPECT_FALSE(h.view.PreviewPlaced);
        EXPECT_TRUE(h.core.TimerOn && h.core.InputOn) << c.name;
    }
}

TEST(ShowMedia, TitlesReachTheGalleryUnlessItHidesThem) {
    Harness h;
    h.album.pages = {PhotoPage(1, {0})};
    h.core.GalOpts.SetHideTitles(true);
    h.media->ToggleGalleryMode();  // makes the renderer, titles off since hidden
    h.media->ToggleGalleryMode();  // leave; the renderer stays
    h.log.clear();
    h.media->ToggleTitles();  // on, outside gallery mode, hidden there: not passed on
    EXPECT_TRUE(h.view.ShowTitles);
    EXPECT_TRUE(h.Only("gallery: titles").empty());
    h.media->ToggleGalleryMode();
    // Re-entering gallery mode sends "titles off" even though ShowTitles is true, because the
    // gallery hides titles.
    EXPECT_EQ(h.Only("gallery: titles"), (Log{"gallery: titles off"}));
    h.media->ToggleTitles();  // inside gallery mode: always passed on
    // ShowTitles went from true to false, so "off" again; inside gallery mode the hide option no
    // longer filters it.
    EXPECT_EQ(h.Only("gallery: titles"), (Log{"gallery: titles off", "gallery: titles off"}));
    h.media->ToggleTitles();
    // The next toggle turns ShowTitles on, and "on" is passed on while still in gallery mode.
    EXPECT_EQ(h.Only("gallery: titles").back(), "gallery: titles on");
}

TEST(ShowMedia, PanelTogglesAtTheCornerAndRemeasuresTheMouse) {
    Harness h;
    h.mouse = QPoint(123, 45);
    h.media->TogglePlayerPanel();
    ASSERT_TRUE(h.media->PanelShown());
    // The panel is placed at 500,520 with size 300x80, the same corner as the "open 500,520"
    // commands in the other tests.
    EXPECT_EQ(h.Player()->rect, QRect(500, 520, 300, 80));
    EXPECT_TRUE(h.cursorArrow);
    EXPECT_TRUE(h.core.PanelWanted);
    h.media->TogglePlayerPanel();
    EXPECT_FALSE(h.media->PanelShown());
    EXPECT_FALSE(h.cursorArrow);
    // On hiding, the mouse reference is set to the current pointer position given at the start
    // (123,45).
    EXPECT_EQ(h.view.MouseRef, QPoint(123, 45));

    // 808 closes the panel's window; 888 shows it again because it is wanted.
    h.core.PanelWanted = true;
    OnShowNotify(*h.controls, 808);
    EXPECT_FALSE(h.Player()->open);
    OnShowNotify(*h.controls, 888);
    EXPECT_TRUE(h.media->PanelShown());
    // A repeated 888 leaves the panel shown.
    OnShowNotify(*h.controls, 888);
    EXPECT_TRUE(h.media->PanelShown());
}

}  // namespace

namespace {

// A player the photo window made before the show had a panel: a player of the photo window's,
// still open over it, placed elsewhere.
showtest::FakePlayer* PhotoWindowPlayer(Harness& h) {
    // The core takes ownership through AudPlay. The returned raw pointer stays valid only while
    // the core holds the player.
    auto made = std::make_unique<showtest::FakePlayer>(h.log);
    made->playDir = "/own";
    made->open = made->visible = true;
    made->rect = QRect(10, 10, 300, 80);
    showtest::FakePlayer* player = made.get();
    h.core.AudPlay = std::move(made);
    return player;
}

TEST(ShowMedia, PlayerMadeElsewhereIsAdoptedNotReplaced) {
    Harness h;
    showtest::FakePlayer* player = PhotoWindowPlayer(h);
    h.media->TogglePlayerPanel();
    // The panel is the very same object, and no new player is counted.
    EXPECT_EQ(h.media->Panel(), player);
    EXPECT_EQ(h.core.AudPlay.get(), player);
    EXPECT_EQ(h.playersMade, 0);
    // Closed and opened again, owned by the show, at its corner.
    EXPECT_EQ(h.Only("music: "), (Log{"music: open 500,520"}));
    EXPECT_TRUE(h.media->PanelShown());
    EXPECT_EQ(player->playDir, "/own") << "a play folder it has is kept";

    h.media->Shutdown();
    // Shutdown empties AudPlay, so the adopted player is not also freed by the show as a separate
    // owner.
    EXPECT_EQ(h.core.AudPlay, nullptr) << "the show's end deletes the one player";
    EXPECT_EQ(h.media->Panel(), nullptr);
}

// 888 after a photo window: the show has no panel of its own yet, the core has the player.
TEST(ShowMedia, Notify888ShowsTheCoresPlayerAsWanted) {
    for (const bool wanted : {true, false}) {
        SCOPED_TRACE(wanted);
        Harness h;
        showtest::FakePlayer* player = PhotoWindowPlayer(h);
        // Closed and hidden first, so whether the player is shown depends only on 888 and
        // PanelWanted.
        player->open = player->visible = false;
        h.core.PanelWanted = wanted;
        OnShowNotify(*h.controls, 888);
        EXPECT_EQ(h.media->Panel(), wanted ? player : nullptr);
        EXPECT_EQ(h.media->PanelShown(), wanted);
        EXPECT_EQ(h.playersMade, 0);
    }

    // Without a player in the core 888 makes none.
    Harness h;
    h.core.PanelWanted = true;
    OnShowNotify(*h.controls, 888);
    EXPECT_EQ(h.core.AudPlay, nullptr);
    EXPECT_EQ(h.playersMade, 0);
}

// The show's end deletes a player that only a photo window used.
TEST(ShowMedia, ShutdownDeletesAPlayerNeverAdopted) {
    Harness h;
    // The returned pointer is not needed: only the core's ownership is tested.
    PhotoWindowPlayer(h);
    h.media->Shutdown();
    EXPECT_EQ(h.core.AudPlay, nullptr);
}

}  // namespace
