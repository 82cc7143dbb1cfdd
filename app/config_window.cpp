/*
 * Supplies the configuration window's dialogs and runs that window in a local event loop.
 * RunConfigWindow hands the TCfgDialogs to a TTavSSCfg, blocks until the window emits Closed,
 * calls `closed` while the window still exists, and only then deletes it.
 */
#include "app/config_window.h"

#include <QEventLoop>

#include "config/ObColorPick.h"
#include "config/TAboutTSS.h"
#include "config/TAniColOpts.h"
#include "config/TGalOpts.h"
#include "core/TAppCore.h"
#include "imglib/qt_file_dialogs.h"
#include "platform/program_end.h"

TCfgDialogs ProgramCfgDialogs() {
    TCfgDialogs dialogs;
    dialogs.fileDialogs = [](TAppCore& core) -> std::unique_ptr<OrbImgUt::FileDialogs> {
        return std::make_unique<OrbImgUt::QtFileDialogs>(*core.ImgCtx, &core.Prompts());
    };
    dialogs.galleryOptions = RunGalOpts;
    dialogs.pickColor = PickColor;
    dialogs.colourOptions = RunAniColOpts;
    dialogs.about = RunAbout;
    return dialogs;
}

void RunConfigWindow(const TCoreEnv& env, TCfgDialogs dialogs, const std::function<void()>& closed) {
    auto window = std::make_unique<TTavSSCfg>(env, std::move(dialogs));
    QEventLoop loop;
    QObject::connect(window.get(), &TTavSSCfg::Closed, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
    if (closed) closed();
    // The EndStep lives until the function returns, so it spans the window's deletion by reset.
    const platform::EndStep step("the configuration's teardown");
    window.reset();
}
