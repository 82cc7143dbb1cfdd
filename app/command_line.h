#pragma once
// The screensaver's command line: the first "/" or "-" followed by a mode letter, and for the
// preview the host window's id as the first run of digits after the letter (hexadecimal after "0x").
// X11 screensavers start their hacks with "--root" or "--window-id ID" instead; where that is the
// first switch, the show runs inside that window.
#include <QString>
#include <cstdint>
#include <optional>

struct TCommandLine {
    char Mode = ' ';      // upper-cased letter after the switch; ' ' without a switch; 0 at the very end
    uint64_t Handle = 0;  // first run of digits from the mode letter on, "0x" for hexadecimal; 0 when none

    // "--root" or "-root": the window XSCREENSAVER_WINDOW names, else the root window.
    // "--window-id ID" or "-window-id ID": the window Handle names.
    enum class Host { None, Root, WindowId };
    Host HostWindow = Host::None;

    enum class Action { Config, Show, Preview, InHost, End };
    // "L" counts as "P"; a preview without a handle ends at once, as does "--window-id" without one.
    Action Decide() const;
};

// `args` are the program's arguments joined with blanks, without the program's own path (every
// path here starts with "/", and a "-" in the install folder must not pick the mode either) and
// without the toolkit's own options ("-display :1"), which are not the mode switch.
TCommandLine ParseCommandLine(const QString& args);

// The program's arguments after its own path, joined with blanks.
QString JoinArguments(int argc, const char* const* argv);

// Where the toolkit would draw, read from the arguments, QT_QPA_PLATFORM (`platformEnv`) and
// XDG_SESSION_TYPE (`sessionType`) the way Qt 6.4 reads them as it starts: `x11` when X11 is the
// only platform it would try that could work, with the X display it would open there (empty for
// DISPLAY's). A Wayland entry can only work when a compositor's socket is there (`waylandSocket`).
struct ToolkitTarget {
    bool x11 = false;
    QByteArray display;
};
ToolkitTarget ReadToolkitTarget(int argc, const char* const* argv, const QByteArray& platformEnv,
                                const QByteArray& sessionType, bool waylandSocket);

// JoinArguments without the toolkit's own options and those of its X11 platform: the line that
// QApplication would leave, for when it cannot be made.
QString JoinArgumentsWithoutToolkitOptions(int argc, const char* const* argv);

// A window id as X11 tools write it, in decimal or "0x" hexadecimal, and nothing else (surrounding
// blanks aside); nothing for any other text, 0, or an id wider than 32 bits.
std::optional<uint64_t> ParseWindowId(const QString& text);
