// The real program with a FIFO where a settings file belongs, the user's or the machine-wide one:
// opened the usual way, a FIFO holds the program in its start for ever, where no signal ends it.
// The show and the configuration start, read it as no settings, say so once on standard error,
// and end through their own teardown, the show at SIGTERM and the configuration at its Cancel,
// leaving the FIFO a FIFO.
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>

#include "platform/config_store.h"
#include "tests/app/real_program.h"

namespace {

struct FifoCase {
    const char* name;
    const char* mode;  // the program's command line
    bool userFile;     // the user's settings file, or else the machine-wide one
};

void PrintTo(const FifoCase& c, std::ostream* os) { *os << c.name; }

bool IsFifo(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class SettingsNotAFileAtStart : public RealProgram, public ::testing::WithParamInterface<FifoCase> {
protected:
    // The FIFO in the user's file leaves no album chosen; in the machine-wide one the user's file
    // chooses the demo album as usual.
    void ChooseAlbum() override {
        if (!GetParam().userFile) RealProgram::ChooseAlbum();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Fifo()).path()));
        ASSERT_EQ(mkfifo(QFile::encodeName(Fifo()).constData(), 0600), 0) << Fifo().toStdString();
    }
    // The machine-wide file is read by every later test of this program.
    void TearDown() override {
        RealProgram::TearDown();
        QFile::remove(Fifo());
    }
    QString Fifo() const {
        const platform::ConfigPaths paths = platform::ConfigPaths::Default();
        return GetParam().userFile ? paths.userFile : paths.machineFile;
    }
};

TEST_P(SettingsNotAFileAtStart, StartsAndEnds) {
    const FifoCase& c = GetParam();
    // The program writes to the standard error it inherits from here.
    ::testing::internal::CaptureStderr();
    Start({c.mode});
    const bool show = QString(c.mode) == "/s";
    Window w = 0;
    const auto came = [&] {
        w = show ? Show() : x->Find([](const TopWindow& t) { return t.name == "Tavro Screensaver Configuration"; });
        return w != 0;
    };
    const bool cameUp = WaitFor([&] { return came() || program.state() == QProcess::NotRunning; }, kHangGuardMs);
    const bool running = program.state() == QProcess::Running;
    if (running && show) {
        kill(pid, SIGTERM);
    } else if (running) {
        // The configuration's Cancel button, where the window's design (510 x 540) puts it.
        XWindowAttributes a;
        XGetWindowAttributes(x->dpy, w, &a);
        x->Click(w, QPoint(204 * a.width / 510, 519 * a.height / 540));
    }
    if (running) ExpectEndedCleanly();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(cameUp) << "no window " << kHangGuardMs << " ms after the start";
    EXPECT_TRUE(running) << "ended before its window came";
    EXPECT_TRUE(IsFifo(Fifo()));
    const std::string line = "Settings file " + Fifo().toStdString() + " is a FIFO, not a regular file";
    size_t times = 0;
    for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++times;
    EXPECT_EQ(times, 1u) << said;
}

INSTANTIATE_TEST_SUITE_P(Fifo, SettingsNotAFileAtStart, ::testing::Values(
    FifoCase{"ShowWithTheUsersFile", "/s", true},
    FifoCase{"ShowWithTheMachineFile", "/s", false},
    FifoCase{"ConfigurationWithTheUsersFile", "/c", true},
    FifoCase{"ConfigurationWithTheMachineFile", "/c", false}),
    [](const ::testing::TestParamInfo<FifoCase>& i) { return std::string(i.param.name); });

}  // namespace
