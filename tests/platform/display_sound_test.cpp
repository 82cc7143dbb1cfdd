// The claim on a display's sound: every spelling of one display names one claim, a second claim
// on it is refused while the first is held and granted once it is let go, and a claim that cannot
// be asked for lets the show play rather than silencing it.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/display_sound.h"

namespace {

struct KeyCase {
    const char* display;
    const char* key;  // empty: names no display
};

class DisplayKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DisplayKeys, NameOneDisplayAlike) {
    EXPECT_EQ(platform::DisplayKey(QString::fromUtf8(GetParam().display)).toStdString(), GetParam().key)
        << GetParam().display;
}

INSTANTIATE_TEST_SUITE_P(Spellings, DisplayKeys, ::testing::Values(
    KeyCase{":1", ":1"},
    KeyCase{":1.0", ":1"},
    KeyCase{":1.1", ":1"},
    KeyCase{"unix:1", ":1"},
    KeyCase{"unix:1.2", ":1"},
    KeyCase{"unix/:1", ":1"},
    KeyCase{":01", ":1"},
    KeyCase{":10", ":10"},
    KeyCase{"Work-PC:0.1", "work-pc:0"},
    KeyCase{"tcp/work-pc:0", "work-pc:0"},
    KeyCase{"", ""},
    KeyCase{"1", ""},
    KeyCase{":", ""},
    KeyCase{":x", ""},
    KeyCase{":-1", ""},
    KeyCase{":1x.0", ""},
    KeyCase{":99999999999", ""}));

TEST(DisplaySoundClaim, OneHolderPerDisplayUntilItLetsGo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto first = std::make_unique<platform::DisplaySoundClaim>(":7", dir.path());
    ASSERT_TRUE(first->Held()) << first->Failure().toStdString();
    for (const char* same : {":7", ":7.1", "unix:7"}) {
        const platform::DisplaySoundClaim second(same, dir.path());
        EXPECT_FALSE(second.Held()) << same;
        EXPECT_TRUE(second.HeldElsewhere()) << same;
        EXPECT_TRUE(second.Failure().isEmpty()) << same;
    }
    const platform::DisplaySoundClaim other(":8", dir.path());
    EXPECT_TRUE(other.Held()) << "another display's sound was taken by the first claim";

    first.reset();
    const platform::DisplaySoundClaim next(":7.0", dir.path());
    EXPECT_TRUE(next.Held()) << "the display's sound stayed claimed after its holder let go";
}

// Any display name makes one file inside the folder, and nothing outside it.
TEST(DisplaySoundClaim, AHostileNameStaysInsideTheFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("in"));
    const QString in = dir.path() + "/in";
    for (const QString& name : {QStringLiteral("../../x:1"), QStringLiteral("a/../..:2"), QString(300, 'h') + ":3"}) {
        const platform::DisplaySoundClaim claim(name, in);
        EXPECT_TRUE(claim.Held()) << name.toStdString() << ": " << claim.Failure().toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"in"});
    EXPECT_EQ(QDir(in).entryList(QDir::Files).size(), 3);
}

// Without a folder to claim in nobody can tell who plays: the show plays, and says why.
TEST(DisplaySoundClaim, ThatCannotBeAskedForSaysWhyAndLeavesTheSoundOn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& folder : {QString(), dir.path() + "/missing"}) {
        const platform::DisplaySoundClaim claim(":5", folder);
        EXPECT_FALSE(claim.Held());
        EXPECT_FALSE(claim.HeldElsewhere());
        EXPECT_FALSE(claim.Failure().isEmpty()) << folder.toStdString();
    }
    const platform::DisplaySoundClaim noDisplay("nowhere", dir.path());
    EXPECT_FALSE(noDisplay.HeldElsewhere());
    EXPECT_FALSE(noDisplay.Failure().isEmpty());
}

}  // namespace
