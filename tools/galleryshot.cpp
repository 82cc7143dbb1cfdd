// galleryshot [--engine O|9] [--style 1-6] [--size WxH] [--ticks N] ALBUM.tvb OUT.png
// Generates a gallery of the style from the album, hangs every picture it can, runs N tour
// ticks and renders one frame with the engine off screen (no X server needed), written as PNG.
// Exit 0 on success; 1 with the reason on standard error when the album cannot be read, the
// engine cannot start or the PNG cannot be written; 2 for a wrong command line.
#include <QApplication>
#include <QImage>
#include <QRegularExpression>

#include <cstdio>

#include "core/decode_pool.h"
#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "tools/lib/gallery_shot.h"
#include "tools/lib/tool_usage.h"

// Leaks inside the GL driver and GLib are not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0\nleak:libEGL\nleak:libGL\nleak:libgallium\nleak:libLLVM\nleak:libQt6\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

constexpr tooluse::Usage kUsage{"galleryshot [--engine O|9] [--style 1-6] [--size WxH] [--ticks N] ALBUM.tvb OUT.png"};

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    // Read before Qt takes its own options (its --style among them) out of argv.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    WorkerThreads workers;
    GalleryShotOptions options;
    while (args.size() > 2 && args.first().startsWith("--")) {
        const QString name = args.takeFirst(), value = args.takeFirst();
        bool ok = true;
        if (name == "--engine" && (value == "O" || value == "9")) {
            options.engine = value.at(0).toLatin1();
        } else if (name == "--style") {
            options.style = value.toInt(&ok);
            ok = ok && options.style >= 1 && options.style <= 6;
        } else if (name == "--size") {
            const auto m = QRegularExpression("^(\\d{1,5})x(\\d{1,5})$").match(value);
            ok = m.hasMatch();
            options.width = m.captured(1).toInt();
            options.height = m.captured(2).toInt();
            ok = ok && options.width >= 1 && options.height >= 1;
        } else if (name == "--ticks") {
            options.ticks = value.toInt(&ok);
            ok = ok && options.ticks >= 0;
        } else {
            ok = false;
        }
        if (!ok) return tooluse::Wrong(kUsage);
    }
    if (args.size() != 2 || tooluse::AnyOption(args)) return tooluse::Wrong(kUsage);

    GalleryShot shot;
    QString why;
    if (!shot.Start(args.at(0), options, why)) {
        std::fprintf(stderr, "galleryshot: %s\n", qPrintable(why));
        return 1;
    }
    shot.Render(options.ticks);
    const OrbImgUt::TDibImg* frame = shot.Frame();
    if (!frame || !frame->HasPixels() || !OrbImgUt::DibToQImage(*frame).save(args.at(1), "PNG")) {
        std::fprintf(stderr, "galleryshot: %s: cannot write PNG\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
