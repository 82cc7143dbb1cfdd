// Writes the pictures of the OrbPix image list as PNG files into a folder (normally
// resources/orbpix/): makeorbpix FOLDER
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "widgets/OrbPix.h"
#include "tools/lib/orbpix_art.h"
#include "tools/lib/tool_usage.h"

namespace {

constexpr tooluse::Usage kUsage{"makeorbpix FOLDER"};

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    // Drawing needs a GUI application but no display, so the offscreen platform is set before Qt
    // starts, replacing any value already set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || tooluse::AnyOption(args)) return tooluse::Wrong(kUsage);
    const QDir out(args[0]);
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "makeorbpix: cannot create %s\n", qPrintable(args[0]));
        return 1;
    }
    for (int i = 0; i < OrbPix::kCount; ++i) {
        // Each file takes the name found at the same index in OrbPix's table as the picture Draw
        // makes, with ".png" added.
        const QString file = out.filePath(QLatin1String(OrbPix::Table()[size_t(i)].name) + QStringLiteral(".png"));
        // The first failed write ends the run with 1, and the files already written stay in the
        // folder.
        if (!orbpix_art::Draw(i).save(file, "PNG")) {
            std::fprintf(stderr, "makeorbpix: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    std::printf("makeorbpix: %d images written to %s\n", OrbPix::kCount, qPrintable(args[0]));
    return 0;
}
