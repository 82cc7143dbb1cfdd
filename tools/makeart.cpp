// Writes the program's texture images into a folder (by default resources/textures of the source
// tree), so they can be looked at and committed: makeart [FOLDER [NAME-PREFIX]]
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "tools/lib/art_catalog.h"
#include "tools/lib/tool_usage.h"

namespace {

constexpr tooluse::Usage kUsage{"makeart [FOLDER [NAME-PREFIX]]   (default folder resources/textures)"};

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program itself, so at most FOLDER and NAME-PREFIX may follow, and any
    // argument starting with '-' is refused as an option the tool lacks.
    if (args.size() > 3 || tooluse::AnyOption(args.mid(1))) return tooluse::Wrong(kUsage);
    const QString folder = args.size() > 1 ? args[1] : QStringLiteral("resources/textures");
    const QString only = args.size() > 2 ? args[2] : QString();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "makeart: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    int failures = 0;
    for (const art::ArtPiece& piece : art::Catalog()) {
        // An empty prefix keeps every catalogue piece; otherwise only pieces whose names begin
        // with it are made.
        if (!only.isEmpty() && !piece.name.startsWith(only))
            continue;
        const QString path = QDir(folder).filePath(piece.FileName());
        const QImage image = piece.make();
        // A null image counts as a failure, just like a failed save. PNG pieces use Qt's default
        // setting (-1), and the rest are written as JPEG at quality 92.
        if (image.isNull() || !image.save(path, piece.png ? "PNG" : "JPG", piece.png ? -1 : 92)) {
            std::fprintf(stderr, "makeart: cannot write %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
    }
    // A failed piece does not stop the loop; every selected piece is tried, and the exit code is 1
    // if any of them failed.
    return failures == 0 ? 0 : 1;
}
