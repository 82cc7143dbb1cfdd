#include "app/display_check.h"

#include <QByteArray>
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "platform/x11_window.h"

std::optional<int> EndWithoutDisplay(int argc, const char* const* argv) {
    const ToolkitTarget target = ReadToolkitTarget(argc, argv, qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"));
    if (!target.x11) return std::nullopt;
    const std::string display = target.display.toStdString();
    if (platform::X11DisplayOpens(display)) return std::nullopt;
    switch (ParseCommandLine(JoinArgumentsWithoutToolkitOptions(argc, argv)).Decide()) {
    case TCommandLine::Action::End:
    case TCommandLine::Action::Preview:
        return 0;
    case TCommandLine::Action::Config:
    case TCommandLine::Action::Show:
    case TCommandLine::Action::InHost:
        break;
    }
    const std::string name = platform::X11DisplayName(display);
    if (name.empty()) std::fprintf(stderr, "tavross: cannot open an X display: DISPLAY is not set\n");
    else std::fprintf(stderr, "tavross: cannot open the X display \"%s\"\n", name.c_str());
    return 1;
}
