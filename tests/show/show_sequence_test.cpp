// The show's order and timing, driven tick by tick with a scripted random source.
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "tests/show/show_harness.h"

namespace {

using showtest::FakePage;
using showtest::Harness;
using showtest::Log;
using showtest::Parts;
using showtest::PhotoPage;

// Ticks until the page or photo changes (at most `limit` ticks); returns the ticks it took.
int TicksToChange(Harness& h, int limit = 100) {
    const int page = h.view.Page, slot = h.view.Slot;
    for (int i = 1; i <= limit; ++i) {
        h.seq->OnTimer();
        if (h.view.Page != page || h.view.Slot != slot) return i;
    }
    return -1;
}

// What the show just moved to waits for its photos, held: however many ticks pass it is neither
// passed over nor composed; once they arrive it is composed, its time begins with a timer started
// then, and it stays its whole time.
void ExpectWaitsThenStaysItsWholeTime(Harness& h, const char* name) {
    const std::pair<int, int> waiting{h.view.Page, h.view.Slot};
    const int compositions = h.compositions;
    const int whole = (h.view.ShowTimeMs + h.core.TickMs - 1) / h.core.TickMs;
    for (int i = 0; i < 10 * whole; ++i) h.seq->OnTimer();
    EXPECT_EQ(std::make_pair(h.view.Page, h.view.Slot), waiting) << name << ": never skipped";
    EXPECT_EQ(h.compositions, compositions) << name;

    h.log.clear();
    h.PhotosArrive();
    EXPECT_EQ(h.compositions, compositions + 1) << name;
    EXPECT_EQ(h.view.ElapsedMs, 0) << name;
    EXPECT_EQ(h.Only("timer"), Log{"timer " + std::to_string(h.core.TickMs)}) << name;
    EXPECT_EQ(TicksToChange(h), whole) << name << ": its whole time";
}

TEST(ShowSequence, SequentialPagesTickOncePerShowTime) {
    struct Case { int showSecs; int expectMs; };
    for (const Case c : {Case{6, 6000}, Case{0, 4000}, Case{-5, 4000}}) {
        Harness h;
        h.album.pages = {PhotoPage(1, {0}), PhotoPage(2, {0}), PhotoPage(3, {0})};
        h.album.opts.SetShowSecs(c.showSecs);
        h.seq->StartStopShow();
        EXPECT_EQ(h.view.Page, 1) << c.showSecs;
        EXPECT_EQ(h.view.ShowTimeMs, c.expectMs);
        EXPECT_EQ(h.core.TickMs, c.expectMs);
        EXPECT_EQ(h.tickMs, c.expectMs);
        EXPECT_TRUE(h.core.TimerOn && h.core.ShowRunning);
        std::vector<int> shown;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(TicksToChange(h), 1);
            shown.push_back(h.view.Page);
        }
        EXPECT_EQ(shown, (std::vector<int>{2, 3, 1, 2}));
    }
}

// A page or photo is on screen for its whole time, however long its photos take: ticks while they
// are on their way do not count and never move on, and its time begins, with a timer started
// then, once it is composed. In every order and view, and with the colour animation's show time.
TEST(ShowSequence, ShowTimeCountsFromWhenThePictureIsOnScreen) {
    struct Case {
        const char* name;
        int showType;
        int sequence;
        bool colours;
    };
    const Case cases[] = {
        {"pages_in_order", 0, 0, false}, {"random_pages", 0, 2, false}, {"photos_in_order", 1, 0, false},
        {"random_photos", 1, 2, false},  {"colour_animation", 0, 0, true},
    };
    for (const Case& c : cases) {
        Harness h({}, {1, 0, 2, 1, 0, 2});
        h.album.pages = {PhotoPage(1, {0, 4}), PhotoPage(2, {1, 5}), PhotoPage(3, {2, 6})};
        h.album.opts.SetShowSecs(2);
        h.album.opts.SetShowType(c.showType);
        h.album.opts.SetSequence(c.sequence);
        h.album.opts.SetAnimBkg(c.colours);
        h.album.colorMs = 3000;
        h.album.LoadPage(1);
        h.seq->StartStopShow();
        const int perPicture = TicksToChange(h);
        ASSERT_GT(perPicture, 0) << c.name;

        // The next picture's photos are held: it is the one moved to, and it waits.
        h.photosHeld = true;
        ASSERT_EQ(TicksToChange(h), perPicture) << c.name;
        ExpectWaitsThenStaysItsWholeTime(h, c.name);
    }
}

// Every key that moves to another page or photo waits for it as the timer's advance does: while
// its photos are on their way no tick counts or moves on, and its time begins once it is composed.
// A redraw of the same picture keeps the time it had.
TEST(ShowSequence, KeysThatMoveWaitForWhatTheyMoveTo) {
    struct Case {
        const char* name;
        bool singleView;
        bool gallery;  // the key is pressed in gallery mode
        int key;
        int page, slot;  // where the key goes from page 2, slot 1 (-1 in the page view)
    };
    const Case cases[] = {
        {"s_pages", false, false, Qt::Key_S, 1, -1},
        {"s_photos", true, false, Qt::Key_S, 1, 0},
        {"right_pages", false, false, Qt::Key_Right, 3, -1},
        {"left_pages", false, false, Qt::Key_Left, 1, -1},
        {"right_photos", true, false, Qt::Key_Right, 2, 5},
        {"left_photos", true, false, Qt::Key_Left, 1, 4},
        {"up_enters_photos", false, false, Qt::Key_Up, 2, 1},
        {"down_leaves_photos", true, false, Qt::Key_Down, 2, 1},
        {"gallery_back_to_pages", false, true, Qt::Key_G, 3, -1},
    };
    for (const Case& c : cases) {
        Harness h;
        h.album.pages = {PhotoPage(1, {0, 4}), PhotoPage(2, {1, 5}), PhotoPage(3, {2, 6})};
        h.album.opts.SetShowSecs(2);
        h.album.opts.SetShowType(c.singleView ? 1 : 0);
        h.album.LoadPage(1);
        h.seq->StartStopShow();
        const int perPicture = TicksToChange(h);
        ASSERT_GT(perPicture, 0) << c.name;
        for (int i = 0; i < 4 && h.view.Page != 2; ++i) TicksToChange(h);
        ASSERT_EQ(h.view.Page, 2) << c.name;
        ASSERT_EQ(h.view.Slot, c.singleView ? 1 : -1) << c.name;
        if (c.gallery) {
            h.media->ToggleGalleryMode();
            ASSERT_TRUE(h.core.GalleryMode) << c.name;
        }
        // Half of page 2's time has gone when the key comes.
        h.core.TickMs = h.view.ShowTimeMs / 2;
        h.seq->OnTimer();
        ASSERT_EQ(h.view.Page, 2) << c.name;

        h.photosHeld = true;
        ASSERT_EQ(DispatchShowKey(*h.controls, c.key, false), KeyOutcome::Handled) << c.name;
        EXPECT_EQ(std::make_pair(h.view.Page, h.view.Slot), std::make_pair(c.page, c.slot)) << c.name;
        ExpectWaitsThenStaysItsWholeTime(h, c.name);
    }
}

// F10, Home and T draw the same picture again: its time goes on from where it was.
TEST(ShowSequence, RedrawOfTheSamePictureKeepsItsTime) {
    for (const int key : {Qt::Key_F10, Qt::Key_Home, Qt::Key_T}) {
        Harness h;
        h.album.pages = {PhotoPage(1, {0}), PhotoPage(2, {0})};
        h.album.opts.SetShowSecs(2);
        h.seq->StartStopShow();
        h.core.TickMs = h.view.ShowTimeMs / 2;
        h.seq->OnTimer();
        ASSERT_EQ(h.view.ElapsedMs, h.core.TickMs) << key;
        ASSERT_EQ(DispatchShowKey(*h.controls, key, false), KeyOutcome::Handled) << key;
        EXPECT_EQ(h.view.ElapsedMs, h.core.TickMs) << key;
        EXPECT_EQ(TicksToChange(h), 1) << key << ": the rest of its time";
    }
}

TEST(ShowSequence, TicksAreDroppedWhileInputIsTaken) {
    Harness h;
    h.album.pages = {PhotoPage(1, {0}), PhotoPage(2, {0})};
    h.seq->StartStopShow();
    h.core.InputOn = false;  // a modal window runs
    h.seq->OnTimer();
    EXPECT_EQ(h.view.Page, 1);
    h.core.InputOn = true;
    h.seq->OnTimer();
    EXPECT_EQ(h.view.Page, 2);
}

TEST(ShowSequence, StepWrapsAtBothEndsInPageView) {
    struct Case { int page, direction, expect; };
    for (const Case c : {Case{1, 1, 3}, Case{3, 2, 1}, Case{2, 1, 1}, Case{2, 2, 3}, Case{0, 2, 1}}) {
        Harness h;
        h.album.pages = {PhotoPage(1, {0}), PhotoPage(2, {0}), PhotoPage(3, {0})};
        h.view.Page = c.page;
        h.seq->StepShow(c.direction);
        EXPECT_EQ(h.view.Page, c.expect) << c.page << " " << c.direction;
        EXPECT_EQ(h.compositions, 1);
    }
}

TEST(ShowSequence, EmptyAlbumKeepsThePage) {
    Harness h;
    h.seq->StartStopShow();
    EXPECT_EQ(h.view.Page, 0);  // the start steps from page 0 and finds none
    h.seq->StepShow(1);
    h.seq->StepShow(2);
    EXPECT_EQ(h.view.Page, 0);
    EXPECT_EQ(DispatchShowKey(*h.controls, Qt::Key_Up, false), KeyOutcome::Exit);
}

TEST(ShowSequence, BeginRandomStartsAtARandomPageAndGoesOn) {
    Harness h({}, {2});
    h.album.pages = {PhotoPage(1, {0}), PhotoPage(2, {0}), PhotoPage(3, {0}), PhotoPage(4, {0})};
    h.album.opts.SetSequence(1);
    h.seq->StartStopShow();
    EXPECT_EQ(h.view.Page, 3);
    h.seq->OnTimer();
    EXPECT_EQ(h.view.Page, 4);
}

TEST(ShowSequence, RandomPagesNeverRepeatTheCurrentPage) {
    // Scripted values that would pick the current page again under a naive draw.
    Harness h({}, {0, 1, 0, 2, 2, 1, 0, 0, 3});
    h.album.pages = {PhotoPage(1, {0}), PhotoPage(2, {0}), PhotoPage(3, {0})};
    h.album.opts.SetSequence(2);
    h.seq->StartStopShow();
    for (int i = 0; i < 30; ++i) {
        const int before = h.view.Page;
        h.seq->AdvanceShow();
        EXPECT_NE(h.view.Page, before);
        EXPECT_GE(h.view.Page, 1);
        EXPECT_LE(h.view.Page, 3);
    }
    Harness one;
    one.album.pages = {PhotoPage(1, {0})};
    one.album.opts.SetSequence(2);
    one.seq->StartStopShow();
    one.seq->AdvanceShow();
    EXPECT_EQ(one.view.Page, 1);
}

// Album for single-photo stepping: page 1 photos in slots 2 and 7, page 2 none, page 3 slot 4.
Harness& SinglePhotos(Harness& h) {
    h.album.pages = {PhotoPage(1, {2, 7}), PhotoPage(2, {}), PhotoPage(3, {4})};
    h.album.opts.SetShowType(1);
    h.album.LoadPage(1);  // as the window does when it is made
    return h;
}

TEST(ShowSequence, SinglePhotosStepAcrossPagesAndWrap) {
    Harness h;
    SinglePhotos(h);
    h.seq->StartStopShow();
    EXPECT_TRUE(h.view.SingleView);
    EXPECT_EQ(std::make_pair(h.view.Page, h.view.Slot), std::make_pair(1, 2));
    std::vector<std::pair<int, int>> forward;
    for (int i = 0; i < 4; ++i) {
        h.seq->StepShow(2);
        forward.emplace_back(h.view.Page, h.view.Slot);
    }
    EXPECT_EQ(forward, (std::vector<std::pair<int, int>>{{1, 7}, {3, 4}, {1, 2}, {1, 7}}));
    std::vector<std::pair<int, int>> back;
    for (int i = 0; i < 3; ++i) {
        h.seq->StepShow(1);
        back.emplace_back(h.view.Page, h.view.Slot);
    }
    EXPECT_EQ(back, (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}, {1, 7}}));
    EXPECT_EQ(h.view.Zoom, 1);
}

TEST(ShowSequence, SinglePhotoStepGivesUpAfter22Steps) {
    // From slot 8 of page 1 over two empty pages, slot 0 of page 1 is the 22nd step, slot 1 the 23rd.
    struct Case { int photo; int expectSlot; };
    for (const Case c : {Case{0, 0}, Case{1, 8}}) {
        Harness h;
        h.album.pages = {PhotoPage(1, {c.photo, 8}), PhotoPage(2, {}), PhotoPage(3, {})};
        h.album.LoadPage(1);
        h.view.SingleView = true;
        h.view.Slot = 8;
        h.seq->StepShow(2);
        EXPECT_EQ(h.view.Slot, c.expectSlot) << c.photo;
    }
}

// Pages that cannot be read are passed over, in both views and both directions, and the show
// wraps round: it never stands on one page.
TEST(ShowSequence, UnreadablePagesAreSkipped) {
    struct Case {
        const char* name;
        int pages;
        std::vector<int> bad;        // pages that cannot be read
        std::optional<int> claimed;  // the page count the head claims
        bool single;                 // the single-photo view
        int direction;               // of every step, 1 previous, 2 next
        std::vector<int> shown;      // the page after the start, then after each step
    };
    const Case cases[] = {
        {"last_cut", 3, {3}, {}, false, 2, {1, 2, 1, 2, 1}},
        {"head_claims_more", 3, {}, 5, false, 2, {1, 2, 3, 1, 2}},
        {"first_cut", 3, {1}, {}, false, 2, {2, 3, 2, 3}},
        {"middle_cut", 4, {2, 3}, {}, false, 2, {1, 4, 1, 4}},
        {"last_cut_backwards", 3, {3}, {}, false, 1, {1, 2, 1, 2}},
        {"single_last_cut", 3, {3}, {}, true, 2, {1, 2, 1, 2}},
        {"single_backwards_claims_more", 3, {}, 6, true, 1, {1, 3, 2, 1, 3}},
        {"none_readable", 2, {1, 2}, {}, false, 2, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Harness h;
        for (int p = 1; p <= c.pages; ++p) h.album.pages.push_back(PhotoPage(p, {0}));
        for (int p : c.bad) h.album.pages[size_t(p - 1)].readable = false;
        h.album.pageCount = c.claimed;
        h.album.opts.SetShowType(c.single ? 1 : 0);
        h.album.LoadPage(1);
        h.seq->StartStopShow();
        std::vector<int> shown{h.view.Page};
        while (shown.size() < c.shown.size()) {
            const size_t loads = h.album.pageLoads.size();
            h.seq->StepShow(c.direction);
            // Each page is tried at most once per step (single view: once per page boundary).
            EXPECT_LE(h.album.pageLoads.size() - loads, size_t(h.album.PageCount())) << c.name;
            shown.push_back(h.view.Page);
        }
        EXPECT_EQ(shown, c.shown) << c.name;
        if (c.single && h.view.Page > 0) EXPECT_EQ(h.view.Slot, 0) << c.name;
    }
}

TEST(ShowSequence, RandomOrderSkipsAnUnreadablePage) {
    // The draw picks page 3, which cannot be read: the next readable one is shown instead.
    Harness h({}, {1});
    h.album.pages = {PhotoPage(1, {0}), PhotoPage(2, {0}), PhotoPage(3, {0}), PhotoPage(4, {0})};
    h.album.pages[2].readable = false;
    h.album.opts.SetSequence(2);
    h.album.LoadPage(1);
    h.view.Page = 1;
    h.seq->AdvanceShow();
    EXPECT_EQ(h.view.Page, 4);
    EXPECT_EQ(h.album.HeldPage(), 4);
}

TEST(ShowSequence, RandomPhotoAcceptsAMissingPhotoOnlyThroughItsMedia) {
    struct Case {
        const char* name;
        bool playVideos, playAudio;
        char timing, source;
        bool video, audio, accepted;
    };
    const Case cases[] = {
        {"video_shown", true, false, 'P', 'F', true, false, true},
        {"video_off", false, false, 'P', 'F', true, false, false},
        {"audio_with_photos", false, true, 'P', 'F', false, true, true},
        {"audio_continuous", false, true, 'C', 'F', false, true, false},
        {"audio_play_dir", false, true, 'P', 'P', false, true, false},
        {"audio_off", false, false, 'P', 'F', false, true, false},
    };
    for (const Case& c : cases) {
        Harness h({}, {1, 0, 0, 0});
        h.album.pages = {PhotoPage(1, {0}), PhotoPage(2, {6})};
        h.album.pages[1].cells[6].loads = false;
        if (c.video) h.album.pages[1].cells[6].video = "clip.avi";
        if (c.audio) h.album.pages[1].cells[6].audio = "song.mp3";
        h.album.av.SetPlayVideos(c.playVideos);
        h.album.av.SetPlayAudio(c.playAudio);
        h.album.av.SetAudioTiming(c.timing);
        h.view.AudioSource = c.source;
        h.album.opts.SetSequence(2);
        h.album.LoadPage(1);
        h.view.SingleView = true;
        h.view.Slot = 0;
        // The script picks page 2 slot 6 first, then page 1 slot 0.
        h.seq->AdvanceShow();
        EXPECT_EQ(h.view.Slot, c.accepted ? 6 : 0) << c.name;
        EXPECT_EQ(h.view.ElapsedMs, 0);
    }
}

TEST(ShowSequence, RandomPhotoGivesUpAfter44Tries) {
    Harness h({}, {0});
    h.album.pages = {PhotoPage(1, {3}), PhotoPage(2, {})};
    h.album.pages[0].cells[3].loads = false;
    h.album.opts.SetSequence(2);
    h.view.SingleView = true;
    h.view.Slot = 5;
    h.album.pageLoads.clear();
    h.seq->AdvanceShow();
    EXPECT_EQ(h.view.Slot, 5);
    EXPECT_EQ(h.album.pageLoads.size(), 44u);
    EXPECT_EQ(h.album.photoChecks, 44);
}

// Music still playing for the page or photo holds the show past its time.
TEST(ShowSequence, WaitsForTheMusicOfThePageOrPhoto) {
    struct Case {
        const char* name;
        bool single;
        char source, timing, state, mode;
        const char* curFile;
        bool waits;
    };
    const Case cases[] = {
        {"page_list_playing", false, 'F', 'P', 'r', 'L', "", true},
        {"page_list_paused", false, 'F', 'P', 'p', 'L', "", false},
        {"page_single_file", false, 'F', 'P', 'r', 'F', "", false},
        {"page_play_dir", false, 'P', 'P', 'r', 'L', "", false},
        {"page_continuous", false, 'F', 'C', 'r', 'L', "", false},
        {"photo_its_song", true, 'F', 'P', 'r', 'F', "/music/a/song.mp3", true},
        {"photo_windows_path", true, 'F', 'P', 'r', 'F', "D:\\tunes\\song.mp3", true},
        {"photo_other_case", true, 'F', 'P', 'r', 'F', "/music/SONG.mp3", false},
        {"photo_other_song", true, 'F', 'P', 'r', 'F', "/music/other.mp3", false},
    };
    for (const Case& c : cases) {
        Harness h;
        h.album.pages = {PhotoPage(1, {0}), PhotoPage(2, {0})};
        h.album.pages[0].cells[0].audio = "sub\\song.mp3";
        h.album.av.SetAudioTiming(c.timing);
        h.album.LoadPage(1);
        h.view.Page = 1;
        h.view.SingleView = c.single;
        h.view.Slot = c.single ? 0 : -1;
        h.view.AudioSource = c.source;
        h.view.ShowTimeMs = 300;
        h.core.TickMs = 100;
        h.core.ShowRunning = h.core.TimerOn = true;
        h.core.ColorAnim = true;
        h.core.ColorPeriod = 100;
        h.media->TogglePlayerPanel();
        showtest::FakePlayer* player = h.Player();
        ASSERT_NE(player, nullptr);
        player->state = c.state;
        player->mode = c.mode;
        player->curFile = c.curFile;
        for (int i = 0; i < 5; ++i) h.seq->OnTimer();
        EXPECT_EQ(h.view.Page == 1 && h.view.Slot == (c.single ? 0 : -1), c.waits) << c.name;
        // No colour step while the show waits.
        EXPECT_EQ(h.Count("colour step 1"), c.waits ? 2 : 5) << c.name;
    }
}

TEST(ShowSequence, WaitingCountersSaturate) {
    Harness h;
    h.album.pages = {PhotoPage(1, {0})};
    h.album.LoadPage(1);
    h.view.AudioSource = 'F';
    h.media->TogglePlayerPanel();
    h.Player()->state = 'r';
    h.Player()->mode = 'L';
    h.core.ShowRunning = h.core.TimerOn = true;
    h.core.TickMs = 1000;
    h.view.ElapsedMs = INT_MAX - 10;
    h.seq->OnTimer();
    EXPECT_EQ(h.view.ElapsedMs, INT_MAX);
}

TEST(ShowSequence, GalleryShowFallsBackToSinglePhotos) {
    struct Case { const char* name; Parts parts; bool gallery; };
    Parts failing;
    failing.rendererInits = {false};
    Parts absent;
    absent.gallery = false;
    for (const Case& c : {Case{"renderer_fails", failing, false}, Case{"no_gallery", absent, false},
                          Case{"renderer_starts", Parts{}, true}}) {
        Harness h(c.parts);
        SinglePhotos(h);
        h.album.opts.SetShowType(2);
        h.core.GalOpts.SetMotionSmoothness(0);
        h.seq->StartStopShow();
        EXPECT_EQ(h.core.GalleryMode, c.gallery) << c.name;
        EXPECT_EQ(h.core.AutoWalk, c.gallery) << c.name;
        EXPECT_EQ(h.view.SingleView, !c.gallery) << c.name;
        EXPECT_TRUE(h.core.TimerOn) << c.name;
        EXPECT_TRUE(h.core.InputOn) << c.name;
        if (c.gallery) {
            EXPECT_EQ(h.core.TickMs, 100) << c.name;  // smoothness 0 becomes 5
            EXPECT_EQ(h.core.GalOpts.MotionSmoothness(), 5);
        } else {
            EXPECT_EQ(std::make_pair(h.view.Page, h.view.Slot), std::make_pair(1, 2)) << c.name;
        }
    }
    Harness absentHarness(absent);
    absentHarness.album.opts.SetShowType(2);
    absentHarness.seq->StartStopShow();
    EXPECT_EQ(absentHarness.notices.size(), 1u);
}

// The tick the animation needs is the real toggle's: ToggleFixture.ColourAnimatedShowKeepsAShortTick.
TEST(ShowSequence, ColourAnimatedShowTogglesTheAnimationOnAndOff) {
    Harness h;
    h.album.pages = {PhotoPage(1, {0}), PhotoPage(2, {0})};
    h.album.opts.SetAnimBkg(true);
    h.album.colorMs = 9000;
    h.seq->StartStopShow();
    EXPECT_TRUE(h.Has("colours on"));
    EXPECT_EQ(h.view.ShowTimeMs, 9000);
    h.seq->StartStopShow();
    EXPECT_TRUE(h.Has("colours off"));
    EXPECT_FALSE(h.core.TimerOn);
    EXPECT_FALSE(h.timerActive);
}

TEST(ShowSequence, StoppingTheShowStopsItsMusicAndGallery) {
    Harness h;
    SinglePhotos(h);
    h.album.opts.SetShowType(2);
    h.album.av.SetPlayAudio(true);
    h.album.av.SetAudioTiming('C');
    h.album.albumAudio = "theme.mp3";
    h.seq->StartStopShow();
    ASSERT_TRUE(h.core.GalleryMode);
    ASSERT_EQ(h.Player()->state, 'r');
    h.seq->StartStopShow();
    EXPECT_FALSE(h.core.ShowRunning || h.core.TimerOn || h.core.GalleryMode || h.core.AutoWalk);
    EXPECT_EQ(h.Player()->state, 'p');
}

}  // namespace
