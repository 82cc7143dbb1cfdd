/*
 * Prints the tools' usage text. HelpAsked scans the raw argv for --help or -h, so it works before
 * Qt starts, and prints to standard output. Wrong prints to standard error and returns exit code
 * 2. AnyOption flags names that begin with a dash.
 */
#include "tools/lib/tool_usage.h"

#include <cstdio>
#include <cstring>

namespace tooluse {
namespace {

// The tool's name from the usage line: its first word.
int NameLength(const char* line) { return int(std::strcspn(line, " \n")); }

}  // namespace

bool HelpAsked(int argc, char** argv, const Usage& usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") != 0 && std::strcmp(argv[i], "-h") != 0) continue;
        std::printf("usage: %s\n", usage.line);
        if (usage.more) std::printf("%s", usage.more);
        return true;
    }
    return false;
}

int Wrong(const Usage& usage, const char* why) {
    // The reason is prefixed with the usage line's first word through %.*s, so "makeart [FOLDER
    // ..." gives "makeart: why".
    if (why) std::fprintf(stderr, "%.*s: %s\n", NameLength(usage.line), usage.line, why);
    std::fprintf(stderr, "usage: %s%s\n", usage.line, usage.more ? "   (--help for more)" : "");
    return 2;
}

bool AnyOption(const QStringList& names) {
    for (const QString& name : names)
        if (name.startsWith('-')) return true;
    return false;
}

}  // namespace tooluse
