#include "show/show_media.h"

#include <QtGlobal>

#include "core/TAppCore.h"
#include "show/show_album.h"
#include "imglib/TDibImg.h"

namespace {

const QString kNoPlayer = QStringLiteral("The music player is not available yet: the show runs without music.");
const QString kNoVideo = QStringLiteral("The video player is not available yet: album videos are not played.");
const QString kNoGallery = QStringLiteral("The 3D gallery is not available yet: the show stays a slide show.");

// Remembers a core flag and clears it; puts it back as the show's code does, only when it was set.
class FlagHold {
public:
    explicit FlagHold(bool& flag) : m_flag(flag), m_was(flag) { m_flag = false; }
    void Restore() {
        if (m_was) m_flag = true;
    }
    bool Was() const { return m_was; }

private:
    bool& m_flag;
    bool m_was;
};

}  // namespace

ShowMedia::ShowMedia(ShowView& view, TAppCore& core, ShowAlbum& album, ShowMediaFactories factories,
                     ShowMediaPort& port)
    : m_view(view), m_core(core), m_album(album), m_factories(std::move(factories)), m_port(port) {}

ShowMedia::~ShowMedia() = default;

void ShowMedia::Notice(const QString& what) {
    if (!m_noticed.insert(what).second) return;
    if (m_factories.notice)
        m_factories.notice(what);
    else
        qWarning("%s", qPrintable(what));
}

bool ShowMedia::PanelShown() const { return m_panel && m_panel->IsOpen() && m_panel->IsVisible(); }

void ShowMedia::TogglePlayerPanel() {
    if (!m_panel) {
        if (m_factories.makePlayer) m_panel = m_factories.makePlayer(m_core, m_album.Album());
        if (!m_panel) {
            Notice(kNoPlayer);
            return;
        }
        m_panel->Close();
        m_panel->SetVisible(false);
    }
    if (m_panel->PlayDir().isEmpty()) {
        QString dir = m_album.PlayDirPath();
        if (dir.isEmpty()) dir = m_album.AudioDirPath();
        if (!dir.isEmpty()) m_panel->SetPlayDir(m_album.AV().IncludeSubDirs(), dir, m_album.AV().RandomSeq());
    }
    if (m_panel->IsOpen()) {
        m_core.PanelWanted = !m_panel->IsVisible();
    } else {
        const QSize size = m_panel->Rect().size();
        m_panel->Open(m_port.OwnerWidget(), QRect(QPoint(m_core.ClientW - size.width(), m_core.ClientH - size.height()), size));
        m_core.PanelWanted = true;
    }
    m_panel->SetVisible(m_core.PanelWanted);
    if (!m_core.PanelWanted) m_view.MouseRef = m_port.MousePos();
    m_port.ApplyCursor(m_core.PanelWanted);
}

void ShowMedia::StartMusic() {
    const TTavAVCfgRec& av = m_album.AV();
    if (m_view.Mode == 'S' && av.PlayAudio() && !m_panel) TogglePlayerPanel();
    if (m_panel) {
        if (av.ShowAudioPlayer() != PanelShown()) TogglePlayerPanel();
    }
    if (m_panel) {
        m_panel->QueryState();
        if (m_panel->PlayState() != 'r' && av.PlayAudio()) {
            m_view.AudioSource = av.AudioSource();
            m_panel->SetQuiet(true);
            if (av.Loop() != m_panel->LoopOn()) m_panel->ToggleLoop();
            if (av.RandomSeq() != m_panel->RandomOn()) m_panel->ToggleRandom();
            if (av.AudioSource() == 'P') {
                const QString dir = m_album.PlayDirPath();
                if (!dir.isEmpty()) {
                    m_panel->SetPlayDir(av.IncludeSubDirs(), dir, av.RandomSeq());
                    m_panel->SetPlayOnOpen(true);
                    m_panel->PlayDirectory();
                }
            } else if (av.AudioSource() == 'C') {
                m_panel->SetPlayOnOpen(true);
                m_panel->PlayCD();
            } else if (av.AudioSource() == 'F' && av.AudioTiming() == 'C') {
                m_panel->ClearPlayList();
                TAlbum* album = m_album.Album();
                if (!m_album.AlbumAudio().isEmpty()) m_panel->AddToPlayList(album, m_album.AlbumAudio());
                std::vector<QByteArray> audios;
                // Pages chain one to the next: past the first that cannot be read none can.
                for (int n = 1; n <= m_album.PageCount(); ++n) {
                    audios.clear();
                    if (!m_album.PageAudios(n, audios)) break;
                    for (const QByteArray& file : audios) m_panel->AddToPlayList(album, file);
                }
                m_panel->SetPlayOnOpen(true);
                m_panel->PlayList();
            } else {
                m_panel->SetPlayMode(av.AudioSource());
            }
        }
    }
    m_port.FocusBack();
}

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

    if (!m_panel || !av.PlayAudio() || m_view.AudioSource != 'F' || av.AudioTiming() == 'C') return;
    const char mode = m_panel->PlayMode();
    if (mode != 'F' && mode != 'L') return;
    TAlbum* album = m_album.Album();
    if (!m_view.SingleView) {
        m_panel->ClearPlayList();
        if (m_view.Page == 1 && !m_album.AlbumAudio().isEmpty()) m_panel->AddToPlayList(album, m_album.AlbumAudio());
        for (int s = 0; s < ShowView::kSlots; ++s)
            if (!m_album.SlotAudio(s).isEmpty()) m_panel->AddToPlayList(album, m_album.SlotAudio(s));
        if (m_panel->LoopOn()) m_panel->ToggleLoop();
        m_panel->SetPlayOnOpen(true);
        m_panel->PlayList();
    } else if (ShowView::ValidSlot(m_view.Slot) && !m_album.SlotAudio(m_view.Slot).isEmpty()) {
        if (m_panel->LoopOn()) m_panel->ToggleLoop();
        m_panel->PlayFile(album, m_album.SlotAudio(m_view.Slot), true);
    }
}

QByteArray ShowMedia::VideoFor(int selector) const {
    if (ShowView::ValidSlot(selector)) return m_album.SlotVideo(selector);
    if (selector == kAlbumVideo) return m_album.AlbumVideo();
    if (selector >= 0) return {};
    if (m_view.Page == 1 && !m_album.AlbumVideo().isEmpty()) return m_album.AlbumVideo();
    for (int s = 0; s < ShowView::kSlots; ++s)
        if (!m_album.SlotVideo(s).isEmpty()) return m_album.SlotVideo(s);
    return {};
}

void ShowMedia::PlayVideo(int selector, bool autoPlay, bool closeAtEnd, bool showControls) {
    if (!m_factories.runVideo) {
        Notice(kNoVideo);
        return;
    }
    FlagHold timer(m_core.TimerOn);
    m_core.InputOn = false;
    bool paused = false;
    if (m_panel) {
        m_panel->QueryState();
        if (m_panel->PlayState() == 'r') {
            m_panel->TogglePlay();
            paused = true;
        }
    }
    ShowVideoRequest request;
    request.album = m_album.Album();
    request.file = VideoFor(selector);
    request.autoPlay = request.file.isEmpty() ? autoPlay : true;
    request.closeAtEnd = closeAtEnd;
    request.showControls = showControls;
    m_factories.runVideo(m_core, request);
    m_core.InputOn = true;
    m_port.FocusBack();
    if (paused && m_panel) m_panel->TogglePlay();
    timer.Restore();
}

void ShowMedia::ToggleGalleryMode() {
    FlagHold timer(m_core.TimerOn);
    FlagHold input(m_core.InputOn);
    if (m_core.GalleryMode) {
        if (m_album.HeldPage() != m_view.Page) m_album.LoadPage(m_view.Page);
        m_view.Relayout = true;
    } else {
        if (!m_renderer) {
            if (m_factories.makeRenderer)
                m_renderer = m_factories.makeRenderer(m_core.GalOpts.Engine(), m_port.NativeWindow(), m_core,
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
        }
        m_port.HideTitlePanel();
        m_renderer->SetShowTitles(m_core.GalOpts.HideTitles() ? false : m_view.ShowTitles);
    }
    m_core.GalleryMode = !m_core.GalleryMode;
    m_core.InputOn = input.Was();
    m_port.Repaint();
    timer.Restore();
}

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
    if (!m_panel) return;
    const QSize size = m_panel->Rect().size();
    m_panel->SetRect(QRect(QPoint(m_core.ClientW - size.width(), m_core.ClientH - size.height()), size));
}

void ShowMedia::FollowPanelWanted() {
    if (!m_panel) return;
    if (m_core.PanelWanted != PanelShown()) TogglePlayerPanel();
}

void ShowMedia::ClosePanel() {
    if (m_panel) m_panel->Close();
}

void ShowMedia::Shutdown() {
    if (m_core.GalleryMode) ToggleGalleryMode();
    m_panel.reset();
    m_renderer.reset();
}
