#include "core/album_text.h"

#include <QStringDecoder>

namespace {

struct CharsetRow {
    uint8_t charset;
    const char* codec;
};

// GDI's charset codes and the code page each stands for.
constexpr CharsetRow kCharsets[] = {
    {77, "macintosh"},     {128, "Shift_JIS"},    {129, "windows-949"},  {130, "windows-1361"},
    {134, "GBK"},          {136, "Big5"},         {161, "windows-1253"}, {162, "windows-1254"},
    {163, "windows-1258"}, {177, "windows-1255"}, {178, "windows-1256"}, {186, "windows-1257"},
    {204, "windows-1251"}, {222, "windows-874"},  {238, "windows-1250"}, {255, "IBM437"},
};

}  // namespace

QString AlbumDisplayText(const QByteArray& raw, uint8_t charset) {
    if (raw.isEmpty()) return {};
    for (const CharsetRow& row : kCharsets) {
        if (row.charset != charset) continue;
        QStringDecoder decoder(row.codec, QStringConverter::Flag::Stateless);
        if (decoder.isValid()) return decoder(raw);
    }
    QStringDecoder cp1252("windows-1252", QStringConverter::Flag::Stateless);
    if (cp1252.isValid()) return cp1252(raw);
    return QString::fromLatin1(raw);  // a Qt without ICU: the nearest it has
}

QString AlbumPathText(const QByteArray& raw, uint8_t charset) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(raw);
    if (!utf8.hasError()) return text;
    return AlbumDisplayText(raw, charset);
}

QByteArray AlbumPathBytes(const QString& path) { return path.toUtf8(); }
