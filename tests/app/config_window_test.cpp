#include "app/config_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include "config/TTavSSCfg.h"
#include "core/TSaverSettings.h"
#include "tests/app/kept_settings.h"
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

// Whatever the file holds, or if there is none: a change cancelled writes nothing.
TEST(ConfigWindow, CancelLeavesTheSettingsFileAsItWas) {
    for (const Stored stored : {Stored::Nothing, Stored::AlbumOnly, Stored::Everything}) {
        SCOPED_TRACE(StoredName(stored));
        TestCore t;
        QString why;
        ASSERT_TRUE(StoreSettings(t.config, stored, t.dir.filePath("album.tvb"), why)) << why.toStdString();
        const QString file = t.config.Paths().userFile;
        const FileState before = AgedFileState(file);
        RunAndCancel(t);
        EXPECT_EQ(StateOf(file), before);
    }
}

}  // namespace
