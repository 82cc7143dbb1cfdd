#include "app/config_window.h"

#include <QEventLoop>

#include "config/ObColorPick.h"
#include "config/TAboutTSS.h"
#include "config/TAniColOpts.h"
#include "config/TTavSSCfg.h"

void RunConfigWindow(const TCoreEnv& env, OrbImgUt::FileDialogs& files) {
    // The gallery options are not built yet: their button says so.
    TCfgDialogs dialogs;
    dialogs.pickColor = PickColor;
    dialogs.colourOptions = RunAniColOpts;
    dialogs.about = RunAbout;
    auto window = std::make_unique<TTavSSCfg>(env, files, std::move(dialogs));
    QEventLoop loop;
    QObject::connect(window.get(), &TTavSSCfg::Closed, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
}
