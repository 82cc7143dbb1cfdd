// The claim on a display's sound: every spelling of one display names one claim, a second claim
// on it is refused while the first is held and granted once it is let go or its process is gone,
// another display's claim is its own, and a claim that cannot be asked for lets the show play
// rather than silencing it. The claims are made on X servers of the test's own: a claim is the
// whole server's, and on the shared test server other tests' shows claim its sound.
#include <QString>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/display_sound.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb_server.h"

namespace {

class SoundClaim : public ::testing::Test {
protected:
    void SetUp() override {
        if (m_server.Name().empty()) GTEST_SKIP() << "no X server of the test's own (Xvfb -displayfd)";
    }
    QString Display() const { return QString::fromStdString(m_server.Name()); }

private:
    XvfbServer m_server{QSize(64, 48)};
};

// The display spelt every way Xlib reads it: one display, so one claim.
std::vector<QString> Spellings(const QString& display) {
    const QString bare = display.section('.', 0, 0);
    return {bare, bare + ".0", "unix" + bare, "unix/" + bare, bare.left(1) + "0" + bare.mid(1)};
}

TEST_F(SoundClaim, OneHolderPerDisplayUntilItLetsGo) {
    const std::vector<QString> spellings = Spellings(Display());
    for (const QString& first : spellings) {
        auto holder = std::make_unique<platform::DisplaySoundClaim>(first);
        ASSERT_TRUE(holder->Held()) << first.toStdString() << ": " << holder->Failure().toStdString();
        for (const QString& same : spellings) {
            const platform::DisplaySoundClaim second(same);
            EXPECT_FALSE(second.Held()) << first.toStdString() << " then " << same.toStdString();
            EXPECT_TRUE(second.HeldElsewhere()) << first.toStdString() << " then " << same.toStdString();
            EXPECT_TRUE(second.Failure().isEmpty()) << second.Failure().toStdString();
        }
        holder.reset();
        const platform::DisplaySoundClaim next(spellings.back());
        EXPECT_TRUE(next.Held()) << "the display's sound stayed claimed after " << first.toStdString() << " let go";
    }
}

// The server lets go when the holder's process ends without letting go itself.
TEST_F(SoundClaim, AKilledHoldersClaimGoesWithIt) {
    const QString name = Display();
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(told[0]);
        const platform::DisplaySoundClaim claim(name);
        const char held = claim.Held() ? 'y' : 'n';
        (void)!write(told[1], &held, 1);
        for (;;) pause();
    }
    close(told[1]);
    char held = 0;
    const bool heard = read(told[0], &held, 1) == 1;
    close(told[0]);
    if (heard && held == 'y') {
        const platform::DisplaySoundClaim whileItLives(name);
        EXPECT_TRUE(whileItLives.HeldElsewhere()) << whileItLives.Failure().toStdString();
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(heard && held == 'y') << "the child process could not claim the sound";
    // The server hears of the closed connection in its own time.
    std::unique_ptr<platform::DisplaySoundClaim> after;
    EXPECT_TRUE(WaitFor([&] {
        after = std::make_unique<platform::DisplaySoundClaim>(name);
        return after->Held();
    })) << "the display's sound stayed claimed by a process that is gone";
}

TEST_F(SoundClaim, AnotherDisplayHasItsOwn) {
    const XvfbServer other(QSize(64, 48));
    if (other.Name().empty()) GTEST_SKIP() << "no second X server of the test's own";
    const platform::DisplaySoundClaim here(Display());
    ASSERT_TRUE(here.Held()) << here.Failure().toStdString();
    const platform::DisplaySoundClaim there(QString::fromStdString(other.Name()));
    EXPECT_TRUE(there.Held()) << "another display's sound was taken by the first claim: " << there.Failure().toStdString();
}

// Without an X display nobody can tell who plays: the show plays, and says why.
TEST(SoundClaimWithoutDisplay, SaysWhyAndLeavesTheSoundOn) {
    const char* before = std::getenv("DISPLAY");
    const std::string saved = before ? before : "";
    unsetenv("DISPLAY");
    for (const char* name : {"", "1", ":", ":x", ":-1", ":1x.0", ":99999999999", "unix:"}) {
        const platform::DisplaySoundClaim claim(QString::fromLatin1(name));
        EXPECT_FALSE(claim.Held()) << name;
        EXPECT_FALSE(claim.HeldElsewhere()) << name;
        EXPECT_FALSE(claim.Failure().isEmpty()) << name;
    }
    if (before) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
