#include "app/screensaver_app.h"

#include <QEventLoop>
#include <cfenv>
#include <cstdio>

#include "app/host_media.h"
#include "platform/program_end.h"
#include "platform/prompt.h"
#include "platform/quit_signals.h"
#include "show/TTavSS.h"

namespace {

// The show's arithmetic relies on division by zero giving infinities rather than traps.
void MaskFloatingPointTraps() {
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

// The window a screensaver names for its hack: XSCREENSAVER_WINDOW, else the root window.
uint64_t ScreensaverWindow(const TRunEnv& env) {
    const QString named = qEnvironmentVariable("XSCREENSAVER_WINDOW");
    if (const std::optional<uint64_t> id = ParseWindowId(named)) return *id;
    if (!named.isEmpty()) std::fprintf(stderr, "tavross: XSCREENSAVER_WINDOW is not a window id; using the root window\n");
    return env.rootWindow ? env.rootWindow() : 0;
}

}  // namespace

TCommandLine::Action RunScreenSaver(const QString& args, TRunEnv& env) {
    const TCommandLine cmd = ParseCommandLine(args);
    const TCommandLine::Action action = cmd.Decide();
    uint64_t window = cmd.Handle;
    switch (action) {
    case TCommandLine::Action::End:
        return action;
    case TCommandLine::Action::InHost:
        if (cmd.HostWindow == TCommandLine::Host::Root) window = ScreensaverWindow(env);
        [[fallthrough]];
    case TCommandLine::Action::Preview:
        if (window == 0 || !env.windowExists || !env.windowExists(window)) {
            // The preview ends silently; a screensaver's log shows why its hack ended.
            if (action == TCommandLine::Action::InHost)
                std::fprintf(stderr, "tavross: there is no window 0x%llx to draw into\n",
                             static_cast<unsigned long long>(window));
            return TCommandLine::Action::End;
        }
        [[fallthrough]];
    case TCommandLine::Action::Show: {
        MaskFloatingPointTraps();
        const bool inHost = action == TCommandLine::Action::InHost;
        const bool inside = action != TCommandLine::Action::Show;
        platform::Prompt& prompt = inside && env.hostPrompt ? *env.hostPrompt : env.core.prompt;
        TCoreEnv core{env.core.config, env.core.random, prompt, env.core.help, env.core.folders, env.core.workArea};
        ShowMediaFactories media = env.media;
        if (inHost && env.hostPlaysSound && !env.hostPlaysSound()) LeaveOutSound(media, prompt);
        if (inside) LeaveOutOwnWindows(media, prompt);
        // Installed before the window exists: a signal during the start ends the run before the
        // show opens. Whatever ends the show (a signal, its host gone, its exit rules) also ends
        // every modal window above it, so that no loop of theirs keeps the program.
        platform::QuitSignals quit;
        platform::ModalEnd ending;
        TTavSS* running = nullptr;
        const auto endBegins = [&env] {
            if (env.endBegins) env.endBegins();
        };
        QObject::connect(&quit, &platform::QuitSignals::Received, &ending, [&ending, &running, endBegins] {
            endBegins();
            ending.End();
            if (running) running->close();
        });
        const char mode = action == TCommandLine::Action::Preview ? 'P' : 'S';
        auto show = std::make_unique<TTavSS>(mode, window, std::move(core), std::move(media));
        if (inHost) show->RunInHost();
        if (inside) SayMissingAlbum(env.core.config, prompt);
        QObject::connect(show.get(), &TTavSS::Closed, &ending, &platform::ModalEnd::End);
        QObject::connect(show.get(), &TTavSS::Closed, &ending, endBegins);
        running = show.get();
        if (env.runWindow && !platform::ModalEnd::Ending()) env.runWindow(*show);
        running = nullptr;
        endBegins();
        const platform::EndStep step("the show's teardown");
        show.reset();
        return action;
    }
    case TCommandLine::Action::Config:
        if (env.runConfig) {
            env.runConfig(env.core);
        } else {
            TAppCore core(nullptr, QStringLiteral("TavroSS"), env.core);
        }
        if (env.endBegins) env.endBegins();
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
