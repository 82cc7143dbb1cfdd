// makedemo FOLDER [WIDTHxHEIGHT] [--use]
// Paints the demo pictures into FOLDER/photos/, synthesises its music, sounds and clip into
// FOLDER/media/ and writes the demo album FOLDER/Demo.tvb. With --use the album becomes the one
// the screensaver shows ("TavrFile" of the current user's settings, under $XDG_CONFIG_HOME when
// that is set), with the audio and video settings that play its media ("TavAVCfg").
#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>

#include "platform/config_store.h"
#include "tools/lib/demo_album.h"
#include "tools/lib/tool_usage.h"

namespace {

constexpr tooluse::Usage kUsage{"makedemo FOLDER [WIDTHxHEIGHT] [--use]   (default 1200x900)"};

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool use = args.removeAll("--use") > 0;
    if (args.isEmpty() || args.size() > 2 || tooluse::AnyOption(args)) return tooluse::Wrong(kUsage);
    QSize size(1200, 900);
    if (args.size() == 2) {
        const QRegularExpressionMatch m = QRegularExpression("^(\\d{2,4})x(\\d{2,4})$").match(args[1]);
        if (!m.hasMatch()) return tooluse::Wrong(kUsage, "size must be WIDTHxHEIGHT, for example 1600x1200");
        size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    QString album, why;
    if (!demo::MakeDemoAlbum(args[0], album, why, size, demo::DemoMedia::With)) {
        std::fprintf(stderr, "makedemo: %s\n", qPrintable(why));
        return 1;
    }
    if (use) {
        platform::ConfigStore store(platform::ConfigPaths::Default());
        if (!demo::UseDemoAlbum(store, album, why)) {
            std::fprintf(stderr, "makedemo: cannot choose the album: %s\n", qPrintable(why));
            return 1;
        }
    }
    std::printf("%s\n", qPrintable(album));
    return 0;
}
