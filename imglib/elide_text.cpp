#include "imglib/elide_text.h"

#include <QFontMetrics>

QString ElideText(const QString& text, int maxWidth, const QFont& font) {
    const QFontMetrics fm(font);
    return ElideText(text, maxWidth, [&fm](const QString& s) { return fm.horizontalAdvance(s); });
}

QString ElideText(const QString& text, int maxWidth, const std::function<int(const QString&)>& width) {
    if (width(text) <= maxWidth) return text;
    const QString prefix = text.left(3) + QStringLiteral("...");
    if (text.size() <= 3) return prefix;
    const int room = maxWidth - width(prefix);
    // The longest tail that fits, at least one character. A tail only narrows as it loses characters,
    // so a binary search finds it: a path thousands of characters long takes a dozen measures, not
    // thousands.
    qsizetype lo = 3, hi = text.size() - 1;  // candidate starts; the last one always qualifies
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (width(text.mid(mid)) <= room)
            hi = mid;
        else
            lo = mid + 1;
    }
    return prefix + text.mid(lo);
}
