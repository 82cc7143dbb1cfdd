#pragma once
// Building blocks for the program's short sounds: seeded noise, filters, decaying tones and noise
// bursts laid into a buffer of mono samples at one rate, and the WAV file they are stored in.
#include <QByteArray>

#include <cstdint>
#include <vector>

namespace sounds {

constexpr int kSampleRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

// A buffer of this many seconds of silence.
Buffer Silence(double seconds);

// A repeatable source of noise, so that the same sound comes out of every run.
class Rng {
public:
    explicit Rng(uint32_t seed);
    double Uniform();  // 0..1
    double Signed();   // -1..1
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
    uint32_t m_state;
};

// A second-order filter (the usual audio cookbook forms); the tuning may change between samples.
class Biquad {
public:
    enum class Kind { LowPass, HighPass, BandPass };
    Biquad(Kind kind, double freq, double q) : m_kind(kind) { Tune(freq, q); }
    void Tune(double freq, double q);
    double Step(double x);

private:
    Kind m_kind;
    double m_b0 = 0, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

// A struck resonance: a sine that dies away, its pitch falling from `startFreq` to `freq` when
// `startFreq` is given (a thud's drop).
struct Mode {
    double freq;
    double decay;  // seconds to fall to 1/e
    double amp;
    double startFreq = 0;
    double glide = 0.03;  // seconds of the pitch fall
};
void AddMode(Buffer& b, double start, const Mode& mode);

// Filtered noise that rises over `attack` seconds, then dies away by 1/e every `decay` seconds.
struct Burst {
    double attack;
    double decay;
    double amp;
};
void AddBurst(Buffer& b, Rng& rng, double start, const Burst& burst, Biquad filter);

// A level of 0..1 over `length` seconds that rises for `rise` seconds and falls for the last
// `fall` seconds, both along half a sine; 0 outside.
double Swell(double t, double length, double rise, double fall);

// Seconds as a sample index, and back.
inline int At(double seconds) { return int(seconds * kSampleRate + 0.5); }
inline double Time(int index) { return double(index) / kSampleRate; }

// Removes any offset, fades both ends so the sound starts and stops at rest, and scales the
// loudest sample to `peak` (of full scale).
void Finish(Buffer& b, double peak);

// 16-bit PCM mono at kSampleRate; samples beyond -1..1 are clipped.
QByteArray WavFile(const Buffer& samples);

}  // namespace sounds
