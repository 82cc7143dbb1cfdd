// makecamalbum FOLDER [PAGES] [--use SECONDS]
// Writes an album of PAGES pages (default 3) of nine 24-megapixel camera-like JPEGs into FOLDER.
// With --use the album becomes the one the screensaver shows, as pages, in album order, each
// for SECONDS (the current user's settings, under $XDG_CONFIG_HOME when that is set).
#include <QCoreApplication>
#include <cstdio>

#include "core/TSaverSettings.h"
#include "core/option_records.h"
#include "platform/config_store.h"
#include "tools/lib/camera_album.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int secs = 0;
    const qsizetype use = args.indexOf("--use");
    if (use >= 0) {
        secs = use + 1 < args.size() ? args[use + 1].toInt() : 0;
        if (secs <= 0) {
            std::fprintf(stderr, "makecamalbum: --use needs the seconds a page stays\n");
            return 2;
        }
        args.remove(use, 2);
    }
    const int pages = args.size() == 2 ? args[1].toInt() : 3;
    if (args.isEmpty() || args.size() > 2 || args[0].startsWith('-') || pages < 1 || pages > 100) {
        std::fprintf(stderr, "usage: makecamalbum FOLDER [PAGES] [--use SECONDS]   (1..100 pages, default 3)\n");
        return 2;
    }
    QString album, why;
    std::vector<QString> photos;
    if (!camalbum::MakeCameraAlbum(args[0], pages, album, photos, why)) {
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
