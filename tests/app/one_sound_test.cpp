// Shows inside screensaver windows on one X display, as a screensaver starts them for each screen
// and monitor: one plays the album's music, the others show their pictures silently and open no
// sound output at all, whether DISPLAY or "-display" named the display. Once the show that plays
// has ended, however it ended, a show started afterwards plays.
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <unistd.h>

#include "platform/config_store.h"
#include "tools/lib/demo_album.h"
#include "tests/app/program_run.h"
#include "tests/support/wait_for.h"
#include "tests/app/hosted_program.h"

namespace {

constexpr int kHangGuardMs = 120000;
const QByteArray kSilent = "Another show on this display plays the sound: this one shows its pictures silently.";

// One show in a host window of its own, its sound going to a file of its own.
class SoundShow : public HostedProgram {
public:
    // A host window at `x`, beside the others: a covered window has no pixels of its own to read.
    bool Open(const char* display, int x) {
        if (!dir.isValid() || !OpenHost(display)) return false;
        XMoveWindow(dpy, host, x, std::max(0, std::min(260, DisplayHeight(dpy, DefaultScreen(dpy)) - 240)));
        XSync(dpy, False);
        return true;
    }

    // On the display spelt `display`, named where `how` says; in the screensaver's window named
    // by XSCREENSAVER_WINDOW ("--root"), or by its id on the command line.
    void Start(const QString& display, DisplayNamed how, bool root) {
        // Appended: each new sound opens the sink again, which would otherwise empty it.
        QProcessEnvironment env = Environment("filesink append=true location=" + Sink(), root);
        // The music's open has a limit of its own, which a busy machine may pass: only a hang guard here.
        env.insert("TAVROSS_TEST_MEDIA_OPEN_LIMIT_MS", QString::number(kHangGuardMs / 2));
        const QStringList line =
            NamingDisplay(how, root ? QStringList{"--root"} : WithHostId({"--window-id", "%1"}), env, display);
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(dir.path() + "/stderr.txt");
        program.start(TAVROSS_EXE, line);
    }
    bool Started() { return program.waitForStarted(); }

    // The sink is made when a sound output opens, and grows as sound reaches it.
    bool OutputOpened() const { return QFileInfo::exists(Sink()); }
    bool Plays() const { return QFileInfo(Sink()).size() > 0; }
    bool Silent() const { return Said().contains(kSilent); }
    bool Decided() const { return Plays() || Silent(); }
    // Raised first, over anything that may lie on it; the show paints what is uncovered again, so
    // a caller waits for this rather than asking once.
    bool Shown() {
        XRaiseWindow(dpy, host);
        XSync(dpy, False);
        return PagePainted();
    }
    QByteArray Said() const {
        QFile f(dir.path() + "/stderr.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Ends the program with `signo` and waits for it to be gone.
    bool End(int signo) {
        if (::kill(pid_t(program.processId()), signo) != 0) return false;
        return program.waitForFinished(kHangGuardMs);
    }

    // What the show did, for a failure's message.
    std::string Told() {
        const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(0);
        return (ended ? "ended with " + std::to_string(program.exitCode()) : std::string("running")) + ", sound output " +
               (OutputOpened() ? std::to_string(QFileInfo(Sink()).size()) + " bytes" : std::string("not opened")) +
               ", said: " + Said().toStdString() + "\n";
    }

private:
    QString Sink() const { return dir.path() + "/sound.raw"; }
};

struct Ending {
    const char* name;
    int signo;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class OneSoundPerDisplay : public ::testing::TestWithParam<Ending> {
    XvfbServer m_server;  // first: it outlives the shows' connections

protected:
    void SetUp() override {
        // Of its own: on the shared server other tests' shows would claim the sound.
        if (m_server.Name().empty()) GTEST_SKIP() << "no X server of the test's own (Xvfb -displayfd)";
        m_display = QString::fromStdString(m_server.Name());
        ASSERT_TRUE(m_albumDir.isValid());
        QString album, why;
        ASSERT_TRUE(demo::MakeDemoAlbum(m_albumDir.path() + "/demo", album, why, QSize(160, 120), demo::DemoMedia::With))
            << why.toStdString();
        ASSERT_TRUE(ForgetUserSettings());
        platform::ConfigStore store(platform::ConfigPaths::Default());
        ASSERT_TRUE(demo::UseDemoAlbum(store, album, why)) << why.toStdString();
    }

    // The test display spelt the n-th way: every spelling names the same display.
    QString Spelling(int n) const {
        if (!m_display.startsWith(':')) return m_display;
        const QString bare = m_display.section('.', 0, 0);
        const QString spellings[] = {bare, bare + ".0", "unix" + bare};
        return spellings[n % 3];
    }

    // Starts a show on the n-th spelling of the display, in its own host window; every other
    // show has the display named on its command line, with DISPLAY unset.
    SoundShow& StartShow(int n) {
        shows.push_back(std::make_unique<SoundShow>());
        SoundShow& s = *shows.back();
        if (!s.Open(qPrintable(m_display), 330 * int(shows.size() - 1))) ADD_FAILURE() << "cannot open the test display";
        s.Start(Spelling(n), n % 2 == 1 ? DisplayNamed::OnCommandLine : DisplayNamed::InEnvironment, n % 2 == 1);
        if (!s.Started()) ADD_FAILURE() << "the program did not start";
        return s;
    }

    std::vector<std::unique_ptr<SoundShow>> shows;

private:
    QTemporaryDir m_albumDir;
    QString m_display;
};

TEST_P(OneSoundPerDisplay, OneShowPlaysAndTheNextPlaysOnceItHasEnded) {
    SoundShow& a = StartShow(0);
    SoundShow& b = StartShow(1);
    ASSERT_TRUE(WaitFor([&] { return a.Decided() && b.Decided(); }, kHangGuardMs))
        << "a show neither played nor said it was silent:\n" << a.Told() << b.Told();
    ASSERT_TRUE(WaitFor([&] { return a.Shown() && b.Shown(); }, kHangGuardMs)) << "a show painted no page";
    ASSERT_NE(a.Plays(), b.Plays()) << (a.Plays() ? "both shows played" : "neither show played");
    SoundShow& playing = a.Plays() ? a : b;
    SoundShow& silent = a.Plays() ? b : a;
    EXPECT_FALSE(playing.Silent()) << playing.Said().toStdString();
    EXPECT_FALSE(silent.OutputOpened()) << "the silent show opened a sound output";

    ASSERT_TRUE(playing.End(GetParam().signo)) << "the show that played did not end";
    SoundShow& next = StartShow(2);
    ASSERT_TRUE(WaitFor([&] { return next.Decided(); }, kHangGuardMs))
        << "the new show neither played nor said it was silent: " << next.Told();
    EXPECT_TRUE(next.Plays()) << "the show started after the one that played stayed silent: "
                              << next.Said().toStdString();
    EXPECT_TRUE(WaitFor([&] { return silent.Shown(); }, kHangGuardMs)) << "the silent show stopped showing its pictures";
    EXPECT_FALSE(silent.OutputOpened()) << "the silent show opened a sound output";
}

INSTANTIATE_TEST_SUITE_P(Endings, OneSoundPerDisplay, ::testing::Values(
    Ending{"Terminated", SIGTERM},
    Ending{"Killed", SIGKILL}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
