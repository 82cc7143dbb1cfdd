#pragma once
// When mouse input ends the screensaver, and what happens to the cursor. Keys go through the
// command key table first (core/show_keys.h); a key it does not handle ends the show the same
// way, once armed. Nothing ends the preview but its host.
#include <QPoint>
#include <QRect>

enum class ShowMouse { Move, LeftDown, RightDown };

struct ExitInput {
    char mode = 'S';
    bool armed = false;        // set by the first paint
    bool panelExists = false;  // the music player's panel
    bool panelVisible = false;
    QRect panelRect;           // in window coordinates
    QPoint pos;                // the event's point in window coordinates
    QPoint mouseRef;           // where travel is measured from
    int threshold = 22;
};

enum class ExitCursor { Keep, Arrow, Blank };

struct ExitDecision {
    bool close = false;
    ExitCursor cursor = ExitCursor::Keep;
    bool operator==(const ExitDecision&) const = default;
};

ExitDecision DecideMouseExit(ShowMouse event, const ExitInput& in);
