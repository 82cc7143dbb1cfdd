#pragma once
// Album texts are 8-bit bytes in the album's character set. They are kept as bytes (so the
// companion file round-trips exactly) and decoded only where a person or the file system sees them.
#include <QByteArray>
#include <QString>
#include <cstdint>

// For display: the bytes decoded in the Windows character set that the caption charset byte
// names (ANSI_CHARSET 0, DEFAULT_CHARSET 1 and any unknown code: Windows-1252).
QString AlbumDisplayText(const QByteArray& raw, uint8_t charset = 0);

// The inverse of AlbumDisplayText: the text in the character set that `charset` names; false in
// `representable` when a character has no code there. `codec` gets the character set's name.
QByteArray AlbumTextBytes(const QString& text, uint8_t charset, bool& representable, QString* codec = nullptr);

// For the file system: the bytes as UTF-8 when they are valid UTF-8 (ASCII paths, and paths this
// program stored), else decoded like AlbumDisplayText.
QString AlbumPathText(const QByteArray& raw, uint8_t charset = 0);

// A path found here, as the bytes the album and companion files keep (UTF-8).
QByteArray AlbumPathBytes(const QString& path);
