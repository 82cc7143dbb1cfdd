#include "app/config_window.h"

#include <QEventLoop>

#include "config/TTavSSCfg.h"

void RunConfigWindow(const TCoreEnv& env, OrbImgUt::FileDialogs& files) {
    // The colour picker, the gallery and colour-animation options and the about box come with their
    // own windows; until then the window's buttons say that they are not available yet.
    TCfgDialogs dialogs;
    dialogs.pickColor = PickColorWithQt;
    auto window = std::make_unique<TTavSSCfg>(env, files, std::move(dialogs));
    QEventLoop loop;
    QObject::connect(window.get(), &TTavSSCfg::Closed, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
}
