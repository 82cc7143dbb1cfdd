/*
 * Decides, for a mouse event, whether the screensaver closes and what the cursor does; only mode
 * 'S' can close. A move closes once armed and the pointer strays past the threshold on either
 * axis, unless the player panel is visible. A click closes once armed, except a left click inside
 * the visible panel.
 */
#include "show/show_exit.h"

#include <cstdlib>

namespace {

// With a threshold of 22 and mouseRef at (100, 100), a move to (123, 100) counts but one to (122,
// 100) does not.
bool TravelledTooFar(const ExitInput& in) {
    return std::abs(in.pos.x() - in.mouseRef.x()) > in.threshold ||
           std::abs(in.pos.y() - in.mouseRef.y()) > in.threshold;
}

// Edges count as inside, the far ones included.
bool Inside(const QRect& r, QPoint p) {
    return p.x() >= r.left() && p.x() <= r.left() + r.width() && p.y() >= r.top() &&
           p.y() <= r.top() + r.height();
}

}  // namespace

ExitDecision DecideMouseExit(ShowMouse event, const ExitInput& in) {
    if (in.mode != 'S') return {};
    switch (event) {
    case ShowMouse::Move:
        if (in.panelExists && in.panelVisible) return {false, ExitCursor::Arrow};
        if (in.panelExists) return {in.armed && TravelledTooFar(in), ExitCursor::Keep};
        return {in.armed && TravelledTooFar(in), ExitCursor::Blank};
    case ShowMouse::LeftDown:
        if (in.panelExists && in.panelVisible && Inside(in.panelRect, in.pos)) return {};
        return {in.armed, ExitCursor::Keep};
    case ShowMouse::RightDown:
        return {in.armed, ExitCursor::Keep};
    }
    return {};
}
