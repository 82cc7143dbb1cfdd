#pragma once
// A gallery that tours on a fake clock, with its walk sounds, players and photo window recorded.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gallery/tour_clock.h"
#include "platform/sound_voice.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/support/fake_music_player.h"
#include "tools/lib/loads_here.h"

// Time moves only when a test says; calls that fall due run then, in time order. The gallery
// owns a handle on it (below), so that a gallery deleted by one of its calls takes its other
// calls with it, as the real clock does.
class FakeTourClock {
public:
    void After(const void* owner, uint32_t ms, std::function<void()> fn) {
        m_due.push_back({now + ms, m_next++, owner, std::move(fn)});
    }
    void Drop(const void* owner) {
        std::erase_if(m_due, [owner](const Call& c) { return c.owner == owner; });
    }

    void Advance(uint32_t ms) {
        const uint32_t until = now + ms;
        for (;;) {
            auto first = std::min_element(m_due.begin(), m_due.end(), [](const Call& a, const Call& b) {
                return a.at != b.at ? a.at < b.at : a.order < b.order;
            });
            if (first == m_due.end() || first->at > until) break;
            Call call = std::move(*first);
            m_due.erase(first);
            now = std::max(now, call.at);
            call.fn();
        }
        now = until;
    }

    uint32_t now = 5000;

private:
    struct Call {
        uint32_t at;
        int order;
        const void* owner;
        std::function<void()> fn;
    };
    std::vector<Call> m_due;
    int m_next = 0;
};

class FakeClockHandle : public gallery::TourClock {
public:
    explicit FakeClockHandle(FakeTourClock& clock) : m_clock(clock) {}
    ~FakeClockHandle() override { m_clock.Drop(this); }
    uint32_t NowMs() override { return m_clock.now; }
    void After(int ms, std::function<void()> fn) override { m_clock.After(this, uint32_t(ms), std::move(fn)); }

private:
    FakeTourClock& m_clock;
};

class RecordingVoice : public platform::SoundVoice {
public:
    explicit RecordingVoice(std::vector<std::string>& log) : m_log(log) {}
    bool Play(const std::string& name) override {
        m_log.push_back("sound " + name);
        return true;
    }
    void Stop() override {}

private:
    std::vector<std::string>& m_log;
};

class TourFixture : public GalleryFixture {
protected:
    void SetUp() override {
        GalleryFixture::SetUp();
        PhotoAlbum(1);
        core->GalOpts.SetSoundEffects(true);
        core->GalOpts.SetViewPhotos(false);
        core->GalOpts.SetLookAt('p');
        core->GalOpts.SetViewSecs(1);
        core->TickMs = 100;
        core->ShowRunning = false;
    }

    // A gallery of the style with every picture hung, touring on the fake clock.
    std::unique_ptr<TGallery> Touring(int style, int photos, gallery::Axes axes = gallery::Axes::Direct3D) {
        auto g = Started(style, photos, axes);
        g->SetClock(std::make_unique<FakeClockHandle>(fakeClock));
        g->SetSoundVoice(std::make_unique<RecordingVoice>(log));
        HangPictures(*g, 0);
        core->GalleryMode = true;
        core->AutoWalk = true;
        return g;
    }

    // One tick of the show: the time moves on, calls due run, then the frame renders.
    void Frame(TGallery& g) {
        clock->Advance(uint32_t(core->TickMs));
        inFrame = true;
        g.RenderFrame(true);
        inFrame = false;
    }

    FakeTourClock fakeClock;
    FakeTourClock* clock = &fakeClock;
    std::vector<std::string> log;
    bool inFrame = false;
};
