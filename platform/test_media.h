#pragma once
// Media that the media library makes itself, for tests and developer tools: a short clip of the
// test pattern (moving), with a tone when asked, as Motion-JPEG in AVI.
#include <QSize>
#include <QString>

namespace platform {

// Blocks until the file is written; false with a reason.
bool WriteTestClip(const QString& path, double seconds, QSize size, bool withAudio, QString& why);

}  // namespace platform
