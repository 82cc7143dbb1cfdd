#include "tools/lib/demo_media.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "platform/media_writer.h"

namespace demo {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// sin(w n) for n = 0, 1, 2, ... by recurrence, without a library call per sample.
class Sine {
public:
    explicit Sine(double w) : m_k(2 * std::cos(w)), m_prev(-std::sin(w)) {}
    double Next() {
        const double out = m_cur;
        const double next = m_k * m_cur - m_prev;
        m_prev = m_cur;
        m_cur = next;
        return out;
    }

private:
    double m_k, m_prev, m_cur = 0;
};

// A mono mix. With wrap on, sound that runs past the end continues at the start, so the mix
// loops without a seam.
class Mix {
public:
    Mix(double seconds, bool wrap) : m_buf(size_t(seconds * kSampleRate), 0.0f), m_wrap(wrap) {}

    void Add(long at, float v) {
        const long n = long(m_buf.size());
        if (m_wrap) at = ((at % n) + n) % n;
        if (at >= 0 && at < n) m_buf[size_t(at)] += v;
    }

    // Partials at ratios of f, each fading with its own time constant after a short attack, and
    // damped to silence over the last 80 ms of `length` so that no cut clicks.
    struct Partial {
        double ratio, amp, decay;
    };
    void Struck(double start, double f, double amp, std::initializer_list<Partial> partials, double length) {
        const long at = long(start * kSampleRate);
        const long n = long(length * kSampleRate);
        const double attack = 0.005 * kSampleRate, damp = 0.08 * kSampleRate;
        for (const Partial& p : partials) {
            if (f * p.ratio >= kSampleRate / 2.0) continue;
            Sine wave(kTwoPi * f * p.ratio / kSampleRate);
            const double fade = std::exp(-1.0 / (p.decay * kSampleRate));
            // Past nine time constants the partial is below a ten-thousandth: not worth adding.
            const long end = std::min(n, long(9 * p.decay * kSampleRate));
            double env = amp * p.amp;
            for (long i = 0; i < end; ++i) {
                const double edges = std::min({1.0, double(i) / attack, double(n - i) / damp});
                Add(at + i, float(edges * env * wave.Next()));
                env *= fade;
            }
        }
    }

    // A held note of three slightly detuned voices with a slow swell and fade.
    void Pad(double start, double length, double f, double amp) {
        const long at = long(start * kSampleRate);
        const double rise = 0.4, fall = 0.7;
        const long n = long((length + fall) * kSampleRate);
        for (const double detune : {0.996, 1.0, 1.004}) {
            const double w = kTwoPi * f * detune / kSampleRate;
            Sine first(w), second(2 * w);
            for (long i = 0; i < n; ++i) {
                const double t = double(i) / kSampleRate;
                double env = std::min(1.0, t / rise);
                if (t > length) env *= std::max(0.0, 1.0 - (t - length) / fall);
                Add(at + i, float(amp * env * (first.Next() + 0.25 * second.Next())));
            }
        }
    }

    void Noise(double start, double length, double amp, uint32_t seed, double (*envelope)(double t, double len),
               double smoothing) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        const long at = long(start * kSampleRate);
        const long n = long(length * kSampleRate);
        double low = 0;
        for (long i = 0; i < n; ++i) {
            low += (u(rng) - low) * smoothing;
            Add(at + i, float(amp * envelope(double(i) / kSampleRate, length) * low));
        }
    }

    // A short whistle gliding from f0 to f1 with a trill.
    void Chirp(double start, double length, double f0, double f1, double amp) {
        const long at = long(start * kSampleRate);
        const long n = long(length * kSampleRate);
        double phase = 0;
        for (long i = 0; i < n; ++i) {
            const double k = double(i) / double(n);
            const double f = f0 + (f1 - f0) * k + 180 * std::sin(kTwoPi * 38 * double(i) / kSampleRate);
            phase += kTwoPi * f / kSampleRate;
            Add(at + i, float(amp * std::sin(std::numbers::pi * k) * std::sin(phase)));
        }
    }

    // Scaled so that the loudest sample reaches `peak` of full scale.
    std::vector<int16_t> Samples(double peak = 0.85) const {
        float top = 0;
        for (float v : m_buf) top = std::max(top, std::abs(v));
        const double scale = top > 0 ? peak * 32767.0 / top : 0;
        std::vector<int16_t> out(m_buf.size());
        for (size_t i = 0; i < m_buf.size(); ++i) out[i] = int16_t(std::lround(m_buf[i] * scale));
        return out;
    }

private:
    std::vector<float> m_buf;
    bool m_wrap;
};

void Bell(Mix& mix, double start, int midi, double amp) {
    mix.Struck(start, NoteHz(midi), amp, {{1, 1, 0.7}, {2, 0.45, 0.45}, {3, 0.22, 0.3}, {4.2, 0.1, 0.18}}, 1.6);
}

void Bass(Mix& mix, double start, int midi, double amp) {
    mix.Struck(start, NoteHz(midi), amp, {{1, 1, 0.45}, {2, 0.35, 0.25}, {3, 0.1, 0.15}}, 1.2);
}

double HatEnvelope(double t, double) { return std::exp(-t / 0.012); }

struct Bar {
    int bass;
    int pad[3];
    int melody[8];  // eighth notes; -1 a rest
};

// A minor, eight bars: Am F C G Am F G E, back to Am at the loop.
constexpr Bar kBars[] = {
    {45, {57, 60, 64}, {76, -1, 72, 69, 72, -1, 74, 76}},
    {41, {57, 60, 65}, {77, -1, 76, 72, 69, -1, 72, -1}},
    {48, {55, 60, 64}, {79, -1, 76, 72, 76, -1, 79, 81}},
    {43, {55, 59, 62}, {79, -1, 74, 71, 67, -1, 71, 74}},
    {45, {57, 60, 64}, {76, -1, 81, 79, 76, -1, 72, 74}},
    {41, {57, 60, 65}, {77, -1, 81, 77, 72, -1, 77, 76}},
    {43, {55, 59, 62}, {74, -1, 71, 74, 79, -1, 77, 74}},
    {40, {56, 59, 64}, {76, -1, -1, -1, 68, -1, 71, -1}},
};
constexpr double kBeat = 0.5;  // 120 beats a minute
constexpr int kPasses = 2;

double WaveEnvelope(double t, double len) {
    // Two breakers, faded in and out at the ends.
    const double swell = 0.35 + 0.65 * std::pow(std::sin(std::numbers::pi * t / (len / 2)), 2);
    return swell * std::min({1.0, t / 0.5, (len - t) / 0.8});
}

double BreezeEnvelope(double t, double len) { return std::min({1.0, t / 1.0, (len - t) / 1.0}); }

}  // namespace

std::vector<int16_t> SynthTune() {
    const double barLength = 4 * kBeat;
    Mix mix(barLength * std::size(kBars) * kPasses, true);
    for (int pass = 0; pass < kPasses; ++pass) {
        for (size_t b = 0; b < std::size(kBars); ++b) {
            const Bar& bar = kBars[b];
            const double t0 = (double(pass) * std::size(kBars) + double(b)) * barLength;
            for (int note : bar.pad) mix.Pad(t0, barLength, NoteHz(note), 0.05);
            Bass(mix, t0, bar.bass, 0.3);
            Bass(mix, t0 + 2 * kBeat, bar.bass, 0.22);
            Bass(mix, t0 + 3.5 * kBeat, bar.bass + 12, 0.12);
            for (int e = 0; e < 8; ++e) {
                const double at = t0 + e * kBeat / 2;
                // The second time round the melody has an echo an octave up and the off-beats tick.
                if (bar.melody[e] >= 0) {
                    Bell(mix, at, bar.melody[e], 0.2);
                    if (pass == 1) Bell(mix, at + kBeat * 0.75, bar.melody[e] + 12, 0.05);
                }
                if (pass == 1 && e % 2 == 1) mix.Noise(at, 0.06, 0.05, uint32_t(b * 8 + e), HatEnvelope, 0.9);
            }
        }
    }
    return mix.Samples();
}

std::vector<int16_t> SynthWaves() {
    Mix mix(8.0, false);
    mix.Noise(0, 8.0, 1.0, 7, WaveEnvelope, 0.08);   // the roar
    mix.Noise(0, 8.0, 0.25, 11, WaveEnvelope, 0.6);  // the hiss of the foam
    return mix.Samples(0.7);
}

std::vector<int16_t> SynthBirdsong() {
    const double length = 6.0;
    Mix mix(length, false);
    mix.Noise(0, length, 0.15, 5, BreezeEnvelope, 0.03);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(0, 1);
    for (double t = 0.3; t < length - 0.8;) {
        // A phrase of a few quick notes, then a pause.
        const int notes = 2 + int(u(rng) * 4);
        const double pitch = 2600 + 1400 * u(rng);
        for (int i = 0; i < notes; ++i) {
            const double len = 0.06 + 0.06 * u(rng);
            mix.Chirp(t, len, pitch * (1.1 + 0.2 * u(rng)), pitch * (0.8 + 0.1 * u(rng)), 0.5);
            t += len + 0.03;
        }
        t += 0.3 + 0.6 * u(rng);
    }
    return mix.Samples(0.6);
}

std::vector<int16_t> SynthClipSound() {
    const double length = double(kClipFrames) / kClipFps;
    Mix mix(length, false);
    for (int note : {45, 57, 64, 69}) mix.Pad(0, length - 0.8, NoteHz(note), 0.05);
    const int chimes[] = {81, 76, 84, 79, 88};
    // The last chime has rung out before the clip ends.
    for (size_t i = 0; i < std::size(chimes); ++i) Bell(mix, 0.4 + 0.7 * double(i), chimes[i], 0.12);
    return mix.Samples(0.7);
}

QImage PaintClipFrame(int i) {
    const QSizeF size(kClipSize);
    const double t = double(i) / kClipFps;
    QImage img(kClipSize, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(3, 6, 20));
    sky.setColorAt(1, QColor(16, 34, 58));
    p.fillRect(QRectF(QPointF(0, 0), size), sky);

    // Stars that twinkle, each at its own pace.
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(0, 1);
    p.setPen(Qt::NoPen);
    for (int s = 0; s < 140; ++s) {
        const QPointF at(u(rng) * size.width(), u(rng) * size.height() * 0.8);
        const double glow = 0.5 + 0.5 * std::sin(t * (2 + 5 * u(rng)) + kTwoPi * u(rng));
        p.setBrush(QColor(255, 255, 235, int(60 + 170 * glow)));
        p.drawEllipse(at, 0.9, 0.9);
    }

    // Curtains of light: ribbons whose edges ripple and drift, brightest at their lower edge.
    const QColor colours[] = {QColor(80, 255, 160), QColor(120, 255, 120), QColor(170, 110, 255)};
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int band = 0; band < 3; ++band) {
        const double base = size.height() * (0.42 + 0.1 * band);
        const double height = size.height() * (0.32 - 0.06 * band);
        QPainterPath ribbon;
        const int steps = 48;
        std::vector<QPointF> lower;
        for (int k = 0; k <= steps; ++k) {
            const double x = size.width() * k / steps;
            const double wave = 18 * std::sin(x / 70.0 + t * (0.9 + 0.3 * band) + band) +
                                7 * std::sin(x / 23.0 - t * 2.1 + band * 2);
            lower.emplace_back(x, base + wave);
        }
        ribbon.moveTo(lower.front().x(), lower.front().y() - height);
        for (const QPointF& pt : lower)
            ribbon.lineTo(pt.x(), pt.y() - height * (0.8 + 0.2 * std::sin(pt.x() / 40 + t)));
        // The lower edge fades out inside the ribbon, so that no hard line shows.
        for (auto it = lower.rbegin(); it != lower.rend(); ++it) ribbon.lineTo(*it + QPointF(0, 30));
        ribbon.closeSubpath();
        QLinearGradient light(0, base - height, 0, base + 55);
        QColor top = colours[band], bottom = colours[band];
        top.setAlpha(0);
        bottom.setAlpha(int(110 + 60 * std::sin(t * 1.7 + band)));
        light.setColorAt(0, top);
        light.setColorAt(0.7, bottom);
        light.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillPath(ribbon, light);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // A shooting star in the third second.
    if (t > 2.0 && t < 2.6) {
        const double k = (t - 2.0) / 0.6;
        const QPointF head(size.width() * (0.15 + 0.5 * k), size.height() * (0.1 + 0.15 * k));
        QLinearGradient trail(head - QPointF(60, 18), head);
        trail.setColorAt(0, QColor(255, 255, 255, 0));
        trail.setColorAt(1, QColor(255, 255, 255, int(230 * (1 - k))));
        p.setPen(QPen(QBrush(trail), 2));
        p.drawLine(head - QPointF(60, 18), head);
        p.setPen(Qt::NoPen);
    }

    // Hills and pines against the glow.
    QPainterPath hills(QPointF(0, size.height()));
    for (int k = 0; k <= 24; ++k) {
        const double x = size.width() * k / 24;
        hills.lineTo(x, size.height() * (0.8 + 0.05 * std::sin(x / 55.0) + 0.03 * std::sin(x / 17.0)));
    }
    hills.lineTo(size.width(), size.height());
    hills.closeSubpath();
    p.fillPath(hills, QColor(4, 8, 14));
    return img;
}

bool MakeDemoMedia(const QString& folder, QString& why) {
    if (!QDir().mkpath(folder)) {
        why = "cannot create " + folder;
        return false;
    }
    const DemoMediaFiles files;
    const auto write = [&](const QString& name, platform::MediaClip clip) {
        QString reason;
        if (platform::WriteOggClip(QDir(folder).filePath(name), clip, reason)) return true;
        why = "cannot write " + QDir(folder).filePath(name) + ": " + reason;
        return false;
    };
    const auto sound = [](std::vector<int16_t> samples) {
        platform::MediaClip clip;
        clip.sampleRate = kSampleRate;
        clip.samples = std::move(samples);
        return clip;
    };
    platform::MediaClip clip = sound(SynthClipSound());
    clip.frameSize = kClipSize;
    clip.framesPerSecond = kClipFps;
    clip.frameCount = kClipFrames;
    clip.frame = PaintClipFrame;
    return write(files.tune, sound(SynthTune())) && write(files.waves, sound(SynthWaves())) &&
           write(files.birdsong, sound(SynthBirdsong())) && write(files.clip, std::move(clip));
}

}  // namespace demo
