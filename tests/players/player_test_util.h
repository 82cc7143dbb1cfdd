#pragma once
// What the players' tests share: sound made here, waiting on the event loop for something to
// happen, steps run from a modal window's own loop, and the texts of the prompts shown.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/prompt.h"

namespace playertest {

constexpr int kRate = 44100;

// Stereo 16-bit samples of a tone (a CD sector holds 588 such frames).
inline QByteArray Tone(int frames, double step) {
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        const auto v = qint16(6000 * std::sin(i * step));
        qToLittleEndian<qint16>(v, pcm.data() + i * 4);
        qToLittleEndian<qint16>(v, pcm.data() + i * 4 + 2);
    }
    return pcm;
}

inline QByteArray Wav(const QByteArray& pcm) {
    QByteArray h(44, 0);
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, h.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, h.data() + at); };
    memcpy(h.data(), "RIFF", 4);
    put32(4, quint32(36 + pcm.size()));
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, kRate);
    put32(28, kRate * 4);
    put16(32, 4);
    put16(34, 16);
    memcpy(h.data() + 36, "data", 4);
    put32(40, quint32(pcm.size()));
    return h + pcm;
}

inline QByteArray ToneWav(double seconds) { return Wav(Tone(int(seconds * kRate), 0.05)); }

// Runs the event loop until done() (true) or for at most 30 s (false).
inline bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

inline std::vector<QString> Texts(const platform::RecordingPrompt& prompt) {
    std::vector<QString> texts;
    for (const auto& c : prompt.calls) texts.push_back(c.text);
    return texts;
}

// Runs each step from whatever event loop runs then (a modal window's own), one at a time, each
// after the loop has had its turn: a step that ends the loop leaves the rest undone.
class Stepper : public QObject {
public:
    Stepper(QObject* context, std::vector<std::function<void()>> steps) : QObject(context), m_steps(std::move(steps)) {
        QTimer::singleShot(0, this, &Stepper::Next);
    }

private:
    void Next() {
        if (m_next >= m_steps.size()) return;
        m_steps[m_next++]();
        QTimer::singleShot(0, this, &Stepper::Next);
    }
    std::vector<std::function<void()>> m_steps;
    size_t m_next = 0;
};

}  // namespace playertest
