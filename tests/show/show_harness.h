/*
 * Builds the show's sequencing, media and key controls around in-memory fakes, so tests can drive
 * them and read a text log instead of watching a window. FakeAlbum serves pages of nine scripted
 * slots and counts page loads and photo checks. FakeRenderer and the fake music player write
 * prefixed entries into the harness log. Harness implements both ports the show calls back
 * through: it forwards timer, music, slide-media and gallery requests to ShowSequence or ShowMedia
 * and logs the rest. Repaint and PhotosArrive stand in for the window's composition, calling
 * PictureShown on the sequence once a relayout is pending and the photos are not held back.
 */
#pragma once
// The show's logic without a window: a scripted album, a recording music player, video player
// and gallery renderer, and a stand-in window that routes between the sequencing and the media
// hand-overs as TTavSS does and logs what it is asked to do.
#include <QRect>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/TAppCore.h"
#include "show/show_album.h"
#include "show/show_keys.h"
#include "show/show_media.h"
#include "show/show_sequence.h"
#include "tests/support/fake_music_player.h"
#include "tests/support/test_core.h"

namespace showtest {

using Log = std::vector<std::string>;

// One slot of a page; an empty byte array means the slot has no photo, audio or video. With loads
// false, PhotoReadable fails for a slot that does name a photo.
struct FakeSlot {
    QByteArray photo, audio, video;
    bool loads = true;  // the photo file can be read
};

// Nine cells indexed by slot number; readable false makes both LoadPage and PageAudios refuse the
// page.
struct FakePage {
    std::array<FakeSlot, 9> cells;
    bool readable = true;
};

// A page whose slots hold photos named after their slot ("p<page>s<slot>.jpg").
inline FakePage PhotoPage(int page, std::initializer_list<int> filled) {
    // For example PhotoPage(2, {0}) names slot 0 "p2s0.jpg" and leaves the other eight cells
    // empty; filled must hold slot numbers 0 to 8.
    FakePage p;
    for (int s : filled) p.cells[size_t(s)].photo = QByteArray("p") + QByteArray::number(page) + "s" + QByteArray::number(s) + ".jpg";
    return p;
}

class FakeAlbum : public ShowAlbum {
public:
    // Audio and video playback start off, so tests that want music or video must turn them on.
    FakeAlbum() {
        av.SetPlayAudio(false);
        av.SetPlayVideos(false);
        av.SetAudioSource('F');
        av.SetAudioTiming('P');
    }

    // pageCount, when set, overrides the count, so a test can report more or fewer pages than
    // pages holds.
    int PageCount() const override { return pageCount ? *pageCount : int(pages.size()); }
    // Pages are numbered from 1. Every request is recorded in pageLoads, refused ones too, and a
    // refused load keeps the page that was held before.
    bool LoadPage(int n) override {
        pageLoads.push_back(n);
        if (n < 1 || n > int(pages.size()) || !pages[size_t(n - 1)].readable) return false;
        held = n;
        return true;
    }
    int HeldPage() const override { return held; }
    QByteArray SlotPhoto(int s) const override { return Slot(s).photo; }
    QByteArray SlotAudio(int s) const override { return Slot(s).audio; }
    QByteArray SlotVideo(int s) const override { return Slot(s).video; }
    // Counts every call in photoChecks, including calls for invalid or empty slots.
    bool PhotoReadable(int s) override {
        ++photoChecks;
        return ShowView::ValidSlot(s) && !Slot(s).photo.isEmpty() && Slot(s).loads;
    }
    // Appends to out without clearing it and leaves held unchanged, so reading another page's
    // audio does not replace the held page.
    bool PageAudios(int n, std::vector<QByteArray>& out) override {
        if (n < 1 || n > int(pages.size()) || !pages[size_t(n - 1)].readable) return false;
        for (const FakeSlot& s : pages[size_t(n - 1)].cells)
            if (!s.audio.isEmpty()) out.push_back(s.audio);
        return true;
    }
    QByteArray AlbumAudio() const override { return albumAudio; }
    QByteArray AlbumVideo() const override { return albumVideo; }
    QString PlayDirPath() const override { return playDir; }
    QString AudioDirPath() const override { return audioDir; }
    const TAlbumOpts& Opts() const override { return opts; }
    const TTavAVCfgRec& AV() const override { return av; }
    int ColorMs() const override { return colorMs; }
    TAlbum* Album() const override { return nullptr; }

    // Returns a shared empty slot when no page is held, the held number is out of range or s is
    // not a valid slot, so the slot getters yield empty arrays instead of indexing out of bounds.
    const FakeSlot& Slot(int s) const {
        static const FakeSlot none;
        if (held < 1 || held > int(pages.size()) || !ShowView::ValidSlot(s)) return none;
        return pages[size_t(held - 1)].cells[size_t(s)];
    }

    std::vector<FakePage> pages;
    std::optional<int> pageCount;
    int held = 0;
    std::vector<int> pageLoads;
    int photoChecks = 0;
    TAlbumOpts opts;
    TTavAVCfgRec av;
    int colorMs = 16000;
    QByteArray albumAudio, albumVideo;
    QString playDir, audioDir;
};

using FakePlayer = FakeMusicPlayer;

// Logs each call as "gallery: ..." and returns the init and reset results it was made with;
// SetWindow is not logged.
class FakeRenderer : public ShowGalleryRenderer {
public:
    FakeRenderer(Log& log, bool initOk, bool resetOk) : m_log(log), m_initOk(initOk), m_resetOk(resetOk) {}
    bool Init(bool) override { Say(m_initOk ? "init" : "init failed"); return m_initOk; }
    bool Reset() override { Say(m_resetOk ? "reset" : "reset failed"); return m_resetOk; }
    void SetWindow(WId) override {}
    void SetShowTitles(bool on) override { Say(on ? "titles on" : "titles off"); }
    void GoToPhoto(int page, int slot) override { Say("go to " + std::to_string(page) + "," + std::to_string(slot)); }
    void Command(int code) override { Say("command " + std::to_string(code)); }
    void RenderFrame(bool advance) override { Say(advance ? "frame+" : "frame"); }

private:
    void Say(const std::string& what) { m_log.push_back("gallery: " + what); }
    Log& m_log;
    bool m_initOk, m_resetOk;
};

// What a test lets exist of the players and the gallery.
struct Parts {
    bool player = true;
    bool video = true;
    bool gallery = true;
    // Entry i gives the result for the i-th renderer made; past the end, the last entry is used,
    // as pick in Factories does.
    std::vector<bool> rendererInits{true};   // one per renderer made, the last repeats
    std::vector<bool> rendererResets{true};
};

// The show's logic wired as the window wires it, with a log of what reached the window.
class Harness : public ShowPort, public ShowMediaPort {
public:
    // The order matters. The core's size fields are set before anything is built, and core.Media
    // receives the factories before ShowMedia is constructed. ShowControls comes last because it
    // holds references to the sequence and the media.
    explicit Harness(Parts parts = {}, std::vector<int> randoms = {0})
        : rng(std::move(randoms)), core(t.Make()), m_parts(std::move(parts)) {
        core.InputOn = true;
        core.ClientW = core.ScreenW = core.MaxPicW = 800;
        core.ClientH = core.ScreenH = core.MaxPicH = 600;
        seq = std::make_unique<ShowSequence>(view, core, album, rng, *this);
        core.Media = Factories();
        media = std::make_unique<ShowMedia>(view, core, album, *this);
        controls = std::make_unique<ShowControls>(ShowControls{view, core, *seq, *media, *this});
    }

    // The harness's factory makes only FakePlayer, so the cast holds; a null panel stays null.
    FakePlayer* Player() override { return static_cast<FakePlayer*>(media->Panel()); }
    bool Has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    int Count(const std::string& entry) const { return int(std::count(log.begin(), log.end(), entry)); }
    // The log entries that start with prefix, in order.
    Log Only(const std::string& prefix) const {
        Log out;
        for (const std::string& e : log)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }

    // ShowPort
    void StartTickTimer(int ms) override { timerActive = true; tickMs = ms; log.push_back("timer " + std::to_string(ms)); }
    void StopTickTimer() override { timerActive = false; log.push_back("timer off"); }
    bool TickTimerActive() const override { return timerActive; }
    // Composes at once, as the window does once the photos are in; while photosHeld they are still
    // on their way and the composition waits for PhotosArrive.
    void Repaint() override {
        // The composition runs before "repaint" is logged.
        if (view.Relayout && !photosHeld) Composed();
        log.push_back("repaint");
    }
    void PhotosArrive() {
        photosHeld = false;
        if (view.Relayout) Composed();
    }
    void PlacePreview() override { view.PreviewPlaced = true; log.push_back("place preview"); }
    void HideTitlePanel() override { log.push_back("hide title panel"); }
    void ToggleTitles() override { media->ToggleTitles(); }
    void ZoomPhoto() override { log.push_back("zoom"); }
    void StartMusic() override { media->StartMusic(); }
    void StartSlideMedia() override { media->StartSlideMedia(); }
    bool HasRenderer() const override { return media->Renderer() != nullptr; }
    void GalleryGoToPhoto(int page, int slot) override {
        if (media->Renderer()) media->Renderer()->GoToPhoto(page, slot);
    }
    void ToggleGalleryMode() override { media->ToggleGalleryMode(); }
    void ToggleAutoWalk() override { media->ToggleAutoWalk(); }
    // Flips the core flag here and logs the new state, since there is no window to reach.
    void ToggleColorAnimation() override {
        core.ColorAnim = !core.ColorAnim;
        log.push_back(core.ColorAnim ? "colours on" : "colours off");
    }
    void ColorStep(int code) override { log.push_back("colour step " + std::to_string(code)); }
    // ShowMediaPort
    void StartTimer() override { seq->StartTimer(); }
    void StopTimer() override { seq->StopTimer(); }
    void RedrawAll() override { log.push_back("redraw"); }
    void FocusBack() override {}
    QPoint MousePos() const override { return mouse; }
    void ApplyCursor(bool arrow) override { cursorArrow = arrow; }
    QWidget* OwnerWidget() override { return nullptr; }
    WId NativeWindow() override { return 0; }
    void DropAnimImage() override { log.push_back("drop anim"); }

    // t must be declared before core, because core is initialised from t.Make() and members are
    // initialised in declaration order, not in the order of the constructor's list.
    TestCore t;
    platform::ScriptedRandom rng;
    TAppCore& core;
    ShowView view;
    FakeAlbum album;
    Log log;
    // runVideo appends to these, so entry i of each vector belongs to the i-th video: its request,
    // and the core's TimerOn and InputOn while it ran.
    std::vector<ShowVideoRequest> videos;
    std::vector<bool> timerDuringVideo, inputDuringVideo;
    std::unique_ptr<ShowSequence> seq;
    std::unique_ptr<ShowMedia> media;
    std::unique_ptr<ShowControls> controls;
    bool timerActive = false;
    int tickMs = 0;
    int compositions = 0;
    // While true, Repaint logs without composing; PhotosArrive clears it and composes any pending
    // relayout.
    bool photosHeld = false;
    int renderersMade = 0;
    int playersMade = 0;
    QPoint mouse{10, 10};
    bool cursorArrow = false;
    std::vector<QString> notices;

private:
    // Relayout is cleared first, so each relayout request is composed once.
    void Composed() {
        view.Relayout = false;
        ++compositions;
        seq->PictureShown();
    }
    // A part switched off in Parts leaves its factory empty; notice is always set and collects its
    // text into notices.
    ShowMediaFactories Factories() {
        ShowMediaFactories f;
        if (m_parts.player)
            f.makePlayer = [this](TAppCore&, TAlbum*) {
                ++playersMade;
                return std::make_unique<FakePlayer>(log);
            };
        if (m_parts.video)
            f.runVideo = [this](TAppCore& c, const ShowVideoRequest& r) {
                videos.push_back(r);
                timerDuringVideo.push_back(c.TimerOn);
                inputDuringVideo.push_back(c.InputOn);
                log.push_back("video " + r.file.toStdString());
            };
        if (m_parts.gallery)
            f.makeRenderer = [this](char, WId, TAppCore&, TAlbum*) {
                const size_t i = size_t(renderersMade++);
                // With rendererInits {true, false}, the first renderer gets true, and the second
                // and every later one get false.
                const auto pick = [i](const std::vector<bool>& v) { return v[std::min(i, v.size() - 1)]; };
                log.push_back("gallery: new");
                return std::make_unique<FakeRenderer>(log, pick(m_parts.rendererInits), pick(m_parts.rendererResets));
            };
        f.notice = [this](const QString& text) { notices.push_back(text); };
        return f;
    }
    Parts m_parts;
};

}  // namespace showtest
