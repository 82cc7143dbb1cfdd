/*
 * Checks how the program reads its command line. Table cases turn one joined line into a switch
 * letter, a window handle and the action it leads to. Other cases read the text of
 * XSCREENSAVER_WINDOW as an id and show that the program's own path never picks the mode. One case
 * starts the real program offscreen with toolkit options in front of the switch. The last reads,
 * before any QApplication exists, which platform and X display Qt would take and what is left of
 * the line once Qt's options are gone.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cctype>
#include <vector>

#include "tests/app/program_run.h"

namespace {

using Action = TCommandLine::Action;

// One parsed line: args is everything after the program's path; mode is the upper-cased switch
// letter, ' ' when the line is empty and 0 when "/" carries no letter.
struct LineCase {
    const char* args;
    char mode;
    uint64_t handle;
    Action action;
};

// Each LineCase below becomes its own test of this fixture.
class CommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, ModeHandleAndAction) {
    const LineCase& c = GetParam();
    const TCommandLine cmd = ParseCommandLine(c.args);
    EXPECT_EQ(cmd.Mode, c.mode);
    EXPECT_EQ(cmd.Handle, c.handle);
    // Decide() depends on both fields together: "/p" with handle 0 ends, while "/p 4198" previews.
    EXPECT_EQ(cmd.Decide(), c.action);
}

// The cases pin down these rules. A decimal or 0x/0X handle is read, and one too large in either
// form is held at 1 << 40. "--root" or "--window-id" makes the mode 'S' and hosts the show, but
// only when it comes first, so "/c --root" stays Config. A bare "--window-id" ends the program,
// and "-rooted" is not "--root".
INSTANTIATE_TEST_SUITE_P(Switches, CommandLine, ::testing::Values(
    LineCase{"", ' ', 0, Action::Config},
    LineCase{"/c", 'C', 0, Action::Config},
    LineCase{"/c:1234", 'C', 1234, Action::Config},
    LineCase{"/S", 'S', 0, Action::Show},
    LineCase{"/s", 'S', 0, Action::Show},
    LineCase{"-S", 'S', 0, Action::Show},
    LineCase{"-s", 'S', 0, Action::Show},
    LineCase{"/p:4198", 'P', 4198, Action::Preview},
    LineCase{"/P 4198", 'P', 4198, Action::Preview},
    LineCase{"-p4198", 'P', 4198, Action::Preview},
    LineCase{"/l 1234", 'L', 1234, Action::Preview},
    LineCase{"/p", 'P', 0, Action::End},
    LineCase{"/p 0", 'P', 0, Action::End},
    LineCase{"/x", 'X', 0, Action::End},
    LineCase{"/", 0, 0, Action::End},
    LineCase{"/s 12 34", 'S', 12, Action::Show},
    LineCase{"/p 99999999999999999999999", 'P', uint64_t(1) << 40, Action::Preview},
    LineCase{"/p 0x3a00007", 'P', 0x3a00007, Action::Preview},
    LineCase{"/P:0X3A00007", 'P', 0x3a00007, Action::Preview},
    LineCase{"-p0xffFF", 'P', 0xffff, Action::Preview},
    LineCase{"/p 0x", 'P', 0, Action::End},
    LineCase{"/p 0xg1", 'P', 0, Action::End},
    LineCase{"/p 0x10000000000000000000", 'P', uint64_t(1) << 40, Action::Preview},
    LineCase{"--root", 'S', 0, Action::InHost},
    LineCase{"-root", 'S', 0, Action::InHost},
    LineCase{"-ROOT", 'S', 0, Action::InHost},
    LineCase{"--root /c", 'S', 0, Action::InHost},
    LineCase{"/c --root", 'C', 0, Action::Config},
    LineCase{"-rooted", 'R', 0, Action::End},
    LineCase{"--window-id 0x3a00007", 'S', 0x3a00007, Action::InHost},
    LineCase{"-window-id 4198", 'S', 4198, Action::InHost},
    LineCase{"--window-id=4198", 'S', 4198, Action::InHost},
    LineCase{"--window-id", 'S', 0, Action::End},
    LineCase{"--window-id /p 77", 'S', 0, Action::End},
    LineCase{"-window-idx 5", 'W', 5, Action::End},
    LineCase{"/s --window-id 5", 'S', 5, Action::Show}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
        // The index keeps the names unique where the args differ only in punctuation, as "/S" and
        // "-S" both give "_S". "/p:4198", at index 7, becomes "line7__p_4198".
        std::string name = "line" + std::to_string(info.index) + "_";
        // The cast to unsigned char keeps isalnum defined for bytes above 127.
        for (const char* p = info.param.args; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// XSCREENSAVER_WINDOW holds the id and nothing else.
TEST(CommandLine, WindowIdText) {
    // Unlike the switch's handle, these ids are never held at a bound. Zero, a sign, trailing text
    // and anything above 32 bits (0x100000000) all give no id, while surrounding blanks are
    // allowed.
    const std::pair<const char*, std::optional<uint64_t>> cases[] = {
        {"4198", 4198}, {"0x3a00007", 0x3a00007}, {" 0X1f ", 0x1f}, {"", std::nullopt}, {"0", std::nullopt},
        {"0x", std::nullopt}, {"12ab", std::nullopt}, {"-5", std::nullopt}, {"window", std::nullopt},
        {"0x100000000", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& [text, id] : cases) EXPECT_EQ(ParseWindowId(text), id) << text;
}

// The path holds slashes and dashes, as in "/x/y-z", which must not be read as "/x" or "-z"; with
// no switch after it the action is Config.
TEST(CommandLine, ProgramPathNeverPicksTheMode) {
    const char* show[] = {"/opt/my-tool/bin/tavross", "/s"};
    EXPECT_EQ(ParseCommandLine(JoinArguments(2, show)).Decide(), Action::Show);
    const char* none[] = {"/home/a-b/tavross"};
    EXPECT_EQ(ParseCommandLine(JoinArguments(1, none)).Decide(), Action::Config);
    const char* preview[] = {"/x/y-z", "/p", "77"};
    const TCommandLine cmd = ParseCommandLine(JoinArguments(3, preview));
    EXPECT_EQ(cmd.Mode, 'P');
    EXPECT_EQ(cmd.Handle, 77u);
}

// The toolkit's own options come before the switch and are not it: "-session" and "-style" would
// otherwise read as "/s" and start the show instead of ending at once on "/x".
TEST(CommandLine, ToolkitOptionsAreNotTheSwitch) {
    // Each line ends at once only if the switch is found past Qt's options. "/x" ends the program,
    // and "/p 0x0" ends it because its handle is 0.
    const QStringList lines[] = {
        {"-session", "abc", "/x"},
        {"-style", "fusion", "/x"},
        {"-stylesheet", "none.qss", "/p", "0x0"},
    };
    for (const QStringList& args : lines) {
        QTemporaryDir home;
        // A separate home for each run, so no settings file of the user is read or written.
        QProcessEnvironment env = OwnHomeEnvironment(home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess program;
        EXPECT_TRUE(RunToEnd(program, args, env)) << args.join(' ').toStdString() << " did not end at once";
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
}

// Before QApplication exists: whether X11 is the only platform Qt would try and which X display
// it would open there, and what is left of the line once Qt and its X11 platform have taken their
// options.
struct ToolkitCase {
    // The test prepends the path itself before parsing.
    std::vector<const char*> args;  // after the program's path
    // The value QT_QPA_PLATFORM would hold, or "" when unset.
    const char* platformEnv;
    // True only when X11 is the one platform Qt would try.
    bool x11;
    // The display Qt would open, "" when none is given or X11 is not the target.
    const char* display;
    // The line left once Qt's and its X11 options are taken, without the program's path.
    const char* rest;
    const char* sessionType = "";  // XDG_SESSION_TYPE
    // Whether a Wayland compositor could be reached; without one, a Wayland session falls back to
    // X11 alone.
    bool waylandSocket = true;
};

TEST(CommandLine, ToolkitTargetAndOptions) {
    // Worked rules: "XCB;xcb:nograb" is X11 only, since case and ":options" do not matter.
    // "xcb;offscreen" is not, because a second platform could be tried. A "-platform" on the line
    // beats the environment. Of two display options the last wins, so ":7" then "host:3" gives
    // "host:3". "-display" counts only when X11 is the target.
    const ToolkitCase cases[] = {
        {{"/s"}, "", true, "", "/s"},
        {{"/s"}, "offscreen", false, "", "/s"},
        {{"/s"}, "xcb:nograb", true, "", "/s"},
        {{"/s"}, "XCB;xcb:nograb", true, "", "/s"},
        {{"/s"}, "xcb;offscreen", false, "", "/s"},
        {{"/s"}, "offscreen;xcb", false, "", "/s"},
        {{"-platform", "xcb", "/s"}, "offscreen", true, "", "/s"},
        {{"--platform", "offscreen", "/c"}, "", false, "", "/c"},
        {{"/p", "12", "-platform", "offscreen"}, "xcb", false, "", "/p 12"},
        {{"-display", ":7", "/s"}, "", true, ":7", "/s"},
        {{"--display", ":7", "-display", "host:3", "/x"}, "", true, "host:3", "/x"},
        {{"-display", ":7", "/s"}, "offscreen", false, "", "/s"},
        {{"-platform"}, "", true, "", ""},
        {{"-session", "abc", "-name", "n", "-visual", "33", "/x"}, "", true, "", "/x"},
        {{"--style=fusion", "-stylesheet=a.qss", "-qmljsdebugger=port:1", "-reverse", "/c"}, "", true, "", "/c"},
        {{"-geometry", "9x9", "-title", "t", "-icon", "i", "-nograb", "-widgetcount", "/p", "5"}, "", true, "", "/p 5"},
        // Qt leaves these: they are the program's.
        {{"-session=x", "-sync", "/s"}, "", true, "", "-session=x -sync /s"},
        {{"-window-id", "5"}, "", true, "", "-window-id 5"},
        {{"--root"}, "", true, "", "--root"},
        // A Wayland session puts Wayland first, with X11 behind it; the other sessions leave X11.
        {{"/s"}, "", false, "", "/s", "wayland"},
        {{"-display", ":7", "/c"}, "", false, "", "/c", "wayland"},
        {{"/s"}, "xcb", true, "", "/s", "wayland"},
        {{"-platform", "xcb", "-display", ":7", "/s"}, "", true, ":7", "/s", "wayland"},
        {{"/s"}, "", true, "", "/s", "x11"},
        // Without a compositor to reach, Wayland fails as Qt tries it and only X11 is left.
        {{"/s"}, "", true, "", "/s", "wayland", false},
        {{"-display", ":7", "/c"}, "", true, ":7", "/c", "wayland", false},
        {{"/s"}, "wayland;xcb", true, "", "/s", "", false},
        {{"/s"}, "wayland", false, "", "/s", "", false},
        {{"/s"}, "wayland;offscreen", false, "", "/s", "", false},
        {{"-display", ":7", "/s"}, "", true, ":7", "/s", "tty"},
    };
    for (const ToolkitCase& c : cases) {
        std::vector<const char*> argv{"/usr/bin/tavross"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const QString line = JoinArguments(int(argv.size()), argv.data());
        // The environment's values come in as arguments, so the test sets no variable for them.
        const ToolkitTarget target = ReadToolkitTarget(int(argv.size()), argv.data(), c.platformEnv, c.sessionType, c.waylandSocket);
        EXPECT_EQ(target.x11, c.x11) << line.toStdString() << " with " << c.platformEnv << " in " << c.sessionType;
        EXPECT_EQ(target.display, c.display) << line.toStdString() << " with " << c.platformEnv << " in " << c.sessionType;
        EXPECT_EQ(JoinArgumentsWithoutToolkitOptions(int(argv.size()), argv.data()), c.rest) << line.toStdString();
    }
}

}  // namespace
