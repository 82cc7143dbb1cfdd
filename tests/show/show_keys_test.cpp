// The command keys and notify codes, dispatched onto the show's logic with a recording player
// and renderer.
#include <gtest/gtest.h>

#include "tests/show/show_harness.h"

namespace {

using showtest::Harness;
using showtest::Log;
using showtest::PhotoPage;

// Dispatches one key through the controls the harness wired, without Ctrl unless asked.
KeyOutcome Press(Harness& h, int key, bool ctrl = false) { return DispatchShowKey(*h.controls, key, ctrl); }

// Page 1 fills slots 1 and 4, page 2 slot 0 and page 3 slot 8; page 1 is loaded into the album.
void ThreePages(Harness& h) {
    h.album.pages = {PhotoPage(1, {1, 4}), PhotoPage(2, {0}), PhotoPage(3, {8})};
    h.album.LoadPage(1);
}

// Any key without a command returns Exit and keys with one return Handled; the Ctrl flag counts,
// so Ctrl+Z exits while Ctrl+S is handled.
TEST(ShowKeys, KeysWithoutACommandEndTheShow) {
    struct Case { int key; bool ctrl; KeyOutcome outcome; };
    const Case cases[] = {
        {Qt::Key_Escape, false, KeyOutcome::Exit},     {Qt::Key_A, false, KeyOutcome::Exit},
        {Qt::Key_Z, true, KeyOutcome::Exit},           {Qt::Key_F1, false, KeyOutcome::Exit},
        {Qt::Key_F6, false, KeyOutcome::Exit},         {Qt::Key_F11, false, KeyOutcome::Exit},
        {Qt::Key_Shift, false, KeyOutcome::Exit},      {Qt::Key_Tab, false, KeyOutcome::Exit},
        {Qt::Key_Control, true, KeyOutcome::Handled},  {Qt::Key_G, false, KeyOutcome::Handled},
        {Qt::Key_M, false, KeyOutcome::Handled},       {Qt::Key_S, true, KeyOutcome::Handled},
        {Qt::Key_T, false, KeyOutcome::Handled},       {Qt::Key_V, false, KeyOutcome::Handled},
        {Qt::Key_F5, false, KeyOutcome::Handled},      {Qt::Key_F7, false, KeyOutcome::Handled},
        {Qt::Key_F8, true, KeyOutcome::Handled},       {Qt::Key_F9, true, KeyOutcome::Handled},
        {Qt::Key_F10, false, KeyOutcome::Handled},     {Qt::Key_Home, false, KeyOutcome::Handled},
        {Qt::Key_Right, true, KeyOutcome::Handled},    {Qt::Key_Pause, false, KeyOutcome::Handled},
    };
    // A fresh harness for each key, so no key's side effects reach the next.
    for (const Case& c : cases) {
        Harness h;
        ThreePages(h);
        EXPECT_EQ(Press(h, c.key, c.ctrl), c.outcome) << std::hex << c.key;
    }
}

// Space stops both the core timer and the tick timer and pauses playing music ('r' to 'p'); a
// second Space restarts all of them.
TEST(ShowKeys, SpacePausesAndResumesTimerAndMusic) {
    Harness h;
    ThreePages(h);
    h.seq->StartTimer();
    h.media->TogglePlayerPanel();
    h.Player()->state = 'r';
    Press(h, Qt::Key_Space);
    EXPECT_FALSE(h.core.TimerOn || h.timerActive);
    EXPECT_EQ(h.Player()->state, 'p');
    Press(h, Qt::Key_Space);
    EXPECT_TRUE(h.core.TimerOn && h.timerActive);
    EXPECT_EQ(h.Player()->state, 'r');

    // Music the first Space did not pause stays as it is.
    h.Player()->state = 'p';
    // The player is already paused and resumeWanted is false, so the pause key must not resume it,
    // while the timer still comes back.
    h.Player()->resumeWanted = false;
    Press(h, Qt::Key_Pause);
    Press(h, Qt::Key_Pause);
    EXPECT_EQ(h.Player()->state, 'p');
    EXPECT_TRUE(h.core.TimerOn);
}

// Return and Enter first close a shown panel; they end the show only when no panel is shown.
TEST(ShowKeys, EnterHidesThePanelThenEndsTheShow) {
    Harness h;
    ThreePages(h);
    Press(h, Qt::Key_M);
    ASSERT_TRUE(h.media->PanelShown());
    EXPECT_EQ(Press(h, Qt::Key_Return), KeyOutcome::Handled);
    EXPECT_FALSE(h.media->PanelShown());
    EXPECT_EQ(Press(h, Qt::Key_Enter), KeyOutcome::Exit);
}

TEST(ShowKeys, ArrowsStepOutsideGalleryModeOnly) {
    Harness h;
    ThreePages(h);
    Press(h, Qt::Key_Right);
    EXPECT_EQ(h.view.Page, 2);
    // From page 1, Right goes to 2; two Lefts go to 1 and then wrap to the last page, 3.
    Press(h, Qt::Key_Left);
    Press(h, Qt::Key_Left);
    EXPECT_EQ(h.view.Page, 3);
    h.media->ToggleGalleryMode();
    ASSERT_TRUE(h.core.GalleryMode);
    // In gallery mode the arrows leave the page alone.
    Press(h, Qt::Key_Right);
    Press(h, Qt::Key_Left);
    EXPECT_EQ(h.view.Page, 3);
    // F7 and F8 work in gallery mode and nowhere else.
    Press(h, Qt::Key_F7);
    Press(h, Qt::Key_F8);
    h.media->ToggleGalleryMode();
    Press(h, Qt::Key_F7);
    // F7 and F8 reach the renderer as commands 110 and 96; the last F7, outside gallery mode,
    // sends nothing.
    EXPECT_EQ(h.Only("gallery: command"), (Log{"gallery: command 110", "gallery: command 96"}));
}

TEST(ShowKeys, CtrlArrowsDriveTheMusic) {
    // state is the player's state before the key. With 'x' and a play directory, Ctrl+Right starts
    // that directory; otherwise it steps to the next track.
    struct Case { const char* name; int key; const char* playDir; char state; Log music; };
    const Case cases[] = {
        {"starts_play_dir", Qt::Key_Right, "/music", 'x', {"music: play dir"}},
        {"next", Qt::Key_Right, "/music", 'r', {"music: next"}},
        {"next_without_dir", Qt::Key_Right, "", 'x', {"music: next"}},
        {"previous", Qt::Key_Left, "", 'r', {"music: prev"}},
        {"play_pause", Qt::Key_Down, "", 'r', {"music: pause"}},
    };
    for (const Case& c : cases) {
        Harness h;
        ThreePages(h);
        h.media->TogglePlayerPanel();  // made, then closed: the key shows it again
        h.media->ClosePanel();
        h.Player()->playDir = c.playDir;
        h.Player()->state = c.state;
        // Clears what making and closing the panel logged, so only the key's own entries are
        // compared.
        h.log.clear();
        EXPECT_EQ(Press(h, c.key, true), KeyOutcome::Handled);
        EXPECT_EQ(h.Only("music: "), c.music) << c.name;
    }
    // With no player yet the key makes one and shows it.
    Harness fresh;
    fresh.album.playDir = "/music";
    Press(fresh, Qt::Key_Right, true);
    ASSERT_NE(fresh.Player(), nullptr);
    EXPECT_TRUE(fresh.media->PanelShown());
    EXPECT_EQ(fresh.Only("music: ").back(), "music: play dir");
}

TEST(ShowKeys, UpAndDownWalkThroughViewsAndZoom) {
    Harness h;
    ThreePages(h);
    Press(h, Qt::Key_Down);  // page view: nothing
    EXPECT_FALSE(h.view.SingleView);
    Press(h, Qt::Key_Up);
    EXPECT_TRUE(h.view.SingleView);
    // Single view opens on the first filled slot of the held page, slot 1 of page 1.
    EXPECT_EQ(std::make_pair(h.view.Page, h.view.Slot), std::make_pair(1, 1));
    Press(h, Qt::Key_Up);
    EXPECT_TRUE(h.Has("zoom"));
    h.view.Zoom = 2;  // as the zoom leaves it
    // Down first undoes one zoom step, 2 to 1, and stays in single view; the next Down leaves
    // single view and sets zoom back to 0.
    Press(h, Qt::Key_Down);
    EXPECT_EQ(h.view.Zoom, 1);
    EXPECT_TRUE(h.view.SingleView);
    Press(h, Qt::Key_Down);
    EXPECT_FALSE(h.view.SingleView);
    EXPECT_EQ(h.view.Zoom, 0);
}

// Single view lands on slot 1, page 1's first filled slot, while page view keeps slot -1. In
// gallery mode, S asks the renderer for page 1, slot 0.
TEST(ShowKeys, SGoesToPageOneInEveryView) {
    for (bool single : {false, true}) {
        Harness h;
        ThreePages(h);
        h.album.LoadPage(3);
        h.view.Page = 3;
        h.view.SingleView = single;
        h.view.Slot = single ? 8 : -1;
        Press(h, Qt::Key_S);
        EXPECT_EQ(h.view.Page, 1);
        EXPECT_EQ(h.view.Slot, single ? 1 : -1);
    }
    Harness g;
    ThreePages(g);
    g.media->ToggleGalleryMode();
    Press(g, Qt::Key_S);
    EXPECT_TRUE(g.Has("gallery: go to 1,0"));
}

// Leaving gallery mode with F5 advances the show one page. When the renderer fails to initialise,
// G leaves gallery mode and auto-walk off and advances instead.
TEST(ShowKeys, GalleryKeyEntersWalkingOrAdvancesWhenItCannot) {
    Harness h;
    ThreePages(h);
    Press(h, Qt::Key_G);
    EXPECT_TRUE(h.core.GalleryMode && h.core.AutoWalk);
    Press(h, Qt::Key_F5);
    EXPECT_FALSE(h.core.GalleryMode);
    EXPECT_EQ(h.view.Page, 2);  // leaving advances the show

    showtest::Parts failing;
    failing.rendererInits = {false};
    Harness f(failing);
    ThreePages(f);
    Press(f, Qt::Key_G);
    EXPECT_FALSE(f.core.GalleryMode || f.core.AutoWalk);
    EXPECT_EQ(f.view.Page, 2);
}

// Plain F9 only toggles the colours; Ctrl+F9, F10 and Ctrl+Home also repaint, and that repaint
// composes once.
TEST(ShowKeys, ColourAndRecomposeKeys) {
    struct Case { int key; bool ctrl; Log log; };
    const Case cases[] = {
        {Qt::Key_F9, false, {"colours on"}},
        {Qt::Key_F9, true, {"colours on", "repaint"}},
        {Qt::Key_F10, false, {"repaint"}},
        {Qt::Key_Home, true, {"repaint"}},
    };
    for (const Case& c : cases) {
        Harness h;
        ThreePages(h);
        Press(h, c.key, c.ctrl);
        EXPECT_EQ(h.log, c.log) << std::hex << c.key;
        // Exactly one composition when the last log entry is a repaint, none otherwise.
        EXPECT_EQ(h.compositions, c.log.back() == "repaint" ? 1 : 0);
    }
}

// No album pages are set here. Code 101 repaints without composing, while 111 repaints and
// composes. 404 toggles the colours, 444 logs colour step 303, and 808, 888 and 7 log nothing.
TEST(ShowKeys, NotifyCodes) {
    struct Case { int code; Log log; int compositions; };
    const Case cases[] = {
        {101, {"repaint"}, 0}, {111, {"repaint"}, 1}, {404, {"colours on"}, 0},
        {444, {"colour step 303"}, 0}, {808, {}, 0}, {888, {}, 0}, {7, {}, 0},
    };
    for (const Case& c : cases) {
        Harness h;
        OnShowNotify(*h.controls, c.code);
        EXPECT_EQ(h.log, c.log) << c.code;
        EXPECT_EQ(h.compositions, c.compositions) << c.code;
    }
}

}  // namespace
