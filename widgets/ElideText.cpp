/*
 * Shortens text wider than maxWidth to its first three characters, "..." and the longest tail that
 * fits, dropping tail characters from the front but keeping at least one. The font form measures
 * text with QFontMetrics.
 */
#include "widgets/ElideText.h"

#include <QFontMetrics>

QString ElideText(const QString& text, int maxWidth, const QFont& font) {
    const QFontMetrics fm(font);
    return ElideText(text, maxWidth, [&fm](const QString& s) { return fm.horizontalAdvance(s); });
}

QString ElideText(const QString& text, int maxWidth, const std::function<int(const QString&)>& width) {
    if (width(text) <= maxWidth) return text;
    const QString prefix = text.left(3) + QStringLiteral("...");
    const int room = maxWidth - width(prefix);
    QString tail;
    if (text.size() > 3) {
        tail = text.mid(3);
        while (tail.size() > 1 && width(tail) > room) tail.remove(0, 1);
    }
    return prefix + tail;
}
