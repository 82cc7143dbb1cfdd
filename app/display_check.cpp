#include "app/display_check.h"

#include <QByteArray>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "app/command_line.h"
#include "platform/x11_window.h"

namespace {

// Where a Wayland client connects: a socket handed over in WAYLAND_SOCKET, else WAYLAND_DISPLAY as
// a path or as a name in XDG_RUNTIME_DIR, "wayland-0" when unset.
bool WaylandSocketThere() {
    if (!qgetenv("WAYLAND_SOCKET").isEmpty()) return true;
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
        if (dir.isEmpty()) return false;
        path = dir + '/' + (name.isEmpty() ? QByteArray("wayland-0") : name);
    }
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::optional<int> EndWithoutDisplay(int argc, const char* const* argv) {
    const ToolkitTarget target = ReadToolkitTarget(argc, argv, qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"),
                                                   WaylandSocketThere());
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
