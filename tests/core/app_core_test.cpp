/*
 * Checks what TAppCore sets up when TestCore builds it. It draws four random picks in a fixed
 * order and brings out-of-range values into range. It derives common, user and temporary folders,
 * with fallbacks when the usual ones are missing or cannot be made. It keeps one help window open
 * at a time and closes help when the core is destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>

#include "imglib/TImgCtx.h"
#include "tests/support/test_core.h"

namespace {

// The picks come from the random source in their order: doors, borders, frames, frame base.
TEST(AppCore, RandomPicksInTheirOrder) {
    // TestCore hands these values to the core as its random source, in this order.
    TestCore t({5, 8, 12, 7});
    TAppCore& core = t.Make();
    EXPECT_EQ(core.DoorPick, 5);
    EXPECT_EQ(core.BorderPick, 8);
    EXPECT_EQ(core.FramePick, 12);
    EXPECT_EQ(core.FrameBase, 7);
}

TEST(AppCore, RandomPicksStayInRange) {
    // Each value lies outside its pick's range: doors must come out in 0..11, borders in 0..8, and
    // frames and the frame base in 0..12.
    TestCore t({-1, 1000, 99, 13});
    TAppCore& core = t.Make();
    EXPECT_GE(core.DoorPick, 0);
    EXPECT_LT(core.DoorPick, 12);
    EXPECT_GE(core.BorderPick, 0);
    EXPECT_LT(core.BorderPick, 9);
    EXPECT_GE(core.FramePick, 0);
    EXPECT_LT(core.FramePick, 13);
    EXPECT_GE(core.FrameBase, 0);
    EXPECT_LT(core.FrameBase, 13);
}

TEST(AppCore, DataFolders) {
    TestCore t;
    TAppCore& core = t.Make();
    EXPECT_EQ(core.CommonDir, t.dir.path() + "/common/TavroSS/");
    EXPECT_EQ(core.UserDir, t.dir.path() + "/user/TavroSS/");
    // A missing temporary folder is created.
    EXPECT_EQ(core.TempDir, t.dir.path() + "/tmp/");
    EXPECT_TRUE(QFileInfo(core.TempDir).isDir());
}

TEST(AppCore, FolderFallbacks) {
    TestCore t;
    // With both app-data locations cleared, common and user folders both fall back to the same
    // folder under the program folder.
    t.folders.commonAppData.clear();
    t.folders.userAppData.clear();
    // A file where the temporary folder should be: the folder cannot be made.
    QFile blocker(t.dir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    t.folders.temp = t.dir.path() + "/blocker/tmp";
    TAppCore& core = t.Make();
    EXPECT_EQ(core.CommonDir, t.dir.path() + "/program/TavroSS/");
    EXPECT_EQ(core.UserDir, t.dir.path() + "/program/TavroSS/");
    // A temporary folder that cannot be created falls back to the user folder, and so does an
    // empty one.
    EXPECT_EQ(core.TempDir, core.UserDir);

    t.folders.temp.clear();
    TAppCore& again = t.Make();
    EXPECT_EQ(again.TempDir, again.UserDir);
}

TEST(AppCore, OneHelpWindowAtATime) {
    TestCore t;
    TAppCore& core = t.Make();
    core.ShowHelp("Sld600.htm");
    QTextBrowser* first = t.help.Window();
    core.ShowHelp("Gal800.htm");
    // Events are handled before counting, so the count sees the windows as they stand after the
    // second call.
    QApplication::processEvents();
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QTextBrowser*>(w) && w->isVisible()) ++open;
    EXPECT_EQ(open, 1);
    // The second call shows a new window rather than reusing the first one.
    EXPECT_NE(t.help.Window(), first);
    EXPECT_EQ(t.help.Window()->windowTitle().isEmpty(), false);
}

TEST(AppCore, DestructionClosesHelp) {
    TestCore t;
    t.Make().ShowHelp("Aud000.htm");
    ASSERT_TRUE(t.help.IsOpen());
    // Resetting the pointer destroys the core, and with it the help window it opened.
    t.core.reset();
    EXPECT_FALSE(t.help.IsOpen());
}

}  // namespace
