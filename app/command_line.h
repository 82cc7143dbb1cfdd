#pragma once
// The screensaver's command line: the first "/" or "-" followed by a mode letter, and for the
// preview the host window's id as the first run of digits after the letter (hexadecimal after "0x").
#include <QString>
#include <cstdint>

struct TCommandLine {
    char Mode = ' ';      // upper-cased letter after the switch; ' ' without a switch; 0 at the very end
    uint64_t Handle = 0;  // first run of digits from the mode letter on, "0x" for hexadecimal; 0 when none

    enum class Action { Config, Show, Preview, End };
    // "L" counts as "P"; a preview without a handle ends at once.
    Action Decide() const;
};

// `args` are the program's arguments joined with blanks, without the program's own path (every
// path here starts with "/", and a "-" in the install folder must not pick the mode either) and
// without the toolkit's own options ("-display :1"), which are not the mode switch.
TCommandLine ParseCommandLine(const QString& args);

// The program's arguments after its own path, joined with blanks.
QString JoinArguments(int argc, const char* const* argv);
