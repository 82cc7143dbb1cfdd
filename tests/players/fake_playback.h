/*
 * An in-memory media library for the players' tests. FakeMedia holds the shared table of lengths,
 * the failure switches, a log of every opened name and the set of live playbacks. Each
 * FakePlayback adds itself to that set when built and removes itself when destroyed. Open checks
 * the switches and the table in a fixed order. Time moves only through FakeMedia::Advance, which
 * advances each live playback by the same milliseconds. Backend hands a MusicBackend whose
 * playbacks all share this FakeMedia, so the FakeMedia must outlive them.
 */
#pragma once
// A media library in memory for the players' tests: files and CD tracks are names with a length;
// time moves only when the test advances it.
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/media_playback.h"
#include "players/music_backend.h"

struct FakeMedia {
    std::map<QString, int64_t> lengths;  // 100 ns units; 0: not known. Missing: cannot render.
    bool initFails = false;
    bool outputFails = false;
    std::set<QString> lengthLate;  // the length is known only once the file has played a while
    // Every name asked for is appended, including names whose open fails.
    std::vector<QString> opened;
    std::set<class FakePlayback*> live;

    void Advance(int ms);
    // Device "cd0" and track 3 give the key "cd0#3", so CD tracks share the lengths table with
    // file paths.
    static QString TrackKey(const QString& device, int track) { return device + '#' + QString::number(track); }
    MusicBackend Backend(QStringList drives = {}, std::map<QString, platform::CdToc> tocs = {});
};

class FakePlayback : public platform::MediaPlayback {
public:
    explicit FakePlayback(FakeMedia& media) : m_media(media) { m_media.live.insert(this); }
    ~FakePlayback() override { m_media.live.erase(this); }

    platform::MediaOpen OpenFile(const QString& path) override { return Open(path); }
    platform::MediaOpen OpenCdTrack(const QString& device, int track) override {
        return Open(FakeMedia::TrackKey(device, track));
    }
    QString Error() const override { return m_error; }
    // A stream at its end plays no more, as with the real library.
    platform::MediaState State(std::chrono::milliseconds) override {
        return m_eos ? platform::MediaState::Stopped : m_state;
    }
    // Running again after the end restarts from 0, not from the end position.
    void Run() override {
        if (m_eos) m_position = 0;
        m_eos = false;
        m_state = platform::MediaState::Running;
    }
    void Pause() override { m_state = platform::MediaState::Paused; }
    void Stop() override { m_state = platform::MediaState::Stopped; }
    // While the length is late, it reads as 0 until Advance or Seek has moved the position off 0.
    int64_t Duration() override { return m_late && m_position == 0 ? 0 : m_length; }
    int64_t Position() override { return m_position; }
    bool AtEnd() override { return m_eos; }
    void Seek(int64_t position) override {
        // The upper bound is the length when it is known; otherwise it is the requested position
        // itself, so only negatives change. For a 3 s file (30,000,000), Seek(40,000,000) gives
        // 30,000,000. Any seek clears the end flag.
        m_position = std::clamp<int64_t>(position, 0, m_length > 0 ? m_length : position);
        m_eos = false;
    }
    void SetVolume(double) override {}
    void SetRate(double rate) override { m_rate = rate; }
    QImage Frame(uint64_t& serial) override {
        serial = 0;
        return {};
    }
    double Rate() const { return m_rate; }

    void Advance(int ms) {
        if (m_state != platform::MediaState::Running || m_eos) return;
        // One millisecond is 10,000 units of 100 ns, so 500 ms adds 5,000,000.
        m_position += int64_t(ms) * 10'000;
        // With length 0 a stream never ends by itself; only EndStream ends it.
        if (m_length > 0 && m_position >= m_length) {
            m_position = m_length;
            m_eos = true;
        }
    }
    void EndStream() { m_eos = true; }
    const QString& Name() const { return m_name; }

private:
    // The checks run in this order, so the failure switches win even for names that are in the
    // table. An init failure sets no error text. A failed open keeps the name and length of the
    // previous open.
    platform::MediaOpen Open(const QString& name) {
        m_media.opened.push_back(name);
        if (m_media.initFails) return platform::MediaOpen::InitFailed;
        if (m_media.outputFails) {
            m_error = QStringLiteral("no frame sink");
            return platform::MediaOpen::OutputFailed;
        }
        const auto it = m_media.lengths.find(name);
        if (it == m_media.lengths.end()) {
            m_error = QStringLiteral("not media");
            return platform::MediaOpen::RenderFailed;
        }
        m_name = name;
        m_length = it->second;
        m_late = m_media.lengthLate.count(name) > 0;
        m_state = platform::MediaState::Stopped;
        return platform::MediaOpen::Ok;
    }

    FakeMedia& m_media;
    QString m_name, m_error;
    int64_t m_length = 0, m_position = 0;
    bool m_eos = false;
    bool m_late = false;
    double m_rate = 1.0;
    platform::MediaState m_state = platform::MediaState::None;
};

inline void FakeMedia::Advance(int ms) {
    // Iterates over a copy of the set, so the loop does not depend on the live set staying
    // unchanged.
    for (FakePlayback* p : std::vector<FakePlayback*>(live.begin(), live.end())) p->Advance(ms);
}

inline MusicBackend FakeMedia::Backend(QStringList drives, std::map<QString, platform::CdToc> tocs) {
    MusicBackend b;
    // Captures this, so each playback it makes refers back to this FakeMedia.
    b.newPlayback = [this] { return std::make_unique<FakePlayback>(*this); };
    b.cdDrives = [drives] { return drives; };
    // An unknown device returns false and leaves toc untouched.
    b.readToc = [tocs](const QString& device, platform::CdToc& toc) {
        const auto it = tocs.find(device);
        if (it == tocs.end()) return false;
        toc = it->second;
        return true;
    };
    return b;
}
