/*
 * Runs the media side of the show: it adopts the core's music player as a bottom-right panel,
 * starts album, page and slot music, runs videos, and switches the 3D gallery with its renderer.
 * The state it works on is mostly the core's (TimerOn, InputOn, GalleryMode, AutoWalk,
 * PanelWanted, AudPlay) and the view's. Window work goes through the port. Longer steps hold
 * TimerOn off with FlagHold. A missing player or renderer is reported once through Notice.
 */
#include "show/show_media.h"

#include <QtGlobal>

#include "core/TAppCore.h"
#include "show/show_album.h"
#include "imglib/TDibImg.h"
#include "platform/memory_tuning.h"
#include "platform/quit_signals.h"

namespace {

const QString kNoPlayer = QStringLiteral("The music player is not available yet: the show runs without music.");
const QString kNoVideo = QStringLiteral("The video player is not available yet: album videos are not played.");
const QString kNoGallery = QStringLiteral("The 3D gallery is not available yet: the show stays a slide show.");
// Later than the input that waits at the end of the renderer's start, which the event loop then
// handles first.
constexpr int kFirstFrameDelayMs = 2;

// Remembers a core flag and clears it; puts it back as the show's code does, only when it was set.
class FlagHold {
public:
    // Restore never clears the flag, so a flag that was false keeps whatever value the code in
    // between gave it.
    explicit FlagHold(bool& flag) : m_flag(flag), m_was(flag) { m_flag = false; }
    void Restore() {
        if (m_was) m_flag = true;
    }
    bool Was() const { return m_was; }

private:
    bool& m_flag;
    bool m_was;
};

// The panel's place: the bottom-right corner of the client area.
QRect BottomRight(const TAppCore& core, QSize size) {
    return QRect(QPoint(core.ClientW - size.width(), core.ClientH - size.height()), size);
}

}  // namespace

ShowMedia::ShowMedia(ShowView& view, TAppCore& core, ShowAlbum& album, ShowMediaPort& port)
    : m_view(view), m_core(core), m_album(album), m_port(port) {
    m_firstFrame.setSingleShot(true);
    m_firstFrame.setInterval(kFirstFrameDelayMs);
    m_firstFrame.setTimerType(Qt::PreciseTimer);
    // The repaint happens only if, when the short delay ends, the first gallery frame is still
    // owed and gallery mode and the renderer still exist.
    QObject::connect(&m_firstFrame, &QTimer::timeout, [this] {
        if (m_firstFramePending && m_core.GalleryMode && m_renderer) m_port.Repaint();
    });
}

ShowMedia::~ShowMedia() = default;

void ShowMedia::Notice(const QString& what) {
    // insert fails for a text already seen, so each message reaches the notice callback, or the Qt
    // warning log, once.
    if (!m_noticed.insert(what).second) return;
    if (m_core.Media.notice)
        m_core.Media.notice(what);
    else
        qWarning("%s", qPrintable(what));
}

// The core's player counts as the panel only after TogglePlayerPanel adopted it, even when a photo
// window made it earlier.
ShowMusicPlayer* ShowMedia::Panel() const { return m_adopted ? m_core.AudPlay.get() : nullptr; }

bool ShowMedia::PanelShown() const {
    const ShowMusicPlayer* panel = Panel();
    return panel && panel->IsOpen() && panel->IsVisible();
}

void ShowMedia::TogglePlayerPanel() {
    if (!m_adopted) {
        // A photo window may have made the player already: that one becomes the panel.
        if (!m_core.AudPlay && m_core.Media.makePlayer)
            m_core.AudPlay = m_core.Media.makePlayer(m_core, m_album.Album());
        if (!m_core.AudPlay) {
            Notice(kNoPlayer);
            return;
        }
        m_adopted = true;
        m_core.AudPlay->Close();
        m_core.AudPlay->SetVisible(false);
    }
    ShowMusicPlayer& panel = *m_core.AudPlay;
    // A player without a play directory gets the album's play folder, or its audio folder when the
    // play folder is empty.
    if (panel.PlayDir().isEmpty()) {
        QString dir = m_album.PlayDirPath();
        if (dir.isEmpty()) dir = m_album.AudioDirPath();
        if (!dir.isEmpty()) panel.SetPlayDir(m_album.AV().IncludeSubDirs(), dir, m_album.AV().RandomSeq());
    }
    // An open panel flips its visibility; a closed one opens at the bottom-right corner, wanted
    // shown. Hiding it moves the mouse reference to the pointer, so exit travel is measured from
    // there.
    if (panel.IsOpen()) {
        m_core.PanelWanted = !panel.IsVisible();
    } else {
        panel.Open(m_port.OwnerWidget(), BottomRight(m_core, panel.Rect().size()));
        m_core.PanelWanted = true;
    }
    panel.SetVisible(m_core.PanelWanted);
    if (!m_core.PanelWanted) m_view.MouseRef = m_port.MousePos();
    m_port.ApplyCursor(m_core.PanelWanted);
}

void ShowMedia::StartMusic() {
    const TTavAVCfgRec& av = m_album.AV();
    // In mode 'S' with audio on, the panel is made first; then its visibility is matched to
    // ShowAudioPlayer.
    if (m_view.Mode == 'S' && av.PlayAudio() && !Panel()) TogglePlayerPanel();
    if (Panel()) {
        if (av.ShowAudioPlayer() != PanelShown()) TogglePlayerPanel();
    }
    if (ShowMusicPlayer* panel = Panel()) {
        panel->QueryState();
        // Music setup happens only if the player is not already in state 'r'. Source 'P' plays the
        // play folder, 'C' a CD, and 'F' with timing 'C' one list of the album audio followed by
        // every page's slot audio. Any other source only sets the play mode.
        if (panel->PlayState() != 'r' && av.PlayAudio()) {
            m_view.AudioSource = av.AudioSource();
            panel->SetQuiet(true);
            if (av.Loop() != panel->LoopOn()) panel->ToggleLoop();
            if (av.RandomSeq() != panel->RandomOn()) panel->ToggleRandom();
            if (av.AudioSource() == 'P') {
                const QString dir = m_album.PlayDirPath();
                if (!dir.isEmpty()) {
                    panel->SetPlayDir(av.IncludeSubDirs(), dir, av.RandomSeq());
                    panel->SetPlayOnOpen(true);
                    panel->PlayDirectory();
                }
            } else if (av.AudioSource() == 'C') {
                panel->SetPlayOnOpen(true);
                panel->PlayCD();
            } else if (av.AudioSource() == 'F' && av.AudioTiming() == 'C') {
                panel->ClearPlayList();
                TAlbum* album = m_album.Album();
                if (!m_album.AlbumAudio().isEmpty()) panel->AddToPlayList(album, m_album.AlbumAudio());
                std::vector<QByteArray> audios;
                // A page that cannot be read is left out; the count stops at the chain's end.
                for (int n = 1; n <= m_album.PageCount(); ++n) {
                    audios.clear();
                    if (!m_album.PageAudios(n, audios)) continue;
                    for (const QByteArray& file : audios) panel->AddToPlayList(album, file);
                }
                panel->SetPlayOnOpen(true);
                panel->PlayList();
            } else {
                panel->SetPlayMode(av.AudioSource());
            }
        }
    }
    m_port.FocusBack();
}

// Videos run first, each with TimerOn held off. On the page view, page 1 puts the album video and
// album audio before those of the slots; single view uses only the current slot.
void ShowMedia::StartSlideMedia() {
    const TTavAVCfgRec& av = m_album.AV();
    if (av.PlayVideos()) {
        FlagHold timer(m_core.TimerOn);
        const bool controls = av.ShowVideoControls();
        if (!m_view.SingleView) {
            if (m_view.Page == 1 && !m_album.AlbumVideo().isEmpty()) PlayVideo(kAlbumVideo, true, true, controls);
            for (int s = 0; s < ShowView::kSlots; ++s)
                if (!m_album.SlotVideo(s).isEmpty()) PlayVideo(s, true, true, controls);
        } else if (ShowView::ValidSlot(m_view.Slot) && !m_album.SlotVideo(m_view.Slot).isEmpty()) {
            PlayVideo(m_view.Slot, true, true, controls);
        }
        timer.Restore();
    }
    // A signal that closed a video ends the run: no further clip opens and no music starts.
    if (platform::ModalEnd::Ending()) return;

    ShowMusicPlayer* panel = Panel();
    // Page audio needs the panel, audio on, the source 'F' kept at music start, a timing other
    // than 'C', and a player in mode 'F' or 'L'.
    if (!panel || !av.PlayAudio() || m_view.AudioSource != 'F' || av.AudioTiming() == 'C') return;
    const char mode = panel->PlayMode();
    if (mode != 'F' && mode != 'L') return;
    TAlbum* album = m_album.Album();
    if (!m_view.SingleView) {
        panel->ClearPlayList();
        if (m_view.Page == 1 && !m_album.AlbumAudio().isEmpty()) panel->AddToPlayList(album, m_album.AlbumAudio());
        for (int s = 0; s < ShowView::kSlots; ++s)
            if (!m_album.SlotAudio(s).isEmpty()) panel->AddToPlayList(album, m_album.SlotAudio(s));
        if (panel->LoopOn()) panel->ToggleLoop();
        panel->SetPlayOnOpen(true);
        panel->PlayList();
    } else if (ShowView::ValidSlot(m_view.Slot) && !m_album.SlotAudio(m_view.Slot).isEmpty()) {
        if (panel->LoopOn()) panel->ToggleLoop();
        panel->PlayFile(album, m_album.SlotAudio(m_view.Slot), true);
    }
}

// A valid slot gives its video and kAlbumVideo the album's; other non-negative selectors give
// nothing. A negative one takes the album video on page 1, else the lowest slot that has a video.
QByteArray ShowMedia::VideoFor(int selector) const {
    if (ShowView::ValidSlot(selector)) return m_album.SlotVideo(selector);
    if (selector == kAlbumVideo) return m_album.AlbumVideo();
    if (selector >= 0) return {};
    if (m_view.Page == 1 && !m_album.AlbumVideo().isEmpty()) return m_album.AlbumVideo();
    for (int s = 0; s < ShowView::kSlots; ++s)
        if (!m_album.SlotVideo(s).isEmpty()) return m_album.SlotVideo(s);
    return {};
}

// Input goes off, the timer is held, and a player in state 'r' is paused around runVideo; all are
// put back after it returns. With a file, playback always starts by itself.
void ShowMedia::PlayVideo(int selector, bool autoPlay, bool closeAtEnd, bool showControls) {
    if (platform::ModalEnd::Ending()) return;
    if (!m_core.Media.runVideo) {
        Notice(kNoVideo);
        return;
    }
    FlagHold timer(m_core.TimerOn);
    m_core.InputOn = false;
    bool paused = false;
    if (ShowMusicPlayer* panel = Panel()) {
        panel->QueryState();
        if (panel->PlayState() == 'r') {
            panel->TogglePlay();
            paused = true;
        }
    }
    ShowVideoRequest request;
    request.album = m_album.Album();
    request.file = VideoFor(selector);
    request.autoPlay = request.file.isEmpty() ? autoPlay : true;
    request.closeAtEnd = closeAtEnd;
    request.showControls = showControls;
    m_core.Media.runVideo(m_core, request);
    m_core.InputOn = true;
    m_port.FocusBack();
    if (ShowMusicPlayer* panel = Panel(); paused && panel) panel->TogglePlay();
    timer.Restore();
}

// TimerOn and InputOn are both held. Leaving reloads the view's page if the album holds another.
// Entering drops page decodes and makes and starts a renderer once. On failure the renderer goes,
// resume page and slot become 0, both flags are restored and the mode stays off.
void ShowMedia::ToggleGalleryMode() {
    FlagHold timer(m_core.TimerOn);
    FlagHold input(m_core.InputOn);
    bool started = false;
    if (m_core.GalleryMode) {
        if (m_album.HeldPage() != m_view.Page) m_album.LoadPage(m_view.Page);
        m_view.Relayout = true;
    } else {
        m_port.DropPageDecodes();
        if (!m_renderer) {
            if (m_core.Media.makeRenderer)
                m_renderer = m_core.Media.makeRenderer(m_core.GalOpts.Engine(), m_port.NativeWindow(), m_core,
                                                       m_album.Album());
            else
                Notice(kNoGallery);
            if (!m_renderer || !m_renderer->Init(true)) {
                m_renderer.reset();
                m_core.ResumePage = 0;
                m_core.ResumeSlot = 0;
                timer.Restore();
                m_core.InputOn = input.Was();
                return;
            }
            started = true;
        }
        m_port.HideTitlePanel();
        m_renderer->SetShowTitles(m_core.GalOpts.HideTitles() ? false : m_view.ShowTitles);
    }
    m_core.GalleryMode = !m_core.GalleryMode;
    // The gallery's decodes end up as textures; the pages' keep their freed bitmaps for the next page.
    platform::ReturnFreedImageBlocksAtOnce(m_core.GalleryMode);
    m_core.InputOn = input.Was();
    // Only a renderer just started waits for the short timer before its first paint; otherwise the
    // repaint is asked at once.
    m_firstFramePending = started;
    if (started) m_firstFrame.start();
    else m_port.Repaint();
    timer.Restore();
}

bool ShowMedia::GalleryFrameShown() const { return m_core.GalleryMode && m_renderer && !m_firstFramePending; }

void ShowMedia::RenderGalleryFrame(bool advance) {
    if (!m_renderer) return;
    m_renderer->RenderFrame(advance);
    m_firstFramePending = false;
}

void ShowMedia::WarmUpGallery() {
    if (m_core.Media.warmUpRenderer && m_core.Media.makeRenderer && !m_renderer) m_core.Media.warmUpRenderer();
}

// Smoothness outside 1..20 is reset to 5 and stored. The tick is 125 - 5 x smoothness ms, so 5
// gives 100 ms and 20 gives 25 ms. Switching off stops the timer only when neither the show nor
// the colour animation needs it.
void ShowMedia::ToggleAutoWalk() {
    m_core.AutoWalk = !m_core.AutoWalk;
    if (m_core.AutoWalk) {
        int smooth = m_core.GalOpts.MotionSmoothness();
        if (smooth < 1 || smooth > 20) {
            smooth = 5;
            m_core.GalOpts.SetMotionSmoothness(smooth);
        }
        m_core.TickMs = 125 - 5 * smooth;
        m_port.StartTimer();
    } else if (!m_core.ShowRunning && !m_core.ColorAnim) {
        m_port.StopTimer();
    }
}

// The renderer gets the change in gallery mode or when titles go off. Outside gallery mode,
// switching titles on reaches it only when the gallery options do not hide them.
void ShowMedia::ToggleTitles() {
    const bool old = m_view.ShowTitles;
    m_view.ShowTitles = !old;
    // Outside gallery mode, switching titles on does not reach a gallery that hides them.
    if (m_renderer && (m_core.GalleryMode || old || m_core.GalOpts.HideTitles() == old))
        m_renderer->SetShowTitles(m_view.ShowTitles);
    if (m_view.FirstPaintDone) {
        m_view.Relayout = true;
        m_port.Repaint();
    }
}

// The screen takes the new client size, and the animated picture and gallery image are dropped. A
// renderer that cannot reset on the new window is dropped, and gallery mode is left first if it
// was on.
void ShowMedia::OnResize() {
    FlagHold timer(m_core.TimerOn);
    m_core.InputOn = false;
    m_core.ScreenW = m_core.ClientW;
    m_core.ScreenH = m_core.ClientH;
    m_port.DropAnimImage();
    m_core.GalleryImg.reset();
    const bool galleryBefore = m_core.GalleryMode;
    if (m_renderer) {
        m_renderer->SetWindow(m_port.NativeWindow());
        if (!m_renderer->Reset()) {
            if (m_core.GalleryMode) ToggleGalleryMode();
            m_renderer.reset();
        }
    }
    // After a lost renderer this enters gallery mode again with a new one.
    if (m_core.GalleryMode != galleryBefore) ToggleGalleryMode();
    m_view.Relayout = true;
    m_view.PreviewPlaced = false;
    m_port.RedrawAll();
    m_core.InputOn = true;
    timer.Restore();
}

void ShowMedia::PlacePanel() {
    ShowMusicPlayer* panel = Panel();
    if (!panel) return;
    panel->SetRect(BottomRight(m_core, panel->Rect().size()));
}

void ShowMedia::FollowPanelWanted() {
    if (!m_core.AudPlay) return;
    if (m_core.PanelWanted != PanelShown()) TogglePlayerPanel();
}

void ShowMedia::ClosePanel() {
    if (ShowMusicPlayer* panel = Panel()) panel->Close();
}

// Gallery mode is left while the renderer still exists; only then are the player and renderer
// released.
void ShowMedia::Shutdown() {
    if (m_core.GalleryMode) ToggleGalleryMode();
    m_adopted = false;
    m_core.AudPlay.reset();
    m_renderer.reset();
}
