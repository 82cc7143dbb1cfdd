#include "app/command_line.h"

#include <QStringList>
#include <algorithm>
#include <cctype>

TCommandLine ParseCommandLine(const QString& args) {
    TCommandLine out;
    const QByteArray line = args.toLocal8Bit();
    qsizetype from = line.size();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '/' || line[i] == '-') {
            from = i + 1;
            out.Mode = from < line.size() ? char(QChar::toUpper(uchar(line[from]))) : 0;
            break;
        }
    }
    qsizetype d = from;
    while (d < line.size() && !std::isdigit(uchar(line[d]))) ++d;
    // X11 tools write window ids in hexadecimal: "0x3a00007".
    const bool hex = d + 2 < line.size() && line[d] == '0' && (line[d + 1] == 'x' || line[d + 1] == 'X') &&
                     std::isxdigit(uchar(line[d + 2]));
    const uint64_t base = hex ? 16 : 10;
    if (hex) d += 2;
    // Saturate instead of overflowing: an id of more than 32 bits names no X11 window anyway.
    constexpr uint64_t kCap = uint64_t(1) << 40;
    for (; d < line.size() && (hex ? std::isxdigit(uchar(line[d])) : std::isdigit(uchar(line[d]))); ++d) {
        const uchar c = uchar(line[d]);
        const uint64_t digit = std::isdigit(c) ? uint64_t(c - '0') : uint64_t(std::tolower(c) - 'a' + 10);
        out.Handle = std::min<uint64_t>(out.Handle * base + digit, kCap);
    }
    return out;
}

TCommandLine::Action TCommandLine::Decide() const {
    switch (Mode) {
    case 'C':
    case ' ':
        return Action::Config;
    case 'S':
        return Action::Show;
    case 'P':
    case 'L':
        return Handle == 0 ? Action::End : Action::Preview;
    default:
        return Action::End;
    }
}

QString JoinArguments(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args.join(QLatin1Char(' '));
}
