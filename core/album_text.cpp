#include "core/album_text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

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

// The code page a charset code stands for, as this Qt has it: null where it has neither that one
// nor Windows-1252 (a Qt without ICU), which then makes do with Latin-1, the nearest it has.
const char* CodecFor(uint8_t charset) {
    for (const CharsetRow& row : kCharsets)
        if (row.charset == charset && QStringDecoder(row.codec).isValid()) return row.codec;
    return QStringDecoder("windows-1252").isValid() ? "windows-1252" : nullptr;
}

}  // namespace

QString AlbumDisplayText(const QByteArray& raw, uint8_t charset) {
    if (raw.isEmpty()) return {};
    const char* codec = CodecFor(charset);
    if (!codec) return QString::fromLatin1(raw);
    QStringDecoder decoder(codec, QStringConverter::Flag::Stateless);
    return decoder(raw);
}

QByteArray AlbumTextBytes(const QString& text, uint8_t charset, bool& representable, QString* codecName) {
    const char* codec = CodecFor(charset);
    if (codecName) *codecName = QString::fromLatin1(codec ? codec : "ISO-8859-1");
    if (!codec) {
        representable = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
        return text.toLatin1();
    }
    QStringEncoder encoder(codec, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder(text);
    representable = !encoder.hasError();
    return bytes;
}

QString AlbumPathText(const QByteArray& raw, uint8_t charset) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(raw);
    if (!utf8.hasError()) return text;
    return AlbumDisplayText(raw, charset);
}

QByteArray AlbumPathBytes(const QString& path) { return path.toUtf8(); }
