#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cctype>

namespace {

using Action = TCommandLine::Action;

struct LineCase {
    const char* args;
    char mode;
    uint64_t handle;
    Action action;
};

class CommandLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, ModeHandleAndAction) {
    const LineCase& c = GetParam();
    const TCommandLine cmd = ParseCommandLine(c.args);
    EXPECT_EQ(cmd.Mode, c.mode);
    EXPECT_EQ(cmd.Handle, c.handle);
    EXPECT_EQ(cmd.Decide(), c.action);
}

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
    LineCase{"/p 0x10000000000000000000", 'P', uint64_t(1) << 40, Action::Preview}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
        std::string name = "line" + std::to_string(info.index) + "_";
        for (const char* p = info.param.args; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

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
    const QStringList lines[] = {
        {"-session", "abc", "/x"},
        {"-style", "fusion", "/x"},
        {"-stylesheet", "none.qss", "/p", "0x0"},
    };
    for (const QStringList& args : lines) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(TAVROSS_EXE, args);
        ASSERT_TRUE(program.waitForStarted());
        const bool ended = program.waitForFinished(60000);
        if (!ended) program.kill(), program.waitForFinished();
        EXPECT_TRUE(ended) << args.join(' ').toStdString() << " did not end at once";
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
}

}  // namespace
