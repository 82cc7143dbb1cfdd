#pragma once
// The slide show's timing and order: the tick, starting and stopping the show, the advance in
// sequential or random order, stepping through pages and photos, and the single-photo view.
// Plain C++ over the view state, the core's flags and the album; everything that belongs to
// the window, the players, the gallery or the colour animation goes through ShowPort.
#include <QString>

#include "show/show_view.h"

class ShowAlbum;
class ShowMusicPlayer;
class TAppCore;
struct TAlbumOpts;
namespace platform {
class RandomSource;
}

// What the sequencing asks of its surroundings; the window implements it.
class ShowPort {
public:
    virtual ~ShowPort() = default;

    // The show's tick timer, owned by the window.
    virtual void StartTickTimer(int intervalMs) = 0;
    virtual void StopTickTimer() = 0;
    virtual bool TickTimerActive() const = 0;

    // Composes when the view asks for it, then paints at once.
    virtual void Repaint() = 0;
    virtual void PlacePreview() = 0;
    virtual void HideTitlePanel() = 0;
    virtual void ToggleTitles() = 0;
    // Enlarges the photo of the single-photo view to the screen when it was drawn smaller.
    virtual void ZoomPhoto() = 0;

    // The music player once it exists, else null.
    virtual ShowMusicPlayer* Player() = 0;
    // Music at the start of the show: makes or hides the panel and starts the audio source.
    virtual void StartMusic() = 0;
    // The videos and music of the page or photo just shown.
    virtual void StartSlideMedia() = 0;
    virtual bool HasRenderer() const = 0;
    // A gallery not built yet waits for the pictures of its surfaces, which it would otherwise
    // decode as it is built: true when the gallery key is held until they are in, and then given again.
    virtual bool HoldGalleryKey() { return false; }
    virtual void GalleryGoToPhoto(int page, int slot) = 0;
    virtual void ToggleGalleryMode() = 0;
    virtual void ToggleAutoWalk() = 0;

    // Colour animation: switched on or off, and one step over the picture (code 1 the timer's).
    virtual void ToggleColorAnimation() = 0;
    virtual void ColorStep(int code) = 0;
};

class ShowSequence {
public:
    static constexpr int kRandomPhotoTries = 44;
    static constexpr int kStepLimit = 22;

    ShowSequence(ShowView& view, TAppCore& core, ShowAlbum& album, platform::RandomSource& rng,
                 ShowPort& port);

    // (Re)starts the tick timer at the core's TickMs; stops it.
    void StartTimer();
    void StopTimer();
    // The timer's callback: ticks are dropped while a modal window has taken the input.
    void OnTimer();
    // One tick. The time of a page or photo counts from when it is on screen: while its photos
    // are still on their way no tick counts, however long they take.
    void Tick();
    // The window has composed what the show moved to: its time begins now, a whole tick away.
    void PictureShown();

    // Starts the show when it does not run, stops it when it does.
    void StartStopShow();
    // The next page or photo in the album's sequence, then its media.
    void AdvanceShow();
    // direction: 1 previous, 2 next, in album order.
    void StepShow(int direction);
    // Page 1 (S): in the gallery its first photo, in the single-photo view the first photo of it.
    void FirstPage();
    void EnterSingleView();
    void LeaveSingleView();
    // The page the next advance of the page view goes to, so that its photos can be decoded
    // ahead; 0 when there is none to know (the single-photo view, the gallery, fewer than two
    // pages). A random choice is made now and kept for that advance; moving elsewhere first
    // drops it. Before the show runs: the page a show in album order starts with.
    int UpcomingPage();

    // Show Secs as milliseconds; 4000 for none.
    static int ShowTimeFor(const TAlbumOpts& opts);
    // The part of a path after its last "\", "/" or ":".
    static QString FileNameOf(const QString& path);

private:
    // Loads page n; on success it becomes the page shown. Nothing is painted.
    bool GoToPage(int n);
    // Page n, or when it cannot be read the next page that can in the direction (1 previous,
    // 2 next), wrapping round the album and trying each page at most once. False when none can.
    bool GoToReadablePage(int n, int direction);
    // StepShow without the arrival.
    void Step(int direction);
    bool WaitingForMusic();
    void ChooseRandomPhoto();
    // Another page than the one shown, uniformly; 1 when the album has fewer than two.
    int DrawRandomPage();
    // Every move to a page or photo ends here: what it moved to is composed anew, and its time
    // waits until it is on screen (PictureShown).
    void Arrive();

    ShowView& m_view;
    TAppCore& m_core;
    ShowAlbum& m_album;
    platform::RandomSource& m_rng;
    ShowPort& m_port;
    int m_upcoming = 0;      // the random page drawn ahead, 0 for none
    int m_upcomingFrom = 0;  // the page it was drawn from
};
