// imgsave [--crop X,Y,W,H] [--quality N] IN OUT.ext
// Loads IN through the image library as the show does (full size, its ICC profile kept) and saves
// it with SaveImg in the format of OUT's extension, cropped by the library's crop rule, at JPEG
// quality N (1..100; else the default 92). Exit 0 on success; 1 with a one-line reason on standard
// error when the load or the save fails; 2 for a wrong command line.
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "platform/config_store.h"
#include "tools/lib/tool_usage.h"

namespace {

constexpr tooluse::Usage kUsage{"imgsave [--crop X,Y,W,H] [--quality N] IN OUT.ext"};

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int crop[4] = {0, 0, 0, 0};
    int quality = 0;
    while (args.size() > 2 && args.first().startsWith("--")) {
        const QString option = args.takeFirst(), value = args.takeFirst();
        if (option == "--crop") {
            const auto m = QRegularExpression("^(-?\\d{1,9}),(-?\\d{1,9}),(\\d{1,9}),(\\d{1,9})$").match(value);
            if (!m.hasMatch()) return tooluse::Wrong(kUsage);
            for (int i = 0; i < 4; ++i) crop[i] = m.captured(i + 1).toInt();
        } else if (option == "--quality") {
            const auto m = QRegularExpression("^\\d{1,3}$").match(value);
            if (!m.hasMatch() || value.toInt() < 1 || value.toInt() > 100) return tooluse::Wrong(kUsage);
            quality = value.toInt();
        } else {
            return tooluse::Wrong(kUsage);
        }
    }
    if (args.size() != 2 || tooluse::AnyOption(args)) return tooluse::Wrong(kUsage);
    const QString in = args.at(0), out = args.at(1);

    // Options go to a throw-away store: the tool must not change the user's settings.
    QTemporaryDir settings;
    platform::ConfigStore store(platform::ConfigPaths::InFolder(settings.path()));
    OrbImgUt::TImgCtx ctx(store, "Orbanel\\Tavro", QString());
    if (quality) ctx.ImgOpts.SetI32(OrbImgUt::TImgOptsRec::kJpegQuality, quality);
    std::unique_ptr<OrbImgUt::TDibImg> dib;
    std::string why;
    if (!ctx.LoadImg(dib, in, 0, 0, false, why)) {
        std::fprintf(stderr, "imgsave: %s: %s\n", qPrintable(in), why.c_str());
        return 1;
    }
    if (!ctx.SaveImg(dib.get(), out, dib.get(), crop[0], crop[1], crop[2], crop[3], false, 0, why)) {
        std::fprintf(stderr, "imgsave: %s: %s\n", qPrintable(out), why.c_str());
        return 1;
    }
    return 0;
}
