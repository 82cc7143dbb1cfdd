// When mouse input ends the show, and how the preview follows its host.
#include <gtest/gtest.h>

#include "show/preview_follow.h"
#include "show/show_exit.h"

namespace {

// One row of the table: the mouse event, the show mode character ('S' or 'P' below), whether the
// show is armed, whether a panel exists and is visible, the pointer position, and the decision
// expected.
struct ExitCase {
    const char* name;
    ShowMouse event;
    char mode;
    bool armed;
    bool panel, panelVisible;
    QPoint pos;
    ExitDecision expect;
};

class MouseExit : public ::testing::TestWithParam<ExitCase> {};

// Every row shares one panel rectangle and the reference point (100,100) that movement is measured
// from; only the row's own fields vary.
TEST_P(MouseExit, Decides) {
    const ExitCase& c = GetParam();
    ExitInput in;
    in.mode = c.mode;
    in.armed = c.armed;
    in.panelExists = c.panel;
    in.panelVisible = c.panelVisible;
    in.panelRect = QRect(500, 520, 300, 80);
    in.pos = c.pos;
    in.mouseRef = QPoint(100, 100);
    EXPECT_EQ(DecideMouseExit(c.event, in), c.expect);
}

// Shorthands for decisions that leave the cursor as it is: kStay keeps the show, kClose ends it.
constexpr ExitDecision kStay{false, ExitCursor::Keep};
constexpr ExitDecision kClose{true, ExitCursor::Keep};

// Each row is named after its case. The move rows fix the threshold: 22 pixels from (100,100) on
// both axes stays, 23 on either axis closes. The far-edge row expects (800,600) to count as on the
// panel, although it is one past the rectangle's right() of 799 and bottom() of 599. In preview
// mode 'P' no event closes.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseExit,
    ::testing::Values(
        ExitCase{"move_22_both_axes", ShowMouse::Move, 'S', true, false, false, {122, 78}, {false, ExitCursor::Blank}},
        ExitCase{"move_23_x", ShowMouse::Move, 'S', true, false, false, {123, 100}, {true, ExitCursor::Blank}},
        ExitCase{"move_23_y_up", ShowMouse::Move, 'S', true, false, false, {100, 77}, {true, ExitCursor::Blank}},
        ExitCase{"move_before_first_paint", ShowMouse::Move, 'S', false, false, false, {400, 400}, {false, ExitCursor::Blank}},
        ExitCase{"move_panel_visible", ShowMouse::Move, 'S', true, true, true, {400, 400}, {false, ExitCursor::Arrow}},
        ExitCase{"move_panel_hidden", ShowMouse::Move, 'S', true, true, false, {400, 400}, kClose},
        ExitCase{"left_off_panel", ShowMouse::LeftDown, 'S', true, true, true, {10, 10}, kClose},
        ExitCase{"left_on_panel", ShowMouse::LeftDown, 'S', true, true, true, {600, 550}, kStay},
        ExitCase{"left_on_panel_far_edge", ShowMouse::LeftDown, 'S', true, true, true, {800, 600}, kStay},
        ExitCase{"left_on_hidden_panel", ShowMouse::LeftDown, 'S', true, true, false, {600, 550}, kClose},
        ExitCase{"left_before_first_paint", ShowMouse::LeftDown, 'S', false, false, false, {10, 10}, kStay},
        ExitCase{"right_on_panel", ShowMouse::RightDown, 'S', true, true, true, {600, 550}, kClose},
        ExitCase{"right_before_first_paint", ShowMouse::RightDown, 'S', false, false, false, {10, 10}, kStay},
        ExitCase{"preview_move", ShowMouse::Move, 'P', true, false, false, {900, 900}, kStay},
        ExitCase{"preview_click", ShowMouse::RightDown, 'P', true, false, false, {10, 10}, kStay}),
    [](const ::testing::TestParamInfo<ExitCase>& i) { return std::string(i.param.name); });

// FollowHost takes the host's state (or none when the host is gone), whether the preview has
// painted, and the preview's own size; a default PreviewDecision means nothing to do.
TEST(PreviewFollow, TakesTheHostsSizeAndClosesWithIt) {
    using platform::X11HostState;
    struct Case {
        const char* name;
        std::optional<X11HostState> host;
        bool painted;
        QSize own;
        PreviewDecision expect;
    };
    // A hidden host closes the preview only once the preview has painted; before that the preview
    // is resized to the host, here from 640x480 to 152x112.
    const Case cases[] = {
        {"host_gone", std::nullopt, false, {152, 112}, {PreviewStep::Close, {}}},
        {"same_size", X11HostState{152, 112, true}, true, {152, 112}, {}},
        {"host_grew", X11HostState{300, 200, true}, true, {152, 112}, {PreviewStep::Resize, {300, 200}}},
        {"hidden_after_paint", X11HostState{152, 112, false}, true, {152, 112}, {PreviewStep::Close, {}}},
        {"not_mapped_yet", X11HostState{152, 112, false}, false, {640, 480}, {PreviewStep::Resize, {152, 112}}},
    };
    // Each case puts its name in the failure message, because a plain loop gives no per-case test
    // name.
    for (const Case& c : cases) EXPECT_EQ(FollowHost(c.host, c.painted, c.own), c.expect) << c.name;
}

}  // namespace
