// Writes the program's sounds as WAV files into a folder (by default resources/sounds of the
// source tree), so they can be listened to and committed: makesounds [FOLDER [NAME-PREFIX]]
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <cstdio>

#include "tools/lib/sound_catalog.h"
#include "tools/lib/tool_usage.h"

namespace {

constexpr tooluse::Usage kUsage{"makesounds [FOLDER [NAME-PREFIX]]   (default folder resources/sounds)"};

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program itself, so at most FOLDER and NAME-PREFIX may follow, and an argument
    // starting with '-' is refused.
    if (args.size() > 3 || tooluse::AnyOption(args.mid(1))) return tooluse::Wrong(kUsage);
    const QString folder = args.size() > 1 ? args[1] : QStringLiteral("resources/sounds");
    const QString only = args.size() > 2 ? args[2] : QString();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "makesounds: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    int failures = 0;
    for (const sounds::SoundPiece& piece : sounds::Catalog()) {
        if (!only.isEmpty() && !piece.name.startsWith(only))
            continue;
        const QString path = QDir(folder).filePath(piece.FileName());
        const sounds::Buffer samples = piece.make();
        // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
        // leaves any earlier file at path as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(sounds::WavFile(samples)) < 0 || !file.commit()) {
            std::fprintf(stderr, "makesounds: cannot write %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        // The length in whole milliseconds comes from the sample count. 11025 samples at 22050 Hz
        // print 500 ms, and since the division comes last, fractions of a millisecond are dropped.
        std::printf("%s %d ms\n", qPrintable(path), int(samples.size() * 1000 / sounds::kSampleRate));
    }
    // Failed sounds are counted rather than stopping the loop, so every selected sound is tried
    // before the exit code is chosen.
    return failures == 0 ? 0 : 1;
}
