#include "app/command_line.h"

#include <QStringList>
#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace {

// Reads the first window id at or after `from`: a run of decimal digits, or of hexadecimal ones
// after "0x". `end` receives where it stopped.
uint64_t ReadId(const QByteArray& line, qsizetype from, qsizetype* end = nullptr) {
    qsizetype d = from;
    while (d < line.size() && !std::isdigit(uchar(line[d]))) ++d;
    // X11 tools write window ids in hexadecimal: "0x3a00007".
    const bool hex = d + 2 < line.size() && line[d] == '0' && (line[d + 1] == 'x' || line[d + 1] == 'X') &&
                     std::isxdigit(uchar(line[d + 2]));
    const uint64_t base = hex ? 16 : 10;
    if (hex) d += 2;
    // Saturate instead of overflowing: an id of more than 32 bits names no X11 window anyway.
    constexpr uint64_t kCap = uint64_t(1) << 40;
    uint64_t id = 0;
    for (; d < line.size() && (hex ? std::isxdigit(uchar(line[d])) : std::isdigit(uchar(line[d]))); ++d) {
        const uchar c = uchar(line[d]);
        const uint64_t digit = std::isdigit(c) ? uint64_t(c - '0') : uint64_t(std::tolower(c) - 'a' + 10);
        id = std::min<uint64_t>(id * base + digit, kCap);
    }
    if (end) *end = d;
    return id;
}

// The length of the word `name` after one or two dashes at `at`, followed by the end, a blank or
// (with `equals`) "="; 0 when the line does not read so there.
qsizetype DashedWord(const QByteArray& line, qsizetype at, const char* name, bool equals) {
    qsizetype i = at;
    if (i < line.size() && line[i] == '-') ++i;
    if (i < line.size() && line[i] == '-') ++i;
    if (i == at) return 0;
    const QByteArray word(name);
    if (line.mid(i, word.size()).toLower() != word) return 0;
    i += word.size();
    if (i == line.size() || line[i] == ' ' || (equals && line[i] == '=')) return i - at;
    return 0;
}

struct ToolkitOption {
    const char* name;
    bool takesValue;
};

// The options that Qt 6's QApplication and its X11 platform take out of argv.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowtitle", true}, {"qwindowicon", true}, {"session", true},
    {"style", true}, {"stylesheet", true}, {"reverse", false}, {"widgetcount", false}, {"testability", false},
    {"display", true}, {"name", true}, {"geometry", true}, {"title", true}, {"icon", true}, {"visual", true},
    {"nograb", false}, {"dograb", false},
};
// Those that also come as one word, "-style=fusion".
constexpr const char* kToolkitPrefixes[] = {"style=", "stylesheet=", "qmljsdebugger="};

// The option's name as Qt compares it: "--style" is "-style"; empty for a word that is no option.
QByteArray OptionName(const char* arg) {
    QByteArray word(arg);
    if (!word.startsWith('-')) return {};
    return word.mid(word.startsWith("--") ? 2 : 1);
}

const ToolkitOption* FindToolkitOption(const QByteArray& name) {
    for (const ToolkitOption& o : kToolkitOptions)
        if (name == o.name) return &o;
    return nullptr;
}

}  // namespace

TCommandLine ParseCommandLine(const QString& args) {
    TCommandLine out;
    const QByteArray line = args.toLocal8Bit();
    qsizetype from = line.size();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '/' || line[i] == '-') {
            if (DashedWord(line, i, "root", false)) {
                out.Mode = 'S';
                out.HostWindow = TCommandLine::Host::Root;
                return out;
            }
            if (const qsizetype n = DashedWord(line, i, "window-id", true)) {
                out.Mode = 'S';
                out.HostWindow = TCommandLine::Host::WindowId;
                // The id is the next word; a switch that follows is not it.
                qsizetype at = i + n;
                while (at < line.size() && (line[at] == ' ' || line[at] == '=')) ++at;
                if (at < line.size() && std::isdigit(uchar(line[at]))) out.Handle = ReadId(line, at);
                return out;
            }
            from = i + 1;
            out.Mode = from < line.size() ? char(QChar::toUpper(uchar(line[from]))) : 0;
            break;
        }
    }
    out.Handle = ReadId(line, from);
    return out;
}

std::optional<uint64_t> ParseWindowId(const QString& text) {
    const QByteArray line = text.trimmed().toLatin1();
    if (line.isEmpty() || !std::isdigit(uchar(line[0]))) return std::nullopt;
    qsizetype end = 0;
    const uint64_t id = ReadId(line, 0, &end);
    if (end != line.size() || id == 0 || id > 0xFFFFFFFFu) return std::nullopt;
    return id;
}

TCommandLine::Action TCommandLine::Decide() const {
    if (HostWindow == Host::Root) return Action::InHost;
    if (HostWindow == Host::WindowId) return Handle == 0 ? Action::End : Action::InHost;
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

ToolkitTarget ReadToolkitTarget(int argc, const char* const* argv, const QByteArray& platformEnv,
                                const QByteArray& sessionType, bool waylandSocket) {
    // Qt's order: the argument, else QT_QPA_PLATFORM, else its default, X11, which a Wayland
    // session puts behind Wayland. "xcb:opt" carries options for the platform; a list
    // ("xcb;offscreen") is tried in order, so a later entry stands in when X11 fails, X11 stands
    // in for an earlier one, and only a list of nothing but X11 needs the display.
    QByteArray platform = !platformEnv.isEmpty()     ? platformEnv
                          : sessionType == "wayland" ? QByteArray("wayland;xcb")
                                                     : QByteArray("xcb");
    ToolkitTarget target;
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray name = OptionName(argv[i]);
        if (name == "platform") platform = argv[++i];
        else if (name == "display") target.display = argv[++i];
    }
    // A Wayland entry without a compositor to reach fails as Qt tries it and stands in for nothing.
    bool anyX11 = false;
    bool onlyX11 = true;
    for (const QByteArray& entry : platform.split(';')) {
        const QByteArray name = entry.split(':').first().trimmed().toLower();
        if (name == "xcb") anyX11 = true;
        else if (waylandSocket || !name.startsWith("wayland")) onlyX11 = false;
    }
    target.x11 = anyX11 && onlyX11;
    if (!target.x11) target.display.clear();
    return target;
}

QString JoinArgumentsWithoutToolkitOptions(int argc, const char* const* argv) {
    std::vector<const char*> kept{argc > 0 ? argv[0] : ""};
    for (int i = 1; i < argc; ++i) {
        const QByteArray name = OptionName(argv[i]);
        if (const ToolkitOption* o = FindToolkitOption(name)) {
            if (o->takesValue) ++i;
            continue;
        }
        if (std::any_of(std::begin(kToolkitPrefixes), std::end(kToolkitPrefixes),
                        [&name](const char* p) { return name.startsWith(p); }))
            continue;
        kept.push_back(argv[i]);
    }
    return JoinArguments(int(kept.size()), kept.data());
}
