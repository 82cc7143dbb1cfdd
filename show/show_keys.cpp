/*
 * Runs show key presses through a table searched from the top. FindShowKey returns the first row
 * whose key matches and whose Ctrl need fits. DispatchShowKey runs that row's action with its
 * argument, and a key with no row gives Exit. ShowKeyEnds gives the same answer without acting.
 * OnShowNotify routes the windows' notify codes to the same controls.
 */
#include "show/show_keys.h"

#include <Qt>
#include <iterator>

#include "core/TAppCore.h"
#include "show/show_media.h"
#include "show/show_sequence.h"

namespace {

void Recompose(ShowControls& s) {
    s.view.Relayout = true;
    s.port.Repaint();
}

KeyOutcome Nothing(ShowControls&, int) { return KeyOutcome::Handled; }

// The core's TimerOn decides the direction. Pausing stops the timer and pauses the player only if
// its queried state is 'r'. Resuming starts the timer and restarts the player only when it reports
// that a resume is wanted.
KeyOutcome PauseResume(ShowControls& s, int) {
    ShowMusicPlayer* player = s.media.Panel();
    if (s.core.TimerOn) {
        s.seq.StopTimer();
        if (player) {
            player->QueryState();
            if (player->PlayState() == 'r') player->TogglePlay();
        }
    } else {
        s.seq.StartTimer();
        if (player && player->ResumeWanted()) player->TogglePlay();
    }
    return KeyOutcome::Handled;
}

// Enter ends the show only while no panel is shown; otherwise the press toggles the shown panel,
// which hides it.
bool EnterEnds(const ShowControls& s) { return !s.media.PanelShown(); }

KeyOutcome EnterKey(ShowControls& s, int) {
    if (EnterEnds(s)) return KeyOutcome::Exit;
    s.media.TogglePlayerPanel();
    return KeyOutcome::Handled;
}

// The table passes 2 for Right and 1 for Left straight to StepShow; in gallery mode the arrows do
// nothing here.
KeyOutcome StepKey(ShowControls& s, int direction) {
    if (!s.core.GalleryMode) s.seq.StepShow(direction);
    return KeyOutcome::Handled;
}

KeyOutcome MusicKey(ShowControls& s, int step) {
    if (!s.media.Panel()) s.media.TogglePlayerPanel();
    if (ShowMusicPlayer* player = s.media.Panel()) StepMusic(*player, step);
    return KeyOutcome::Handled;
}

// Up ends the show on page 0. Otherwise it clears the slot and enters single view from the page
// view outside gallery mode, and zooms the photo in any other case.
bool UpEnds(const ShowControls& s) { return s.view.Page == 0; }

KeyOutcome UpKey(ShowControls& s, int) {
    if (UpEnds(s)) return KeyOutcome::Exit;
    if (!s.view.SingleView && !s.core.GalleryMode) {
        s.view.Slot = -1;
        s.seq.EnterSingleView();
    } else {
        s.port.ZoomPhoto();
    }
    return KeyOutcome::Handled;
}

// Only single view reacts: a zoomed photo goes back to zoom 1 first, and only an unzoomed view
// outside gallery mode leaves single view.
KeyOutcome DownKey(ShowControls& s, int) {
    if (!s.view.SingleView) return KeyOutcome::Handled;
    if (s.view.Zoom > 1) {
        s.view.Zoom = 1;
        Recompose(s);
    } else if (!s.core.GalleryMode) {
        s.seq.LeaveSingleView();
    }
    return KeyOutcome::Handled;
}

// The port may hold back entry to gallery mode, and the key is then used up. If the switch leaves
// GalleryMode false (left, or entry failed), the show advances; entering switches auto walk on if
// it was off.
KeyOutcome GalleryKey(ShowControls& s, int) {
    if (!s.core.GalleryMode && s.port.HoldGalleryKey()) return KeyOutcome::Handled;
    s.media.ToggleGalleryMode();
    if (!s.core.GalleryMode)
        s.seq.AdvanceShow();
    else if (!s.core.AutoWalk)
        s.media.ToggleAutoWalk();
    return KeyOutcome::Handled;
}

KeyOutcome GalleryCommandKey(ShowControls& s, int code) {
    if (s.core.GalleryMode && s.media.Renderer()) {
        s.media.Renderer()->Command(code);
        s.port.Repaint();
    }
    return KeyOutcome::Handled;
}

KeyOutcome ColorKey(ShowControls& s, int recompose) {
    s.port.ToggleColorAnimation();
    if (recompose) Recompose(s);
    return KeyOutcome::Handled;
}

KeyOutcome RecomposeKey(ShowControls& s, int) {
    Recompose(s);
    return KeyOutcome::Handled;
}

KeyOutcome TitlesKey(ShowControls& s, int) {
    s.media.ToggleTitles();
    return KeyOutcome::Handled;
}

KeyOutcome PanelKey(ShowControls& s, int) {
    s.media.TogglePlayerPanel();
    return KeyOutcome::Handled;
}

KeyOutcome FirstPageKey(ShowControls& s, int) {
    s.seq.FirstPage();
    return KeyOutcome::Handled;
}

KeyOutcome VideoKey(ShowControls& s, int) {
    s.media.PlayVideo(-1, false, false, true);
    return KeyOutcome::Handled;
}

// The first fitting row wins, so Ctrl+Down reaches the music row before the Without-only Down row.
// Ctrl alone has its own row so that pressing it does not end the show.
constexpr KeyRow kShowKeys[] = {
    {Qt::Key_Control, CtrlNeed::Either, Nothing, 0},
    {Qt::Key_Space, CtrlNeed::Either, PauseResume, 0},
    {Qt::Key_Pause, CtrlNeed::Either, PauseResume, 0},
    {Qt::Key_Return, CtrlNeed::Either, EnterKey, 0, EnterEnds},
    {Qt::Key_Enter, CtrlNeed::Either, EnterKey, 0, EnterEnds},
    {Qt::Key_Right, CtrlNeed::Without, StepKey, 2},
    {Qt::Key_Left, CtrlNeed::Without, StepKey, 1},
    {Qt::Key_Right, CtrlNeed::With, MusicKey, MusicStep::Next},
    {Qt::Key_Left, CtrlNeed::With, MusicKey, MusicStep::Prev},
    {Qt::Key_Down, CtrlNeed::With, MusicKey, MusicStep::PlayPause},
    {Qt::Key_Up, CtrlNeed::Either, UpKey, 0, UpEnds},
    {Qt::Key_Down, CtrlNeed::Without, DownKey, 0},
    {Qt::Key_G, CtrlNeed::Either, GalleryKey, 0},
    {Qt::Key_F5, CtrlNeed::Either, GalleryKey, 0},
    {Qt::Key_F7, CtrlNeed::Either, GalleryCommandKey, 110},  // "n": the previous gallery
    {Qt::Key_F8, CtrlNeed::Either, GalleryCommandKey, 96},   // "`": the next gallery
    {Qt::Key_F9, CtrlNeed::Without, ColorKey, 0},
    {Qt::Key_F9, CtrlNeed::With, ColorKey, 1},
    {Qt::Key_F10, CtrlNeed::Either, RecomposeKey, 0},
    {Qt::Key_Home, CtrlNeed::Either, RecomposeKey, 0},
    {Qt::Key_T, CtrlNeed::Either, TitlesKey, 0},
    {Qt::Key_M, CtrlNeed::Either, PanelKey, 0},
    {Qt::Key_S, CtrlNeed::Either, FirstPageKey, 0},
    {Qt::Key_V, CtrlNeed::Either, VideoKey, 0},
};

// Either fits both states; With needs ctrl true and Without needs it false.
bool Fits(CtrlNeed need, bool ctrl) {
    return need == CtrlNeed::Either || (need == CtrlNeed::With) == ctrl;
}

const KeyRow* FindShowKey(int key, bool ctrl) {
    for (const KeyRow& row : kShowKeys)
        if (row.key == key && Fits(row.ctrl, ctrl)) return &row;
    return nullptr;
}

}  // namespace

// A player in state 'x' with a play directory it has not scanned starts that directory whatever
// the step. Otherwise Next and Prev change track and any other value toggles play.
void StepMusic(ShowMusicPlayer& player, int step) {
    player.QueryState();
    if (player.PlayState() == 'x' && !player.PlayDir().isEmpty() && !player.DirScanned())
        player.PlayDirectory();
    else if (step == MusicStep::Next)
        player.NextTrack();
    else if (step == MusicStep::Prev)
        player.PrevTrack();
    else
        player.TogglePlay();
}

KeyOutcome DispatchShowKey(ShowControls& show, int key, bool ctrl) {
    const KeyRow* row = FindShowKey(key, ctrl);
    return row ? row->act(show, row->arg) : KeyOutcome::Exit;
}

// A key without a row always ends the show; a row ends it only when its ends check holds now, such
// as Up on page 0.
bool ShowKeyEnds(const ShowControls& show, int key, bool ctrl) {
    const KeyRow* row = FindShowKey(key, ctrl);
    return !row || (row->ends && row->ends(show));
}

// ColorsAgain asks for a colour step with the recompute code 303, which works the offsets out
// again at the current step.
void OnShowNotify(ShowControls& show, int code) {
    switch (code) {
    case ShowNotifyCode::Repaint:
        show.port.Repaint();
        break;
    case ShowNotifyCode::Recompose:
        Recompose(show);
        break;
    case ShowNotifyCode::ToggleColors:
        show.port.ToggleColorAnimation();
        break;
    case ShowNotifyCode::ColorsAgain:
        show.port.ColorStep(303);
        break;
    case ShowNotifyCode::ClosePanel:
        show.media.ClosePanel();
        break;
    case ShowNotifyCode::PanelAsWanted:
        show.media.FollowPanelWanted();
        break;
    default:
        break;
    }
}
