// makecamalbum FOLDER [PAGES] [--use SECONDS] [--format EXT]
// Writes an album of PAGES pages (default 3) of nine 24-megapixel camera-like JPEGs into FOLDER;
// with --format the photos are in that format instead (tif, jp2, bmp, png, psd, ppm, ras, tga, ...:
// any the image library saves). With --use the album becomes the one the screensaver shows, as
// pages, in album order, each for SECONDS (the current user's settings, under $XDG_CONFIG_HOME
// when that is set). The photos are written one at a time, a line on standard error for each; the
// album's path is the one line on standard output.
#include <QCoreApplication>
#include <cstdio>

#include "core/TSaverSettings.h"
#include "core/option_records.h"
#include "platform/config_store.h"
#include "tools/lib/camera_album.h"
#include "tools/lib/tool_usage.h"

namespace {

constexpr tooluse::Usage kUsage{"makecamalbum FOLDER [PAGES] [--use SECONDS] [--format EXT]   (1..100 pages, default 3)"};

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int secs = 0;
    const qsizetype use = args.indexOf("--use");
    if (use >= 0) {
        secs = use + 1 < args.size() ? args[use + 1].toInt() : 0;
        if (secs <= 0) return tooluse::Wrong(kUsage, "--use needs the seconds a page stays");
        args.remove(use, 2);
    }
    QString format = QStringLiteral("jpg");
    const qsizetype formatAt = args.indexOf("--format");
    if (formatAt >= 0) {
        format = formatAt + 1 < args.size() ? args[formatAt + 1] : QString();
        if (!camalbum::SavesFormat(format))
            return tooluse::Wrong(kUsage, "--format needs an extension the image library saves (jpg, tif, jp2, bmp, png, ...)");
        args.remove(formatAt, 2);
    }
    const int pages = args.size() == 2 ? args[1].toInt() : 3;
    if (args.isEmpty() || args.size() > 2 || tooluse::AnyOption(args) || pages < 1 || pages > 100)
        return tooluse::Wrong(kUsage);
    QString album, why;
    std::vector<QString> photos;
    // One at a time: a lossless 24-megapixel photo takes hundreds of megabytes to encode.
    camalbum::Writing writing;
    writing.writers = 1;
    writing.written = [](size_t done, size_t total, const QString& photo) {
        std::fprintf(stderr, "makecamalbum: photo %zu of %zu written: %s\n", done, total, qPrintable(photo));
    };
    if (!camalbum::MakeCameraAlbum(args[0], pages, album, photos, why, format, writing)) {
        std::fprintf(stderr, "makecamalbum: %s\n", qPrintable(why));
        return 1;
    }
    if (secs > 0) {
        platform::ConfigStore store(platform::ConfigPaths::Default());
        TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(TAppCore::kVerNo);
        cfg.SetShowType(0);
        cfg.SetSequence(0);
        cfg.SetShowSecs(secs);
        if (!store.SetString(kSaverKey, QStringLiteral("TavrFile"), album) ||
            !store.SetBinary(kSaverKey, QStringLiteral("TavSSCfg"), cfg.ToBytes())) {
            std::fprintf(stderr, "makecamalbum: cannot choose the album: %s\n", qPrintable(store.LastError()));
            return 1;
        }
    }
    std::printf("%s\n", qPrintable(album));
    return 0;
}
