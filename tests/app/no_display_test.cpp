// The real program where there is no X display: DISPLAY unset, naming a display with no server
// behind it, or a server that takes the program's own check but refuses the toolkit's connection
// after it. A command line that ends at once ends as it does with a display; any other says on
// one line which display it could not open and gives 1, instead of Qt's abort and core. A fatal
// message of Qt's about anything else keeps Qt's words and gives 1 whatever the command line.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11_window.h"
#include "tests/app/program_run.h"
#include "tests/support/xvfb_server.h"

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

// The environment of the program without a display of any kind: no X11 display, no Wayland
// compositor, no platform chosen; home and runtime folder in `home`.
QProcessEnvironment WithoutDisplays(const QString& home) {
    QProcessEnvironment env = OwnHomeEnvironment(home);
    env.insert("XDG_RUNTIME_DIR", home);
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
        env.remove(name);
    return env;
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
    QProcessEnvironment env = WithoutDisplays(home.path());
    if (c.display == Env::Dead) env.insert("DISPLAY", QString::fromStdString(dead));
    if (c.platformEnv) env.insert("QT_QPA_PLATFORM", c.platformEnv);
    if (c.sessionType) env.insert("XDG_SESSION_TYPE", c.sessionType);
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
        // X11 is tried first and is what fails: the platform after it, which does not exist, is
        // not what ends the program.
        {"PlatformListX11First", {"/s"}, Env::Dead, "xcb;nosuch", 1, Says::Display},
        {"PlatformListX11FirstUnknownSwitch", {"/x"}, Env::Dead, "xcb;nosuch", 0, Says::Nothing},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, NoDisplay, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
                             const NoDisplayCase& c = info.param;
                             return std::string(c.name) + (c.display == Env::Unset ? "_DisplayUnset" : "_NoServer");
                         });

// ---- a fatal message of Qt's that has nothing to do with the display ----

struct OtherFatalCase {
    std::string name;
    QStringList args;
    bool platformArgument;  // else QT_QPA_PLATFORM
};

void PrintTo(const OtherFatalCase& c, std::ostream* os) { *os << c.name; }

class OtherFatal : public ::testing::TestWithParam<OtherFatalCase> {};

// A platform that does not exist: Qt's own words, and 1 whatever the command line asks for, rather
// than the ending without a display or Qt's abort and core.
TEST_P(OtherFatal, KeepsQtsWordsAndFails) {
    const OtherFatalCase& c = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = WithoutDisplays(home.path());
    QStringList args = c.args;
    if (c.platformArgument) args = QStringList{"-platform", "nosuch"} + args;
    else env.insert("QT_QPA_PLATFORM", "nosuch");
    QProcess program;
    ASSERT_TRUE(RunToEnd(program, args, env)) << "did not start, or still running a minute later";

    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(program.exitCode(), 1) << err;
    EXPECT_NE(err.find("Could not find the Qt platform plugin \"nosuch\""), std::string::npos) << err;
    EXPECT_NE(err.find("no Qt platform plugin could be initialized"), std::string::npos) << err;
    EXPECT_EQ(err.find("X display"), std::string::npos) << err;
}

std::vector<OtherFatalCase> OtherFatalCases() {
    const OtherFatalCase lines[] = {
        {"Show", {"/s"}, false},
        {"PreviewOfNoWindow", {"/p", "123"}, false},
        {"UnknownSwitch", {"/x"}, false},
        {"Config", {"/c"}, false},
        {"WindowId", {"--window-id", "0x123"}, false},
    };
    std::vector<OtherFatalCase> cases;
    for (const auto& [argument, how] : {std::pair{true, "_Argument"}, std::pair{false, "_Environment"}})
        for (OtherFatalCase c : lines) {
            c.name += how;
            c.platformArgument = argument;
            cases.push_back(c);
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, OtherFatal, ::testing::ValuesIn(OtherFatalCases()),
                         [](const ::testing::TestParamInfo<OtherFatalCase>& info) { return info.param.name; });

// ---- a server that refuses the toolkit after the check ----

// A socket bound to the abstract name an X client tries first for display ":N"; -1 when taken.
int ListenAsDisplay(int n) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    std::copy(name.begin(), name.end(), addr.sun_path + 1);
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&addr), size) == 0 && listen(fd, 8) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

int ConnectToDisplay(const std::string& display) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
    std::copy(path.begin(), path.end(), addr.sun_path);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Copies what arrives on one side to the other until either side closes or `stop` wakes it.
void Relay(int a, int b, int stop) {
    char buf[16384];
    for (;;) {
        pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stop, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0 || fds[2].revents) return;
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const ssize_t w = write(fds[1 - i].fd, buf + at, size_t(n - at));
                if (w <= 0) return;
                at += w;
            }
        }
    }
}

bool ReadAll(int fd, uint8_t* to, size_t n) {
    for (size_t at = 0; at < n;) {
        const ssize_t got = read(fd, to + at, n - at);
        if (got <= 0) return false;
        at += size_t(got);
    }
    return true;
}

// Answers a client's connection setup as an X server does that takes no more clients: the
// request read whole, then a failed setup with the server's reason.
void RefuseClient(int fd) {
    uint8_t head[12];
    if (!ReadAll(fd, head, sizeof head)) return;
    const bool big = head[0] == 'B';
    const auto u16 = [big](const uint8_t* p) { return big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]; };
    const auto padded = [](int n) { return (n + 3) / 4 * 4; };
    std::vector<uint8_t> auth(size_t(padded(u16(head + 6)) + padded(u16(head + 8))));
    if (!ReadAll(fd, auth.data(), auth.size())) return;
    const std::string reason = "Maximum number of clients reached";
    const int words = padded(int(reason.size())) / 4;
    std::vector<uint8_t> reply = {0, uint8_t(reason.size())};
    for (const int v : {11, 0, words}) {
        reply.push_back(uint8_t(big ? v >> 8 : v));
        reply.push_back(uint8_t(big ? v : v >> 8));
    }
    reply.insert(reply.end(), reason.begin(), reason.end());
    reply.resize(8 + size_t(words) * 4);
    (void)!write(fd, reply.data(), reply.size());
}

// A server too busy for one more client, from the program's own check on, or only from the
// toolkit's connection after the check got through: the clients before `firstRefused` reach a real
// X server, it and every later one is refused as a server that takes no more clients refuses it.
// Clients are taken one after the other, so the order does not depend on timing.
class RefusingDisplay {
public:
    explicit RefusingDisplay(int firstRefused) : m_firstRefused(firstRefused) {
        if (m_real.Name().empty() || pipe2(m_stop, O_CLOEXEC) != 0) return;
        for (int n = 600; n < 700 && m_listener < 0; ++n) {
            const QString number = QString::number(n);
            if (QFile::exists("/tmp/.X11-unix/X" + number) || QFile::exists("/tmp/.X" + number + "-lock")) continue;
            m_listener = ListenAsDisplay(n);
            if (m_listener >= 0) m_name = ":" + number.toStdString();
        }
        if (m_listener >= 0) m_thread = std::thread([this] { Serve(); });
    }
    ~RefusingDisplay() {
        if (m_thread.joinable()) {
            (void)!write(m_stop[1], "x", 1);
            m_thread.join();
        }
        for (int fd : {m_listener, m_stop[0], m_stop[1]})
            if (fd >= 0) close(fd);
    }
    RefusingDisplay(const RefusingDisplay&) = delete;
    RefusingDisplay& operator=(const RefusingDisplay&) = delete;

    // ":N"; empty when no server or no free display number.
    const std::string& Name() const { return m_name; }
    // The clients taken so far.
    int Taken() const { return m_taken; }

private:
    void Serve() {
        for (;;) {
            pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 || fds[1].revents) return;
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            if (++m_taken < m_firstRefused) {
                const int server = ConnectToDisplay(m_real.Name());
                if (server >= 0) {
                    Relay(client, server, m_stop[0]);
                    close(server);
                }
            } else {
                RefuseClient(client);
            }
            close(client);
        }
    }

    const int m_firstRefused;
    XvfbServer m_real{QSize(64, 48)};
    std::string m_name;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<int> m_taken{0};
    std::thread m_thread;
};

struct RefusedCase {
    std::string name;
    QStringList args;
    int code;
    bool says;
    int firstRefused;  // 1: the program's check; 2: the toolkit's connection after it
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, EndsAsWithoutADisplay) {
    const RefusedCase& c = GetParam();
    const RefusingDisplay display(c.firstRefused);
    if (display.Name().empty()) GTEST_SKIP() << "no X server of the test's own, or no free display number";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = OwnHomeEnvironment(home.path());
    env.insert("DISPLAY", QString::fromStdString(display.Name()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess program;
    ASSERT_TRUE(RunToEnd(program, c.args, env)) << "did not start, or still running a minute later";

    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(display.Taken(), c.firstRefused) << "connections made, the refused one the last";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(program.exitCode(), c.code) << err;
    EXPECT_EQ(err, c.says ? "tavross: cannot open the X display \"" + display.Name() + "\"\n" : std::string());
}

std::vector<RefusedCase> RefusedCases() {
    const RefusedCase lines[] = {
        {"Show", {"/s"}, 1, true, 0},
        {"Config", {"/c"}, 1, true, 0},
        {"UnknownSwitch", {"/x"}, 0, false, 0},
    };
    std::vector<RefusedCase> cases;
    for (const auto& [from, when] : {std::pair{1, "_AtTheCheck"}, std::pair{2, "_AfterTheCheck"}})
        for (RefusedCase c : lines) {
            c.name += when;
            c.firstRefused = from;
            cases.push_back(c);
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Refused, ::testing::ValuesIn(RefusedCases()),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
