#include "app/command_line.h"

#include <gtest/gtest.h>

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
    LineCase{"/p 99999999999999999999999", 'P', uint64_t(1) << 40, Action::Preview}),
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

}  // namespace
