#include "app/config_window.h"

#include <QEventLoop>

#include "config/ObColorPick.h"
#include "config/TAboutTSS.h"
#include "config/TAniColOpts.h"
#include "config/TGalOpts.h"

TCfgDialogs ProgramCfgDialogs() {
    // The file dialogs are not built yet: the buttons that need them say so.
    TCfgDialogs dialogs;
    dialogs.galleryOptions = RunGalOpts;
    dialogs.pickColor = PickColor;
    dialogs.colourOptions = RunAniColOpts;
    dialogs.about = RunAbout;
    return dialogs;
}

void RunConfigWindow(const TCoreEnv& env, TCfgDialogs dialogs) {
    auto window = std::make_unique<TTavSSCfg>(env, std::move(dialogs));
    QEventLoop loop;
    QObject::connect(window.get(), &TTavSSCfg::Closed, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
}
