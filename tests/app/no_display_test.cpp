// The real program where there is no X display: DISPLAY unset, or naming a display with no server
// behind it. A command line that ends at once ends as it does with a display; any other says on
// one line which display it could not open and gives 1, instead of Qt's abort and core.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

#include "platform/x11_window.h"
#include "tests/app/program_run.h"

namespace {

enum class Env { Unset, Dead };
enum class Says { Nothing, Display, NoWindow };

struct NoDisplayCase {
    const char* name;
    QStringList args;
    Env display;
    const char* platformEnv;  // QT_QPA_PLATFORM; null: unset
    int code;
    Says says;
    const char* sessionType = nullptr;  // XDG_SESSION_TYPE; null: unset
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

// A display number with neither a socket nor a lock of a server, which therefore opens nothing.
std::string DeadDisplay() {
    for (int n = 400; n < 500; ++n) {
        const QString number = QString::number(n);
        if (QFile::exists("/tmp/.X11-unix/X" + number) || QFile::exists("/tmp/.X" + number + "-lock")) continue;
        const std::string name = ":" + number.toStdString();
        if (!platform::X11DisplayOpens(name)) return name;
    }
    return {};
}

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, EndsAsItsCommandLineSays) {
    const NoDisplayCase& c = GetParam();
    const std::string dead = DeadDisplay();
    if (dead.empty()) GTEST_SKIP() << "no free display number to name";
    QStringList args;
    for (const QString& a : c.args) args << (a == "DEAD" ? QString::fromStdString(dead) : a);

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = OwnHomeEnvironment(home.path());
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.remove("DISPLAY");
    if (c.display == Env::Dead) env.insert("DISPLAY", QString::fromStdString(dead));
    env.remove("QT_QPA_PLATFORM");
    if (c.platformEnv) env.insert("QT_QPA_PLATFORM", c.platformEnv);
    env.remove("XDG_SESSION_TYPE");
    if (c.sessionType) env.insert("XDG_SESSION_TYPE", c.sessionType);
    env.remove("WAYLAND_DISPLAY");
    env.remove("WAYLAND_SOCKET");
    QProcess program;
    ASSERT_TRUE(RunToEnd(program, args, env)) << "did not start, or still running a minute later";

    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(program.exitCode(), c.code) << err;
    switch (c.says) {
    case Says::Nothing:
        EXPECT_EQ(err, "");
        break;
    case Says::Display: {
        // The display named on the command line wins over DISPLAY, as it does for Qt.
        const bool named = c.display == Env::Dead || args.contains(QString::fromStdString(dead));
        EXPECT_EQ(err, named ? "tavross: cannot open the X display \"" + dead + "\"\n"
                             : std::string("tavross: cannot open an X display: DISPLAY is not set\n"));
        break;
    }
    case Says::NoWindow:
        // Qt draws elsewhere, so the program runs as it would and finds no such window.
        EXPECT_NE(err.find("there is no window 0x123 to draw into"), std::string::npos) << err;
        EXPECT_EQ(err.find("X display"), std::string::npos) << err;
        break;
    }
}

std::vector<NoDisplayCase> Cases() {
    struct Line {
        const char* name;
        QStringList args;
        int code;
        Says says;
    };
    // Each line with DISPLAY unset and with DISPLAY naming no server.
    const Line lines[] = {
        {"UnknownSwitch", {"/x"}, 0, Says::Nothing},
        {"BareSlash", {"/"}, 0, Says::Nothing},
        {"PreviewWithoutId", {"/p"}, 0, Says::Nothing},
        {"PreviewOfNoWindow", {"/p", "123"}, 0, Says::Nothing},
        {"WindowIdWithoutId", {"--window-id"}, 0, Says::Nothing},
        // "-session" would read as "/s" if Qt's options were not taken out first.
        {"ToolkitOptionThenUnknown", {"-session", "abc", "/x"}, 0, Says::Nothing},
        {"Config", {"/c"}, 1, Says::Display},
        {"NoSwitch", {}, 1, Says::Display},
        {"Show", {"/s"}, 1, Says::Display},
        {"Root", {"--root"}, 1, Says::Display},
        {"WindowId", {"--window-id", "0x123"}, 1, Says::Display},
    };
    std::vector<NoDisplayCase> cases;
    for (const Line& l : lines) {
        cases.push_back({l.name, l.args, Env::Unset, nullptr, l.code, l.says});
        cases.push_back({l.name, l.args, Env::Dead, nullptr, l.code, l.says});
    }
    const NoDisplayCase more[] = {
        {"DisplayArgumentUnknownSwitch", {"-display", "DEAD", "/x"}, Env::Unset, nullptr, 0, Says::Nothing},
        {"DisplayArgumentShow", {"--display", "DEAD", "/s"}, Env::Unset, nullptr, 1, Says::Display},
        {"PlatformArgumentOverEnv", {"-platform", "xcb", "/s"}, Env::Unset, "offscreen", 1, Says::Display},
        {"PlatformWithOptions", {"/c"}, Env::Dead, "xcb:nograb", 1, Says::Display},
        // Qt falls back to the next platform of its list when X11 fails.
        {"PlatformListFallsBack", {"--window-id", "0x123"}, Env::Unset, "xcb;offscreen", 0, Says::NoWindow},
        {"OffscreenEnv", {"--window-id", "0x123"}, Env::Unset, "offscreen", 0, Says::NoWindow},
        {"OffscreenArgument", {"-platform", "offscreen", "--window-id", "0x123"}, Env::Dead, nullptr, 0, Says::NoWindow},
        // A Wayland session's Wayland fails with no compositor in the runtime folder, leaving X11.
        {"WaylandSessionWithoutCompositor", {"/s"}, Env::Unset, nullptr, 1, Says::Display, "wayland"},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, NoDisplay, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
                             const NoDisplayCase& c = info.param;
                             return std::string(c.name) + (c.display == Env::Unset ? "_DisplayUnset" : "_NoServer");
                         });

}  // namespace
