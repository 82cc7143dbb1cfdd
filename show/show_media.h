#pragma once
// The show's side of music, video and the 3D gallery: the one music player and its panel, the
// audio source chosen at the start, the music and videos handed out after every change of page
// or photo, the modal video player, gallery mode with its renderer, the gallery's own walk,
// and surviving a change of the window's size. The players and renderers themselves come
// through the core's factories (TAppCore::Media); without one the show goes on without that part.
#include <QPoint>
#include <QString>
#include <QTimer>
#include <memory>
#include <set>

#include "core/show_media_ports.h"
#include "show/show_view.h"

class ShowAlbum;
class TAppCore;

// What the media hand-overs ask of the window.
class ShowMediaPort {
public:
    virtual ~ShowMediaPort() = default;
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    // Composes when the view asks for it, then paints at once.
    virtual void Repaint() = 0;
    // The whole window, at the next paint.
    virtual void RedrawAll() = 0;
    virtual void FocusBack() = 0;
    // The mouse position in window coordinates.
    virtual QPoint MousePos() const = 0;
    // The system arrow, or the show's blank cursor.
    virtual void ApplyCursor(bool arrow) = 0;
    virtual QWidget* OwnerWidget() = 0;
    virtual WId NativeWindow() = 0;
    virtual void HideTitlePanel() = 0;
    // The colour-animated copy of the picture belongs to the old size.
    virtual void DropAnimImage() = 0;
    // The gallery is about to start: the pages' photos on their way are for pictures it does not
    // draw, and their decodes would only take the processors from its start.
    virtual void DropPageDecodes() {}
};

class ShowMedia {
public:
    // Video selector for the album's own video.
    static constexpr int kAlbumVideo = 111;

    ShowMedia(ShowView& view, TAppCore& core, ShowAlbum& album, ShowMediaPort& port);
    ~ShowMedia();
    ShowMedia(const ShowMedia&) = delete;
    ShowMedia& operator=(const ShowMedia&) = delete;

    // The core's player once this window has adopted it as its panel.
    ShowMusicPlayer* Panel() const;
    ShowGalleryRenderer* Renderer() const { return m_renderer.get(); }
    // The panel exists, is open and visible.
    bool PanelShown() const;

    // On first use adopts the core's player (one a photo window made) or makes it, then shows
    // or hides its panel.
    void TogglePlayerPanel();
    // Music at the start of the show.
    void StartMusic();
    // Videos and music of the page or photo just shown.
    void StartSlideMedia();
    // selector: 0..8 a slot's video, kAlbumVideo the album's, negative the page's first.
    void PlayVideo(int selector, bool autoPlay, bool closeAtEnd, bool showControls);
    void ToggleGalleryMode();
    // In gallery mode with its first frame drawn: until then the window keeps the page.
    bool GalleryFrameShown() const;
    // The renderer's next frame into the core's GalleryImg.
    void RenderGalleryFrame(bool advance);
    // Loads what the gallery's engines need ahead of a gallery that may come, off the GUI thread.
    void WarmUpGallery();
    void ToggleAutoWalk();
    void ToggleTitles();
    // The window's size changed: screen sizes follow, the renderer is reset or replaced.
    void OnResize();
    // Keeps the panel in the bottom-right corner after a layout.
    void PlacePanel();
    // The panel follows the core's PanelWanted when the core has a player (after a photo window
    // borrowed it, or made it before this window had a panel).
    void FollowPanelWanted();
    void ClosePanel();
    // The window's end: leaves gallery mode, deletes the core's player, then the renderer.
    void Shutdown();

private:
    QByteArray VideoFor(int selector) const;
    void Notice(const QString& what);

    ShowView& m_view;
    TAppCore& m_core;
    ShowAlbum& m_album;
    ShowMediaPort& m_port;
    bool m_adopted = false;
    std::unique_ptr<ShowGalleryRenderer> m_renderer;
    std::set<QString> m_noticed;
    // A renderer just started draws its first frame as a step of its own, so that input that came
    // during the start is handled before it.
    bool m_firstFramePending = false;
    QTimer m_firstFrame;
};
