#include <gtest/gtest.h>

#include <QFile>

#include "app/screensaver_app.h"
#include "tests/support/test_core.h"

namespace {

// A mode that ends at once must not even create the settings file.
TEST(RunScreenSaver, EndingModesTouchNoSetting) {
    for (const char* args : {"/x", "/", "/p", "/p 0", "/p 4198", "/l 77"}) {
        TestCore t;
        int asked = 0;
        TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}},
                    [&](uint64_t) { ++asked; return false; }, {}, {}, {}};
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
                [&](uint64_t id) { askedFor = id; return true; }, {}, {}, {}};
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
        TRunEnv env{TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, {}, {}, {}, {}};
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
