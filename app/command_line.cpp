#include "app/command_line.h"

#include <QStringList>
#include <algorithm>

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
    while (d < line.size() && !(line[d] >= '0' && line[d] <= '9')) ++d;
    // Saturate instead of overflowing: an id of more than 32 bits names no X11 window anyway.
    constexpr uint64_t kCap = uint64_t(1) << 40;
    for (; d < line.size() && line[d] >= '0' && line[d] <= '9'; ++d)
        out.Handle = std::min<uint64_t>(out.Handle * 10 + uint64_t(line[d] - '0'), kCap);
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
