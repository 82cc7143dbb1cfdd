// Writes the pictures of the OrbPix image list as PNG files into a folder (normally
// resources/orbpix/): makeorbpix <folder>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "widgets/OrbPix.h"
#include "tools/lib/orbpix_art.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeorbpix <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "makeorbpix: cannot create %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < OrbPix::kCount; ++i) {
        const QString file = out.filePath(QLatin1String(OrbPix::Table()[size_t(i)].name) + QStringLiteral(".png"));
        if (!orbpix_art::Draw(i).save(file, "PNG")) {
            std::fprintf(stderr, "makeorbpix: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    std::printf("makeorbpix: %d images written to %s\n", OrbPix::kCount, argv[1]);
    return 0;
}
