#pragma once
// The demo album's sound and moving picture, synthesised here: a tune that loops without a seam,
// two short sounds for photos (waves, birdsong) and a clip of northern lights with a sound track
// of its own, written as Ogg files through the media library.
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

namespace demo {

constexpr int kSampleRate = 22050;

// Mono samples at kSampleRate.
std::vector<int16_t> SynthTune();
std::vector<int16_t> SynthWaves();
std::vector<int16_t> SynthBirdsong();
std::vector<int16_t> SynthClipSound();

constexpr QSize kClipSize{480, 272};
constexpr int kClipFps = 25;
constexpr int kClipFrames = 5 * kClipFps;
// Frame i (0 <= i < kClipFrames) of the clip.
QImage PaintClipFrame(int i);

// The files MakeDemoMedia writes, by name inside its folder.
struct DemoMediaFiles {
    QString tune = QStringLiteral("a_year_of_light.ogg");
    QString waves = QStringLiteral("harbour_waves.ogg");
    QString birdsong = QStringLiteral("meadow_birds.ogg");
    QString clip = QStringLiteral("northern_lights.ogv");
};

// Writes the four files into folder; false with a reason naming the file.
bool MakeDemoMedia(const QString& folder, QString& why);

}  // namespace demo
