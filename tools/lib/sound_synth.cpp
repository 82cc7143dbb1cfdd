/*
 * Supplies the building blocks the sound catalog combines: a seeded xorshift generator, a biquad
 * filter, decaying sine modes and filtered noise bursts added into a sample buffer, a
 * raised-cosine envelope, a finishing pass and a 16-bit mono WAV writer. A sound starts as Silence
 * of its length and has modes and bursts added into it at their start times. Finish comes last,
 * because it scales the result to a set peak. WavFile then clamps each sample to -1..1 and
 * quantises it.
 */
#include "tools/lib/sound_synth.h"

#include <algorithm>
#include <cmath>

namespace sounds {

namespace {

// Below this a decaying tone or burst is silent at 16 bits.
constexpr double kInaudible = 1e-5;

// Little-endian, lowest byte first: 0x12345678 with 4 bytes gives 78 56 34 12.
void PutLe(QByteArray& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xff));
}

}  // namespace

// A negative length gives an empty buffer, not a huge one.
Buffer Silence(double seconds) { return Buffer(size_t(std::max(0, At(seconds))), 0.0); }

Rng::Rng(uint32_t seed) : m_state(seed * 2654435761u + 0x9e3779b9u) {
    // A zero state would make xorshift return zero forever, so it is moved to 1.
    if (m_state == 0) m_state = 1;
}

double Rng::Uniform() {
    // xorshift32: the same numbers on every machine, unlike the standard distributions.
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    // A non-zero state never becomes zero, so dividing by 2^32 gives values strictly between 0 and
    // 1.
    return double(m_state) / 4294967296.0;
}

// Maps the uniform value onto (-1, 1) to serve as noise.
double Rng::Signed() { return Uniform() * 2 - 1; }

void Biquad::Tune(double freq, double q) {
    // The frequency is held between 10 Hz and 0.45 of the sample rate, below Nyquist, so w stays
    // within (0, pi).
    const double w = 2 * kPi * std::clamp(freq, 10.0, kSampleRate * 0.45) / kSampleRate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    double b0 = 0, b1 = 0, b2 = 0;
    switch (m_kind) {
        case Kind::LowPass: b0 = b2 = (1 - c) / 2; b1 = 1 - c; break;
        case Kind::HighPass: b0 = b2 = (1 + c) / 2; b1 = -(1 + c); break;
        // This band-pass has unity gain at its centre frequency.
        case Kind::BandPass: b0 = alpha; b1 = 0; b2 = -alpha; break;
    }
    // Every coefficient is divided by a0 here, so Step needs no division.
    const double a0 = 1 + alpha;
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
    m_a1 = -2 * c / a0;
    m_a2 = (1 - alpha) / a0;
}

double Biquad::Step(double x) {
    // The two past inputs and outputs are kept across calls and Tune leaves them alone, so
    // coefficients can change mid-stream without a click.
    const double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return y;
}

void AddMode(Buffer& b, double start, const Mode& mode) {
    double phase = 0;
    // The phase adds up sample by sample, so a gliding frequency stays continuous rather than
    // jumping.
    for (int i = std::max(0, At(start)); i < int(b.size()); ++i) {
        const double t = Time(i) - start;
        const double level = mode.amp * std::exp(-t / mode.decay);
        // The exponential only falls from here, so the loop stops once the level drops below
        // kInaudible. With amp 1 and decay 0.01, that happens after about 0.115 s.
        if (level < kInaudible) break;
        // With startFreq set, the pitch begins there and settles toward freq with time constant
        // glide. For 65 Hz from 95 Hz with glide 0.02, it is about 76 Hz at t=0.02.
        const double freq = mode.startFreq > 0
                                ? mode.freq + (mode.startFreq - mode.freq) * std::exp(-t / mode.glide)
                                : mode.freq;
        b[size_t(i)] += level * std::sin(phase);
        phase += 2 * kPi * freq / kSampleRate;
    }
}

void AddBurst(Buffer& b, Rng& rng, double start, const Burst& burst, Biquad filter) {
    for (int i = std::max(0, At(start)); i < int(b.size()); ++i) {
        const double t = Time(i) - start;
        // Linear attack from 0 to 1, then exponential decay measured from the end of the attack.
        const double rise = burst.attack > 0 ? std::min(1.0, t / burst.attack) : 1.0;
        const double level = burst.amp * rise * std::exp(-std::max(0.0, t - burst.attack) / burst.decay);
        // The stop test is skipped during the attack, where the level starts near zero but is
        // still rising.
        if (t > burst.attack && level < kInaudible) break;
        // filter is taken by value, so each burst starts from a clean filter state and the
        // caller's filter is untouched.
        b[size_t(i)] += level * filter.Step(rng.Signed());
    }
}

double Swell(double t, double length, double rise, double fall) {
    // Zero outside the open interval (0, length).
    if (t <= 0 || t >= length) return 0;
    double level = 1;
    if (rise > 0 && t < rise) level = 0.5 - 0.5 * std::cos(kPi * t / rise);
    // Half-cosine ramps; where the rise and fall overlap on a short sound, the lower of the two
    // wins.
    if (fall > 0 && t > length - fall) level = std::min(level, 0.5 - 0.5 * std::cos(kPi * (length - t) / fall));
    return level;
}

void Finish(Buffer& b, double peak) {
    // A gentle high-pass takes out offsets that the filtered noise leaves behind.
    double prevIn = 0, prevOut = 0;
    // A one-pole DC blocker with a cutoff near 20 Hz: r = 1 - 2*pi*20/kSampleRate.
    const double r = 1 - 2 * kPi * 20.0 / kSampleRate;
    for (double& s : b) {
        const double out = s - prevIn + r * prevOut;
        prevIn = s;
        prevOut = out;
        s = out;
    }
    const int fadeIn = At(0.002), fadeOut = std::min(At(0.015), int(b.size()));
    // Linear fades at both ends; fadeOut is clipped to the buffer's size, and the fade-in loop
    // checks the size itself.
    for (int i = 0; i < fadeIn && i < int(b.size()); ++i) b[size_t(i)] *= double(i) / fadeIn;
    // The last sample, with i=0, is scaled to exactly zero.
    for (int i = 0; i < fadeOut; ++i) b[b.size() - 1 - size_t(i)] *= double(i) / fadeOut;
    double loudest = 0;
    for (double s : b) loudest = std::max(loudest, std::abs(s));
    // A silent buffer is left as it is, avoiding a division by zero; otherwise the loudest sample
    // ends at peak.
    if (loudest > 0)
        for (double& s : b) s *= peak / loudest;
}

QByteArray WavFile(const Buffer& samples) {
    // Two bytes per 16-bit mono sample.
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    out.append("RIFF", 4);
    // The RIFF size counts everything after its own 8-byte header: 36 bytes of header plus the
    // data.
    PutLe(out, 36 + dataBytes, 4);
    out.append("WAVEfmt ", 8);
    PutLe(out, 16, 4);              // the format chunk's size
    PutLe(out, 1, 2);               // integer PCM
    PutLe(out, 1, 2);               // mono
    PutLe(out, kSampleRate, 4);
    PutLe(out, kSampleRate * 2, 4); // bytes per second
    PutLe(out, 2, 2);               // bytes per sample frame
    PutLe(out, 16, 2);              // bits per sample
    out.append("data", 4);
    PutLe(out, dataBytes, 4);
    for (double s : samples) {
        // Clamping before scaling keeps v within -32767 to 32767; going through int16_t and
        // uint16_t writes it as two's-complement bytes.
        const long v = std::lround(std::clamp(s, -1.0, 1.0) * 32767.0);
        PutLe(out, uint32_t(uint16_t(int16_t(v))), 2);
    }
    return out;
}

}  // namespace sounds
