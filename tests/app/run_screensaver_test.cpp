#include <gtest/gtest.h>

#include <QFile>

#include "app/screensaver_app.h"
#include "core/TAppCore.h"
#include "show/TTavSS.h"
#include "tests/support/test_core.h"

namespace {

// A mode that ends at once must not even create the settings file.
TEST(RunScreenSaver, EndingModesTouchNoSetting) {
    for (const char* args : {"/x", "/", "/p", "/p 0", "/p 4198", "/l 77"}) {
        TestCore t;
        int asked = 0;
        TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}},
                    [&](uint64_t) { ++asked; return false; }, {}, {}, {}, {}, nullptr};
        EXPECT_EQ(RunScreenSaver(args, env), TCommandLine::Action::End) << args;
        EXPECT_FALSE(QFile::exists(t.config.Paths().userFile)) << args;
        EXPECT_EQ(t.random.Calls(), 0) << args;
        EXPECT_TRUE(t.prompt.calls.empty()) << args;
    }
}

TEST(RunScreenSaver, PreviewAsksForTheHostWindow) {
    TestCore t;
    uint64_t askedFor = 0;
    TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}},
                [&](uint64_t id) { askedFor = id; return true; }, {}, {}, {}, {}, nullptr};
    EXPECT_EQ(RunScreenSaver("/p:4198", env), TCommandLine::Action::Preview);
    EXPECT_EQ(askedFor, 4198u);
}

}  // namespace

namespace {

// The configuration dialog plugs in through the hook; without it the mode ends at once.
TEST(RunScreenSaver, ConfigurationRunsItsHookWhenGiven) {
    for (const char* args : {"/c", "", "/c:1234"}) {
        SCOPED_TRACE(args);
        TestCore t;
        TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, {}, {}, {}, {}, {}, nullptr};
        EXPECT_EQ(RunScreenSaver(args, env), TCommandLine::Action::Config);

        int runs = 0;
        env.runConfig = [&](const TCoreEnv& given) {
            ++runs;
            EXPECT_EQ(&given.config, &t.config);
        };
        EXPECT_EQ(RunScreenSaver(args, env), TCommandLine::Action::Config);
        EXPECT_EQ(runs, 1);
    }
}

}  // namespace

namespace {

// Screensavers name the window of their hack in the environment, or on the command line.
struct HostLine {
    const char* args;
    const char* environment;  // XSCREENSAVER_WINDOW; null: unset
    uint64_t expected;        // the window asked for; 0: none, the mode ends
};

class ShowInHost : public ::testing::TestWithParam<HostLine> {
protected:
    void TearDown() override { qunsetenv("XSCREENSAVER_WINDOW"); }
};

TEST_P(ShowInHost, AsksForTheNamedWindowAndRunsTheShowInsideIt) {
    const HostLine& c = GetParam();
    if (c.environment) qputenv("XSCREENSAVER_WINDOW", c.environment);
    else qunsetenv("XSCREENSAVER_WINDOW");
    TestCore t;
    platform::RecordingPrompt hostPrompt;
    std::vector<uint64_t> asked;
    bool ran = false;
    TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}},
                [&](uint64_t id) { asked.push_back(id); return id != 0xdead; }, {}, {}, {},
                [] { return uint64_t(0x2a1); }, &hostPrompt};
    env.runWindow = [&](TTavSS& w) {
        ran = true;
        EXPECT_TRUE(w.InHost());
        EXPECT_EQ(w.View().Mode, 'S');
        // Nobody can answer inside another program's window, and the windows of their own stay out.
        EXPECT_EQ(&w.Core().Prompts(), &hostPrompt);
        ASSERT_TRUE(w.Core().Media.runVideo);
        ASSERT_TRUE(w.Core().Media.runPhoto);
        w.Core().Media.runVideo(w.Core(), {});
        w.Core().Media.runPhoto(w.Core(), {});
    };
    const TCommandLine::Action action = RunScreenSaver(c.args, env);
    if (c.expected == 0 || c.expected == 0xdead) {
        EXPECT_EQ(action, TCommandLine::Action::End);
        EXPECT_FALSE(ran);
        EXPECT_FALSE(QFile::exists(t.config.Paths().userFile));
    } else {
        EXPECT_EQ(action, TCommandLine::Action::InHost);
        EXPECT_TRUE(ran);
        EXPECT_EQ(hostPrompt.calls.size(), 2u);
        EXPECT_TRUE(t.prompt.calls.empty());
    }
    if (c.expected == 0) EXPECT_TRUE(asked.empty());
    else EXPECT_EQ(asked, std::vector<uint64_t>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(Lines, ShowInHost, ::testing::Values(
    HostLine{"--root", "4198", 4198},
    HostLine{"-root", "0x3a00007", 0x3a00007},
    HostLine{"--root", nullptr, 0x2a1},
    HostLine{"--root", "not a window", 0x2a1},
    HostLine{"--root", "0xdead", 0xdead},
    HostLine{"--window-id 0x3a00007", "99", 0x3a00007},
    HostLine{"-window-id=512", nullptr, 512},
    HostLine{"--window-id", "99", 0},
    HostLine{"--window-id /s", nullptr, 0}));

}  // namespace
