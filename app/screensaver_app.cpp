#include "app/screensaver_app.h"

#include <QEventLoop>
#include <cfenv>

#include "show/TTavSS.h"

namespace {

// The show's arithmetic relies on division by zero giving infinities rather than traps.
void MaskFloatingPointTraps() {
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

}  // namespace

TCommandLine::Action RunScreenSaver(const QString& args, TRunEnv& env) {
    const TCommandLine cmd = ParseCommandLine(args);
    const TCommandLine::Action action = cmd.Decide();
    switch (action) {
    case TCommandLine::Action::End:
        return action;
    case TCommandLine::Action::Preview:
        if (!env.windowExists || !env.windowExists(cmd.Handle)) return TCommandLine::Action::End;
        [[fallthrough]];
    case TCommandLine::Action::Show: {
        MaskFloatingPointTraps();
        const char mode = action == TCommandLine::Action::Preview ? 'P' : 'S';
        auto window = std::make_unique<TTavSS>(mode, cmd.Handle, env.core, env.media);
        if (env.runWindow) env.runWindow(*window);
        window.reset();
        return action;
    }
    case TCommandLine::Action::Config:
        if (env.runConfig) {
            env.runConfig(env.core);
        } else {
            TAppCore core(nullptr, QStringLiteral("TavroSS"), env.core);
        }
        return action;
    }
    return action;
}

void RunShowWindow(TTavSS& window) {
    QEventLoop loop;
    QObject::connect(&window, &TTavSS::Closed, &loop, &QEventLoop::quit);
    if (!window.Open()) return;
    loop.exec();
}
