// The claim on a display's sound: every spelling of one display names one claim, a second claim
// on it is refused while the first is held and granted once it is let go or its process is gone,
// another display's claim is its own, and a claim that cannot be asked for lets the show play
// rather than silencing it. The claims are made on X servers of the test's own: a claim is the
// whole server's, and on the shared test server other tests' shows claim its sound.
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

#include "platform/display_sound.h"
#include "tests/support/fresh_process.h"
#include "tests/support/wait_for.h"
#include "tests/support/xvfb_server.h"

namespace {

class SoundClaim : public ::testing::Test {
protected:
    void SetUp() override {
        // A part of a test run in a process of its own claims on the display it is told.
        if (!TestPartHere().isEmpty()) return;
        m_server = std::make_unique<XvfbServer>(QSize(64, 48));
        if (m_server->Name().empty()) GTEST_SKIP() << "no X server of the test's own (Xvfb -displayfd)";
    }
    QString Display() const { return QString::fromStdString(m_server->Name()); }

private:
    std::unique_ptr<XvfbServer> m_server;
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

// The server lets go when the holder's process ends without letting go itself. The holder is this
// test again in a process of its own, which says whether it holds the claim and waits to be killed.
TEST_F(SoundClaim, AKilledHoldersClaimGoesWithIt) {
    constexpr char kHeld[] = "sound claim held: ";
    if (const QString display = TestPartHere(); !display.isEmpty()) {
        const platform::DisplaySoundClaim claim(display);
        std::printf("%s%s\n", kHeld, claim.Held() ? "yes" : "no");
        std::fflush(stdout);
        for (;;) pause();
    }
    const QString name = Display();
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_TRUE(StartTestPart(holder, name));
    QByteArray said;
    WaitFor([&] {
        holder.waitForReadyRead(50);
        said += holder.readAllStandardOutput();
        return said.contains(QByteArray(kHeld) + "yes\n") || said.contains(QByteArray(kHeld) + "no\n") ||
               holder.state() == QProcess::NotRunning;
    });
    const bool held = said.contains(QByteArray(kHeld) + "yes\n");
    if (held) {
        const platform::DisplaySoundClaim whileItLives(name);
        EXPECT_TRUE(whileItLives.HeldElsewhere()) << whileItLives.Failure().toStdString();
    }
    holder.kill();
    holder.waitForFinished();
    ASSERT_TRUE(held) << "the holder's process could not claim the sound; it said: " << said.toStdString();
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
