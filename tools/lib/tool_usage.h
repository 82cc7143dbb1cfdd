#pragma once
// How every tool answers its command line. "--help" (or "-h") anywhere prints the usage line to
// standard output, with the further help when there is some, and the tool ends with 0; a wrong
// command line prints the usage line to standard error and the tool ends with 2. Either comes
// before the tool writes anything, and HelpAsked runs before Qt starts, so a tool that needs a
// display answers --help without one.
#include <QStringList>

namespace tooluse {

struct Usage {
    const char* line;              // after "usage: ", e.g. "imgsave [--crop X,Y,W,H] IN OUT.ext"
    const char* more = nullptr;    // further help, printed by --help only
};

// True, with the help printed, when an argument asks for it.
bool HelpAsked(int argc, char** argv, const Usage& usage);

// Prints the usage line (after the tool's reason, when given) and returns the exit code 2.
int Wrong(const Usage& usage, const char* why = nullptr);

// An argument that looks like an option where only names are allowed: a name starting with "-"
// is taken for an option the tool does not have.
bool AnyOption(const QStringList& names);

}  // namespace tooluse
