#include "app/config_window.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include "config/TTavSSCfg.h"
#include "core/TSaverSettings.h"
#include "tests/support/test_core.h"
#include "widgets/ObButton.h"
#include "widgets/ObOpt.h"

namespace {

std::vector<TTavSSCfg*> ConfigWindows() {
    std::vector<TTavSSCfg*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* cfg = qobject_cast<TTavSSCfg*>(w)) found.push_back(cfg);
    return found;
}

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the configuration mode once: the window is the only one, is shown, gets a change and is
// cancelled; it is gone afterwards.
void RunAndCancel(TestCore& t) {
    bool shown = false;
    QTimer::singleShot(0, [&] {
        const std::vector<TTavSSCfg*> windows = ConfigWindows();
        ASSERT_EQ(windows.size(), 1u);
        shown = windows[0]->isVisible();
        windows[0]->Ctl().exploreGalleries->click();
        windows[0]->Ctl().cancel->click();
    });
    RunConfigWindow(TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, {});
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ConfigWindows().empty());
}

TEST(ConfigWindow, CancelLeavesTheSettingsFileAsItWas) {
    TestCore t;
    // The first start of any mode writes the image library's defaulted options.
    RunAndCancel(t);
    const QString file = t.config.Paths().userFile;
    const QByteArray before = Bytes(file);
    ASSERT_FALSE(before.isEmpty());
    const QDateTime old(QDate(2024, 5, 1), QTime(12, 0));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    RunAndCancel(t);
    EXPECT_EQ(Bytes(file), before);
    EXPECT_EQ(QFileInfo(file).lastModified(), old);
    EXPECT_FALSE(t.config.Query(platform::Hive::CurrentUser, kSaverKey, "TavSSCfg"));
}

}  // namespace
