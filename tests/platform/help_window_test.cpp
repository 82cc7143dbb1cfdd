/*
 * Checks that the Qt help window shows at most one visible text browser: opening a second topic
 * replaces the first window, closing leaves none, and a topic with no page still opens and shows a
 * message.
 */
#include "platform/help_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBrowser>
#include <QUrl>

namespace {

// Counts visible top-level QTextBrowser widgets, which is how these tests count help windows on
// screen.
int OpenHelpWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QTextBrowser*>(w) && w->isVisible()) ++n;
    return n;
}

TEST(HelpWindow, OneWindowAtATime) {
    platform::QtHelpWindow help;
    ASSERT_NE(help.Initialize(), 0u);
    ASSERT_TRUE(help.Open("TavroSS.chm", "Sld600.htm"));
    QTextBrowser* first = help.Window();
    ASSERT_TRUE(first);
    ASSERT_TRUE(help.Open("TavroSS.chm", "Gal800.htm"));
    // Pending events run before the count, so it sees the windows as they stand after the second
    // Open.
    QApplication::processEvents();
    EXPECT_EQ(OpenHelpWindows(), 1);
    EXPECT_NE(help.Window(), first);
    EXPECT_EQ(help.Window()->source(), QUrl("qrc:/help/Gal800.htm"));
    help.Close();
    QApplication::processEvents();
    EXPECT_EQ(OpenHelpWindows(), 0);
    EXPECT_FALSE(help.IsOpen());
}

TEST(HelpWindow, MissingTopicSaysSo) {
    platform::QtHelpWindow help;
    ASSERT_TRUE(help.Open("TavroSS.chm", "NoSuchTopic.htm"));
    EXPECT_EQ(help.Window()->toPlainText(), "The help topic \"NoSuchTopic.htm\" is not available.");
}

}  // namespace
