#pragma once
// Encodes sound and moving pictures that the program's tools make themselves into Ogg files
// (Vorbis sound, Theora pictures) through the media library.
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

struct MediaClip {
    // Mono sound; no samples: the file has no sound.
    int sampleRate = 22050;
    std::vector<int16_t> samples;
    // Pictures: frameCount frames of frameSize (even sides) at framesPerSecond, each painted by
    // frame(i) into an image of that size. frameCount 0: a sound-only file.
    QSize frameSize;
    int framesPerSecond = 25;
    int frameCount = 0;
    std::function<QImage(int i)> frame;
};

// Blocks until the file is written; false with the media library's reason (a partly written file
// may then remain).
bool WriteOggClip(const QString& path, const MediaClip& clip, QString& why);

}  // namespace platform
