// makedemo FOLDER [WIDTHxHEIGHT]
// Paints the demo pictures into FOLDER/photos/ and writes the demo album FOLDER/Demo.tvb.
#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>

#include "tools/lib/demo_album.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 2 || args[0] == "--help" || args[0] == "-h") {
        std::fprintf(stderr, "usage: makedemo FOLDER [WIDTHxHEIGHT]   (default 1200x900)\n");
        return 2;
    }
    QSize size(1200, 900);
    if (args.size() == 2) {
        const QRegularExpressionMatch m = QRegularExpression("^(\\d{2,4})x(\\d{2,4})$").match(args[1]);
        if (!m.hasMatch()) {
            std::fprintf(stderr, "makedemo: size must be WIDTHxHEIGHT, for example 1600x1200\n");
            return 2;
        }
        size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    QString album, why;
    if (!demo::MakeDemoAlbum(args[0], album, why, size)) {
        std::fprintf(stderr, "makedemo: %s\n", qPrintable(why));
        return 1;
    }
    std::printf("%s\n", qPrintable(album));
    return 0;
}
