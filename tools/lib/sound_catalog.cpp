#include "tools/lib/sound_catalog.h"

#include <cmath>

namespace sounds {
namespace {

using Kind = Biquad::Kind;

QString Numbered(const char* stem, int n) { return QString("%1%2").arg(stem).arg(n, 2, 10, QChar('0')); }

// A small catch snapping: a sharp tick and the ring of thin metal. Shared by clicks and latches.
void AddTick(Buffer& b, Rng& rng, double at, double amp, double pitch) {
    AddBurst(b, rng, at, {0.0002, 0.0015, 0.8 * amp}, Biquad(Kind::HighPass, 2500, 0.7));
    AddMode(b, at, {2900 * pitch, 0.006, 0.4 * amp});
    AddMode(b, at, {4300 * pitch, 0.004, 0.3 * amp});
    AddMode(b, at, {6100 * pitch, 0.003, 0.2 * amp});
}

// A door swinging shut against its frame: a low boom with the board's ring.
void AddShut(Buffer& b, Rng& rng, double at, double amp, double pitch) {
    AddMode(b, at, {65 * pitch, 0.09, amp, 95 * pitch, 0.02});
    AddMode(b, at, {140 * pitch, 0.06, 0.5 * amp});
    AddMode(b, at, {480 * pitch, 0.02, 0.2 * amp});
    AddBurst(b, rng, at, {0.0008, 0.04, 0.8 * amp}, Biquad(Kind::LowPass, 900, 0.7));
}

// A hinge creaking: stick-slip pulses at a rate that glides from `fromHz` to `toHz`, ringing
// through two resonances of the door.
void AddCreak(Buffer& b, Rng& rng, double start, double length, double fromHz, double toHz, double res1,
              double res2, double amp) {
    Biquad body1(Kind::BandPass, res1, 9), body2(Kind::BandPass, res2, 12);
    double next = start;
    for (int i = At(start); i < At(start + length) && i < int(b.size()); ++i) {
        const double t = Time(i);
        double pulse = 0;
        if (t >= next) {
            const double u = (t - start) / length;
            const double rate = fromHz + (toHz - fromHz) * u;
            next = t + rng.Range(0.85, 1.15) / rate;
            pulse = rng.Range(0.6, 1.0);
        }
        const double level = amp * Swell(t - start, length, 0.35 * length, 0.3 * length);
        b[size_t(i)] += level * (body1.Step(pulse) * 60 + body2.Step(pulse) * 40);
    }
}

// A shoe on a hard floor: the heel lands, then the sole rolls onto the toe.
Buffer Step(int n) {
    Rng rng(100 + uint32_t(n));
    Buffer b = Silence(0.19);
    const double heel = 0.004;
    const double pitch = rng.Range(0.88, 1.12);
    AddMode(b, heel, {95 * pitch, 0.022, 0.9});
    AddMode(b, heel, {340 * pitch, 0.016, 0.35});
    AddMode(b, heel, {730 * pitch * rng.Range(0.95, 1.05), 0.010, 0.2});
    AddBurst(b, rng, heel, {0.0008, 0.016, 0.6}, Biquad(Kind::LowPass, rng.Range(1600, 2600), 0.7));
    // the sole brushing the floor as it rolls over
    AddBurst(b, rng, heel + 0.01, {0.02, 0.025, 0.05}, Biquad(Kind::BandPass, 4000, 0.8));
    const double toe = heel + rng.Range(0.055, 0.085);
    const double light = rng.Range(0.4, 0.65);
    AddMode(b, toe, {120 * pitch, 0.015, 0.5 * light});
    AddMode(b, toe, {410 * pitch, 0.010, 0.3 * light});
    AddBurst(b, rng, toe, {0.0005, 0.010, 0.7 * light}, Biquad(Kind::BandPass, rng.Range(2500, 3800), 0.9));
    Finish(b, 0.5);
    return b;
}

// Turning on the spot: the sole grips and slips on the floor, then the foot is set down.
Buffer Turn(int n) {
    Rng rng(200 + uint32_t(n));
    const double length = 0.26;
    Buffer b = Silence(length);
    Biquad band(Kind::BandPass, rng.Range(1100, 2200), 1.4);
    const double scuff = 0.2;
    double grip = 0.5, target = 0.5, nextChange = 0;
    for (int i = 0; i < At(scuff); ++i) {
        const double t = Time(i);
        if (t >= nextChange) {
            target = rng.Range(0.25, 1.0);
            nextChange = t + rng.Range(0.004, 0.009);
        }
        grip += (target - grip) * 0.02;
        b[size_t(i)] += 0.8 * grip * Swell(t, scuff, 0.03, 0.08) * band.Step(rng.Signed());
    }
    if (n == 2) {
        // a rubber sole that squeaks as it twists
        const double from = 1900, to = 2300;
        double phase = 0;
        for (int i = At(0.04); i < At(0.16); ++i) {
            const double u = (Time(i) - 0.04) / 0.12;
            b[size_t(i)] += 0.12 * Swell(u, 1, 0.3, 0.4) * std::sin(phase);
            phase += 2 * kPi * (from + (to - from) * u) / kSampleRate;
        }
    }
    const double down = scuff - 0.01;
    AddMode(b, down, {rng.Range(120, 160), 0.015, 0.4});
    AddBurst(b, rng, down, {0.0008, 0.012, 0.35}, Biquad(Kind::LowPass, 2000, 0.7));
    Finish(b, 0.35);
    return b;
}

// Walking into a wall: a dull thud that falls in pitch, and the wall's own ring.
Buffer Bump(int n) {
    Rng rng(300 + uint32_t(n));
    Buffer b = Silence(0.32);
    const double pitch = n == 1 ? 1.0 : 0.85;
    const double at = 0.003;
    AddMode(b, at, {60 * pitch, 0.07, 1.0, 120 * pitch, 0.04});
    AddMode(b, at, {210 * pitch, 0.045, 0.35});
    AddMode(b, at, {330 * pitch, 0.03, 0.2});
    AddBurst(b, rng, at, {0.001, 0.03, 0.7}, Biquad(Kind::LowPass, 700, 0.7));
    if (n == 2) {
        // a second, lighter contact as the body rebounds
        AddMode(b, at + 0.07, {75 * pitch, 0.04, 0.35, 110 * pitch, 0.02});
        AddBurst(b, rng, at + 0.07, {0.001, 0.02, 0.25}, Biquad(Kind::LowPass, 700, 0.7));
    }
    Finish(b, 0.7);
    return b;
}

// A small mechanism: a catch released, then caught.
Buffer Click(int n) {
    Rng rng(400 + uint32_t(n));
    Buffer b = Silence(0.06);
    const double pitch = n == 1 ? 1.0 : 0.82;
    AddTick(b, rng, 0.003, 1.0, pitch);
    AddTick(b, rng, 0.003 + (n == 1 ? 0.018 : 0.026), 0.6, pitch * 1.07);
    Finish(b, 0.5);
    return b;
}

// Leaving through a door: three ways a door can open and fall shut behind the walker.
Buffer Exit(int n) {
    Rng rng(500 + uint32_t(n));
    Buffer b;
    switch (n) {
        case 1:  // a slow creak as it swings, then the boom and the latch
            b = Silence(0.82);
            AddCreak(b, rng, 0.05, 0.4, 35, 90, 700, 1500, 0.5);
            AddShut(b, rng, 0.5, 1.0, 1.0);
            AddTick(b, rng, 0.515, 0.5, 0.9);
            break;
        case 2: {  // the handle, a quick swing through the air, the boom and the latch
            b = Silence(0.7);
            AddTick(b, rng, 0.01, 0.5, 1.1);
            Biquad air(Kind::LowPass, 400, 0.7);
            for (int i = At(0.05); i < At(0.35); ++i)
                b[size_t(i)] += 1.5 * Swell(Time(i) - 0.05, 0.3, 0.2, 0.08) * air.Step(rng.Signed());
            AddShut(b, rng, 0.38, 1.0, 1.1);
            AddTick(b, rng, 0.395, 0.5, 1.0);
            break;
        }
        default:  // the handle, a short high creak, and a lighter door falling to
            b = Silence(0.75);
            AddTick(b, rng, 0.01, 0.5, 0.95);
            AddCreak(b, rng, 0.08, 0.27, 110, 60, 900, 2100, 0.4);
            AddShut(b, rng, 0.42, 0.7, 1.3);
            AddTick(b, rng, 0.432, 0.4, 1.05);
            break;
    }
    Finish(b, 0.6);
    return b;
}

// The gallery rebuilt: a rush of air that rises and falls, over a low rumble.
Buffer Flush() {
    Rng rng(600);
    const double length = 1.3;
    Buffer b = Silence(length);
    Biquad rush(Kind::BandPass, 250, 1.2);
    Biquad rumble(Kind::LowPass, 150, 0.7);
    for (int i = 0; i < int(b.size()); ++i) {
        const double t = Time(i);
        const double centre = t < 0.5 ? 250 * std::pow(2400.0 / 250, t / 0.5)
                                      : 2400 * std::pow(500.0 / 2400, (t - 0.5) / (length - 0.5));
        rush.Tune(centre, 1.2);
        const double level = Swell(t, length, 0.15, 0.7);
        b[size_t(i)] += level * (rush.Step(rng.Signed()) + 0.6 * rumble.Step(rng.Signed()));
    }
    Finish(b, 0.5);
    return b;
}

std::vector<SoundPiece> Build() {
    std::vector<SoundPiece> all;
    for (int n = 1; n <= 8; ++n) all.push_back({Numbered("STEP", n), [n] { return Step(n); }});
    for (int n = 1; n <= 3; ++n) all.push_back({Numbered("TURN", n), [n] { return Turn(n); }});
    for (int n = 1; n <= 2; ++n) all.push_back({Numbered("BUMP", n), [n] { return Bump(n); }});
    for (int n = 1; n <= 2; ++n) all.push_back({Numbered("CLIK", n), [n] { return Click(n); }});
    for (int n = 1; n <= 3; ++n) all.push_back({Numbered("EXIT", n), [n] { return Exit(n); }});
    all.push_back({"FLUSH", Flush});
    return all;
}

}  // namespace

const std::vector<SoundPiece>& Catalog() {
    static const std::vector<SoundPiece> all = Build();
    return all;
}

}  // namespace sounds
