/*
 * Drives the show's clock and order over the shared ShowView, the core's flags and the album, and
 * asks the window through ShowPort for timers, painting and media. The tick timer calls OnTimer,
 * which calls Tick. Tick counts ElapsedMs towards ShowTimeMs and then calls AdvanceShow.
 * AdvanceShow picks the next page or photo by Step, by a random page or by ChooseRandomPhoto, then
 * calls Arrive and StartSlideMedia. Arrive sets Arriving, so counting pauses until the window
 * calls PictureShown. Every page move goes through GoToReadablePage and GoToPage, and GoToPage
 * also drops the random page that UpcomingPage drew ahead.
 */
#include "show/show_sequence.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "core/TAppCore.h"
#include "core/album_text.h"
#include "show/show_album.h"
#include "core/show_media_ports.h"
#include "platform/random_source.h"

namespace {

// Counters that run while the show waits for music must stop at the top, not wrap.
int SaturatingAdd(int a, int b) {
    // The sum is taken in 64 bits so it cannot overflow before the clamp; INT_MAX plus 50 gives
    // INT_MAX, not a negative count.
    const int64_t sum = int64_t(a) + int64_t(b);
    return int(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}

// The product is taken in 64 bits; 5 seconds gives 5000, and a Show Secs too large for an int
// clamps to INT_MAX instead of wrapping.
int MillisFromSeconds(int64_t secs) { return int(std::clamp<int64_t>(secs * 1000, INT_MIN, INT_MAX)); }

}  // namespace

ShowSequence::ShowSequence(ShowView& view, TAppCore& core, ShowAlbum& album,
                           platform::RandomSource& rng, ShowPort& port)
    : m_view(view), m_core(core), m_album(album), m_rng(rng), m_port(port) {}

int ShowSequence::ShowTimeFor(const TAlbumOpts& opts) {
    // Zero seconds also falls back to 4000, since only a positive count is kept.
    const int ms = MillisFromSeconds(opts.ShowSecs());
    // A negative time would make the timer interval invalid and stop the show.
    return ms > 0 ? ms : 4000;
}

QString ShowSequence::FileNameOf(const QString& path) {
    // cut starts at -1, so a path without a separator gives the whole string; "C:\a\b.mp3" gives
    // "b.mp3", and "x.mp3" stays as it is.
    qsizetype cut = -1;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') cut = i;
    return path.mid(cut + 1);
}

void ShowSequence::StartTimer() {
    // Stopping first makes a restart time the new interval from now. The max keeps the interval at
    // least 1 ms even when TickMs is zero or negative.
    if (m_port.TickTimerActive()) m_port.StopTickTimer();
    m_port.StartTickTimer(std::max(1, m_core.TickMs));
    m_core.TimerOn = true;
}

void ShowSequence::StopTimer() {
    // Returns early only when both the flag and the timer are already off; if either one is on,
    // both end up off.
    if (!m_core.TimerOn && !m_port.TickTimerActive()) return;
    if (m_port.TickTimerActive()) m_port.StopTickTimer();
    m_core.TimerOn = false;
}

void ShowSequence::OnTimer() {
    // TimerOn drops ticks still queued after StopTimer, and InputOn drops them while input is
    // taken elsewhere.
    if (m_core.TimerOn && m_core.InputOn) Tick();
}

void ShowSequence::Tick() {
    // A preview that is not placed yet gets placed from the tick.
    if (m_view.Mode == 'P' && !m_view.PreviewPlaced) m_port.PlacePreview();
    // In the gallery with a renderer, a tick only repaints, and only while the show or the walk
    // runs; page time and colour steps are not counted there.
    if (m_core.GalleryMode && m_port.HasRenderer()) {
        if (m_core.ShowRunning || m_core.AutoWalk) m_port.Repaint();
        return;
    }
    // Arriving is set by Arrive and cleared by PictureShown, so a slow decode never uses up the
    // page's time.
    if (m_core.ShowRunning && !m_view.Arriving) {
        // When no colour animation runs, StartStopShow makes TickMs equal to ShowTimeMs, so a
        // single tick after PictureShown reaches the limit.
        m_view.ElapsedMs = SaturatingAdd(m_view.ElapsedMs, m_core.TickMs);
        if (m_view.ElapsedMs >= m_view.ShowTimeMs) {
            // No colour step either while the page waits for its music.
            if (WaitingForMusic()) return;
            AdvanceShow();
        }
    }
    if (m_core.ColorAnim) {
        m_core.ColorAccum = SaturatingAdd(m_core.ColorAccum, m_core.TickMs);
        if (unsigned(m_core.ColorAccum) >= unsigned(m_core.ColorPeriod)) {
            m_port.ColorStep(1);
            m_core.ColorAccum = 0;
        }
    }
}

void ShowSequence::PictureShown() {
    // exchange clears Arriving and reports whether it was set. Only the first composition after a
    // move restarts the time; later repaints of the same page leave ElapsedMs alone.
    if (!std::exchange(m_view.Arriving, false)) return;
    m_view.ElapsedMs = 0;
    // The interval under way began when the show moved on, and went to the decodes.
    if (m_port.TickTimerActive()) m_port.StartTickTimer(std::max(1, m_core.TickMs));
}

bool ShowSequence::WaitingForMusic() {
    ShowMusicPlayer* player = m_port.Player();
    if (!player) return false;
    // QueryState comes first, so PlayState and CurFile describe the player as it is now.
    player->QueryState();
    // Only album audio ('F'), with a timing other than 'C' and a player in state 'r', can hold the
    // page.
    if (m_view.AudioSource != 'F' || m_album.AV().AudioTiming() == 'C' || player->PlayState() != 'r')
        return false;
    // In the page view the page waits only while the player's mode is 'L'.
    if (!m_view.SingleView) return player->PlayMode() == 'L';
    if (!ShowView::ValidSlot(m_view.Slot)) return false;
    const QString audio = AlbumPathText(m_album.SlotAudio(m_view.Slot), m_album.Opts().CaptionCharset());
    // In the single-photo view the photo waits while the track playing is the shown slot's audio.
    // Names are compared without their folders, so the same file reached by a different path still
    // matches.
    return FileNameOf(audio) == FileNameOf(player->CurFile());
}

void ShowSequence::StartStopShow() {
    // The page drawn ahead is dropped on both start and stop, so a draw from an earlier run is
    // never reused.
    m_core.ShowRunning = !m_core.ShowRunning;
    m_upcoming = 0;
    if (!m_core.ShowRunning) {
        StopTimer();
        if (ShowMusicPlayer* player = m_port.Player()) {
            player->QueryState();
            if (player->PlayState() == 'r') player->Stop();
        }
        // Each of these is switched through its toggle, and only if it is on.
        if (m_core.AutoWalk) m_port.ToggleAutoWalk();
        if (m_core.GalleryMode) m_port.ToggleGalleryMode();
        if (m_core.ColorAnim) m_port.ToggleColorAnimation();
        return;
    }

    const TAlbumOpts& opts = m_album.Opts();
    if (m_view.ShowTitles != opts.ShowTitles()) m_port.ToggleTitles();
    m_port.HideTitlePanel();
    // Cleared so that no source from an earlier run is left when StartMusic runs.
    m_view.AudioSource = ' ';
    m_port.StartMusic();
    const int pages = m_album.PageCount();
    if (opts.Sequence() != 0 && pages > 0) {
        // A nonzero Sequence starts the show at a random 1-based page.
        m_view.Page = m_rng.Random(pages) + 1;
        m_album.LoadPage(m_view.Page);
    }

    const int type = opts.ShowType();
    // Type 2 turns the gallery on, type 1 enters the single-photo view, and type 0 leaves it for
    // the page view.
    if (type == 2) {
        if (m_port.HasRenderer()) m_port.GalleryGoToPhoto(m_view.Page, 0);
        if (!m_core.GalleryMode) m_port.ToggleGalleryMode();
        // Without a working renderer the show goes on with single photos.
        if ((!m_core.GalleryMode || !m_port.HasRenderer()) && !m_view.SingleView) EnterSingleView();
    } else {
        if (m_core.GalleryMode) m_port.ToggleGalleryMode();
        if (type == 0 && m_view.SingleView) LeaveSingleView();
        if (type == 1 && !m_view.SingleView) EnterSingleView();
    }

    m_view.ShowTimeMs = ShowTimeFor(opts);
    // Colour animation sets the page time to the album's ColorMs, or to 16000 when that is not
    // positive. TickMs is left alone here, so the colour steps keep their pace.
    if (opts.AnimPhotos() || opts.AnimBkg()) {
        m_view.ShowTimeMs = m_album.ColorMs() > 0 ? m_album.ColorMs() : 16000;
        if (!m_core.ColorAnim) m_port.ToggleColorAnimation();
    } else if (!m_core.GalleryMode) {
        m_core.TickMs = m_view.ShowTimeMs;
    }

    if (!m_core.GalleryMode) {
        // The advance steps from the page before to the starting page itself.
        if (!m_view.SingleView) m_view.Page -= 1;
        // Slot -1 makes a single-photo Step start its search at slot 0.
        m_view.Slot = -1;
        AdvanceShow();
    } else if (!m_core.AutoWalk) {
        // In the gallery no page is advanced; the walk is switched on instead.
        m_port.ToggleAutoWalk();
    }
    // Started last, so the interval uses the TickMs just chosen.
    StartTimer();
}

void ShowSequence::AdvanceShow() {
    if (m_album.Opts().Sequence() != 2) {
        Step(2);
    } else if (!m_view.SingleView) {
        // The page UpcomingPage drew ahead is used when there is one, so the page whose photos
        // were decoded early is the one shown; otherwise a fresh page is drawn.
        const int n = UpcomingPage() > 0 ? m_upcoming : DrawRandomPage();
        m_upcoming = 0;
        // A page number beyond the count is skipped: the page stays, and only the arrival follows.
        if (n <= m_album.PageCount()) GoToReadablePage(n, 2);
    } else {
        ChooseRandomPhoto();
    }
    Arrive();
    m_port.StartSlideMedia();
    m_view.ElapsedMs = 0;
}

int ShowSequence::DrawRandomPage() {
    const int pages = m_album.PageCount();
    // With one page, or none, the only answer is 1.
    if (pages < 2) return 1;
    // Uniform over the other pages, without a loop that a source could keep going.
    if (m_view.Page < 1 || m_view.Page > pages) return m_rng.Random(pages) + 1;
    // Draws among pages-1 values and shifts past the shown page. With 5 pages and page 3 shown,
    // the draws 1, 2, 3 and 4 map to 1, 2, 4 and 5.
    const int n = m_rng.Random(pages - 1) + 1;
    return n >= m_view.Page ? n + 1 : n;
}

int ShowSequence::UpcomingPage() {
    const int pages = m_album.PageCount();
    if (!m_core.ShowRunning) {
        const TAlbumOpts& opts = m_album.Opts();
        // Before the show runs, only a page view in album order outside the gallery reports the
        // current page.
        const bool pageView = opts.ShowType() == 0 && opts.Sequence() == 0 && !m_core.GalleryMode;
        return pageView && m_view.Page >= 1 && m_view.Page <= pages ? m_view.Page : 0;
    }
    if (m_view.SingleView || m_core.GalleryMode || pages < 2 || m_view.Page < 1 || m_view.Page > pages) return 0;
    // In album order the next page follows, and the last page wraps to 1.
    if (m_album.Opts().Sequence() != 2) return m_view.Page < pages ? m_view.Page + 1 : 1;
    // A new page is drawn when none is kept, when the page has changed since the draw, or when the
    // album has shrunk below the kept page.
    if (m_upcoming == 0 || m_upcomingFrom != m_view.Page || m_upcoming > pages) {
        m_upcoming = DrawRandomPage();
        m_upcomingFrom = m_view.Page;
    }
    return m_upcoming;
}

void ShowSequence::ChooseRandomPhoto() {
    const TTavAVCfgRec& av = m_album.AV();
    // There are at most kRandomPhotoTries draws of a page and a slot; if none is accepted, Slot
    // keeps its old value.
    for (int attempt = 0; attempt < kRandomPhotoTries; ++attempt) {
        const int pages = m_album.PageCount();
        const int page = pages < 2 ? 1 : m_rng.Random(pages) + 1;
        if (page <= pages) GoToReadablePage(page, 2);

        int withPhoto[ShowView::kSlots];
        int k = 0;
        for (int s = 0; s < ShowView::kSlots; ++s)
            if (!m_album.SlotPhoto(s).isEmpty()) withPhoto[k++] = s;
        if (k == 0) continue;
        // The clamp keeps any result of Random inside the k candidates.
        const int slot = withPhoto[std::clamp(m_rng.Random(k), 0, k - 1)];
        // The photo itself is decoded off this thread once it is chosen.
        const bool shown = m_album.PhotoReadable(slot);
        const bool video = av.PlayVideos() && !m_album.SlotVideo(slot).isEmpty();
        const bool audio = av.PlayAudio() && m_view.AudioSource == 'F' && av.AudioTiming() != 'C' &&
                           !m_album.SlotAudio(slot).isEmpty();
        // A slot is taken if its photo can be read, or if it has a video or album audio that will
        // play; otherwise another draw follows.
        if (shown || video || audio) {
            m_view.Slot = slot;
            return;
        }
    }
}

void ShowSequence::StepShow(int direction) {
    Step(direction);
    Arrive();
}

void ShowSequence::Step(int direction) {
    const int pages = m_album.PageCount();
    if (!m_view.SingleView) {
        int n;
        if (direction == 1)
            n = m_view.Page < 2 ? pages : m_view.Page - 1;
        else
            n = m_view.Page < pages ? m_view.Page + 1 : 1;
        GoToReadablePage(n, direction);
    } else {
        m_view.Zoom = 1;
        int i = m_view.Slot;
        int found = -1;
        // The walk goes slot by slot and crosses into the neighbouring page when it runs off
        // either end. If no photo turns up within kStepLimit steps, Slot stays as it was, though
        // the page may have changed.
        for (int step = 0; step < kStepLimit && found < 0; ++step) {
            if (direction == 2) {
                ++i;
                if (i < ShowView::kSlots) {
                    if (i >= 0 && !m_album.SlotPhoto(i).isEmpty()) found = i;
                } else {
                    const int n = m_view.Page + 1 > pages ? 1 : m_view.Page + 1;
                    GoToReadablePage(n, 2);
                    // -1 makes the next ++i start the new page at slot 0.
                    i = -1;
                }
            } else {
                --i;
                if (i >= 0) {
                    if (i < ShowView::kSlots && !m_album.SlotPhoto(i).isEmpty()) found = i;
                } else {
                    const int n = m_view.Page - 1 < 1 ? pages : m_view.Page - 1;
                    GoToReadablePage(n, 1);
                    // kSlots makes the next --i start the new page at its last slot.
                    i = ShowView::kSlots;
                }
            }
        }
        if (found >= 0) m_view.Slot = found;
    }
}

void ShowSequence::FirstPage() {
    GoToPage(1);
    if (m_core.GalleryMode && m_port.HasRenderer()) m_port.GalleryGoToPhoto(1, 0);
    if (m_view.SingleView) {
        // Slot -1 followed by Step(2) finds the first slot of page 1 with a photo, or moves on
        // when it has none.
        m_view.Slot = -1;
        Step(2);
    }
    Arrive();
}

bool ShowSequence::GoToPage(int n) {
    if (!m_album.LoadPage(n)) return false;
    // Any move drops the page drawn ahead, since that draw was made from another page.
    m_upcoming = 0;
    m_view.Page = n;
    m_view.Relayout = true;
    return true;
}

bool ShowSequence::GoToReadablePage(int n, int direction) {
    const int tries = m_album.PageCount();
    // tries is fixed at the first count. Each failed page moves n one place in the direction and
    // wraps at both ends.
    for (int i = 0; i < tries; ++i) {
        // The count shrinks when a read finds the chain of pages ending early.
        const int pages = m_album.PageCount();
        if (pages < 1) return false;
        // Past the end, direction 1 goes to the last page and any other direction goes to 1.
        if (n > pages) n = direction == 1 ? pages : 1;
        if (n < 1) n = pages;
        if (GoToPage(n)) return true;
        n += direction == 1 ? -1 : 1;
    }
    return false;
}

void ShowSequence::EnterSingleView() {
    m_view.SingleView = true;
    if (!ShowView::ValidSlot(m_view.Slot)) Step(2);
    m_view.Zoom = 1;
    Arrive();
}

void ShowSequence::LeaveSingleView() {
    if (!m_view.SingleView) return;
    m_view.SingleView = false;
    m_view.Zoom = 0;
    Arrive();
}

void ShowSequence::Arrive() {
    // Relayout makes the next paint compose again, and Arriving holds the page's time until
    // PictureShown.
    m_view.Relayout = true;
    m_view.Arriving = true;
    m_port.Repaint();
}
