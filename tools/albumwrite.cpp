// albumwrite DESCRIPTION.json ALBUM.tvb
// Writes an album file from a plain description, or from what albuminspect printed of an album
// (the format is told in tools/lib/album_desc.h and printed by --help).
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "tools/lib/album_desc.h"
#include "tools/lib/album_writer.h"
#include "tools/lib/tool_usage.h"

namespace {

// Builds the --help text listing the description's keys, fills %1 and %2 with the option and AV
// field names from the album library, and returns it as UTF-8 bytes.
QByteArray MoreHelp() {
    return QStringLiteral(
               "Writes an album of any version from a JSON description:\n"
               "  version, header, title, author, periodFrom, periodTo, note, photos[], albumAudio,\n"
               "  albumVideo, picDir, audioDir, videoDir, playDir, bkgPattern, surfPatterns[3], fontFace,\n"
               "  options{hex, fields}, av{hex, fields}, layoutPrefixN, pageCount, firstPageOffset,\n"
               "  pageSecInt, pages[{layout, next, slots[{slot, photo, title, texts[4], lines[], audio,\n"
               "  video, rotation, attr8}]}]\n"
               "or from what albuminspect printed of an album, which it writes back as the same album.\n"
               "Texts are stored in the character set of options field captionCharset (Windows-1252\n"
               "unless set), paths as UTF-8. Colours: \"#RRGGBB\" or a COLORREF number.\n"
               "options fields: %1\n"
               "av fields: %2\n")
        .arg(albumfile::OptionFieldNames().join(", "), albumfile::AVFieldNames().join(", "))
        .toUtf8();
}

}  // namespace

// usage is given more.constData(), a pointer into more's bytes, so more is kept for the whole of
// main.
int main(int argc, char** argv) {
    const QByteArray more = MoreHelp();
    const tooluse::Usage usage{"albumwrite DESCRIPTION.json ALBUM.tvb", more.constData()};
    if (tooluse::HelpAsked(argc, argv, usage)) return 0;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Takes exactly two plain arguments: the description to read and the album to write.
    if (args.size() != 2 || tooluse::AnyOption(args)) return tooluse::Wrong(usage);
    QFile in(args[0]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[0]), qPrintable(in.errorString()));
        return 1;
    }
    albumfile::AlbumDesc desc;
    albumfile::WrittenFile file;
    QString why;
    // The three steps run in order and stop at the first failure, which leaves its reason in why.
    // The message carries the description's path even when writing the album is what failed.
    if (!albumfile::ParseAlbumDesc(in.readAll(), desc, why) || !albumfile::BuildAlbum(desc, file, why) ||
        !albumfile::WriteFile(args[1], file.bytes, why)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[0]), qPrintable(why));
        return 1;
    }
    // On success, reports the written file with the description's version, its page count and the
    // file size in bytes.
    std::printf("%s: version %d, %zu pages, %lld bytes\n", qPrintable(args[1]), desc.version, desc.pages.size(),
                static_cast<long long>(file.bytes.size()));
    return 0;
}
