#pragma once
// The command keys of the full-screen show and the notify codes between the windows. Keys are
// a table of rows (key, Ctrl, action, argument); the first row that fits acts, and a key
// without a row ends the screensaver. The music player and the photo window pass their keys
// here too.
#include "show/show_view.h"

class ShowMedia;
class ShowMusicPlayer;
class ShowPort;
class ShowSequence;
class TAppCore;

// What the keys and codes act on.
struct ShowControls {
    ShowView& view;
    TAppCore& core;
    ShowSequence& seq;
    ShowMedia& media;
    ShowPort& port;
};

enum class KeyOutcome {
    Handled,
    Exit,  // ends the screensaver once the exit rules are armed
};

enum class CtrlNeed { Either, Without, With };

struct KeyRow {
    int key;  // Qt::Key
    CtrlNeed ctrl;
    KeyOutcome (*act)(ShowControls& show, int arg);
    int arg;
    // When the act ends the show instead of acting; none: never.
    bool (*ends)(const ShowControls& show) = nullptr;
};

// The Ctrl+arrow music keys of the show and the photo window: a play directory not yet scanned
// starts first; otherwise the next or previous track, or play and pause.
namespace MusicStep {
constexpr int Next = 0;
constexpr int Prev = 1;
constexpr int PlayPause = 2;
}  // namespace MusicStep
void StepMusic(ShowMusicPlayer& player, int step);

// Acts on one key press (mode "S" with input on).
KeyOutcome DispatchShowKey(ShowControls& show, int key, bool ctrl);
// Whether DispatchShowKey would end the show on this key, without acting on it.
bool ShowKeyEnds(const ShowControls& show, int key, bool ctrl);

// The codes callers send through the core's SaverNotify.
namespace ShowNotifyCode {
constexpr int Repaint = 101;
constexpr int Recompose = 111;
constexpr int ToggleColors = 404;
constexpr int ColorsAgain = 444;
constexpr int ClosePanel = 808;
constexpr int PanelAsWanted = 888;
}  // namespace ShowNotifyCode

// Unknown codes do nothing.
void OnShowNotify(ShowControls& show, int code);
