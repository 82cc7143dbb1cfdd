// imgload [--max WxH] IN OUT.png
// Loads IN through the image library, reduced to at most W x H as its loader would for the show
// (none: full size), and writes what it got as PNG: RGB, or RGBA when the loader kept an alpha plane.
// Exit 0 on success; 1 with a one-line reason on standard error when the load or the write fails;
// 2 for a wrong command line. For checking the loaders against other decoders.
#include <QCoreApplication>
#include <QImage>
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

constexpr tooluse::Usage kUsage{"imgload [--max WxH] IN OUT.png"};

QImage ToImage(const OrbImgUt::TDibImg& dib) {
    const bool alpha = dib.HasAlpha();
    QImage out(dib.Width(), dib.Height(), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    for (int y = 0; y < dib.Height(); ++y) {
        const uint8_t* src = dib.TopRow(y);
        const uint8_t* a = alpha ? dib.Alpha.data() + size_t(dib.Height() - 1 - y) * size_t(dib.Width()) : nullptr;
        uint8_t* dst = out.scanLine(y);
        for (int x = 0; x < dib.Width(); ++x, src += 3) {
            *dst++ = src[2];
            *dst++ = src[1];
            *dst++ = src[0];
            if (a) *dst++ = a[x];
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int maxW = 0, maxH = 0;
    if (!args.isEmpty() && args.first() == "--max") {
        if (args.size() < 2) return tooluse::Wrong(kUsage);
        const auto m = QRegularExpression("^(\\d{1,9})x(\\d{1,9})$").match(args.at(1));
        if (m.hasMatch()) {
            maxW = m.captured(1).toInt();
            maxH = m.captured(2).toInt();
        }
        // A zero side would mean "full size" to the loader, which is what leaving --max out says.
        if (maxW < 1 || maxH < 1) return tooluse::Wrong(kUsage, "--max needs a width and a height of 1 or more, as 1920x1080");
        args = args.mid(2);
    }
    if (args.size() != 2 || tooluse::AnyOption(args)) return tooluse::Wrong(kUsage);
    const QString in = args.at(0), out = args.at(1);

    // Options go to a throw-away store: the tool must not change the user's settings.
    QTemporaryDir settings;
    platform::ConfigStore store(platform::ConfigPaths::InFolder(settings.path()));
    OrbImgUt::TImgCtx ctx(store, "Orbanel\\Tavro", QString());
    std::unique_ptr<OrbImgUt::TDibImg> dib;
    std::string why;
    if (!ctx.LoadImg(dib, in, maxW, maxH, false, why)) {
        std::fprintf(stderr, "imgload: %s: %s\n", qPrintable(in), why.c_str());
        return 1;
    }
    if (!ToImage(*dib).save(out, "PNG")) {
        std::fprintf(stderr, "imgload: %s: cannot write PNG\n", qPrintable(out));
        return 1;
    }
    return 0;
}
