#pragma once
// The one window of the two show modes: the full-screen show ("S") and the preview inside a
// host's X11 window ("P"). It owns the settings (and through them the core and the album), the
// show's tick timer, the composer, the sequencing and the media hand-overs, and routes the
// window's events to them: paint copies the composed picture, keys go through the command key
// table, mouse input through the exit rules.
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/TAppCore.h"
#include "core/decode_pool.h"
#include "core/photo_preparation.h"
#include "core/resource_textures.h"
#include "show/show_exit.h"
#include "show/show_keys.h"
#include "show/show_media.h"
#include "show/show_sequence.h"
#include "show/show_view.h"

class QWindow;
class ShowAlbum;
class TAlbum;
class TAlbumPage;
class TSaverSettings;
class TSlideComposer;
namespace OrbImgUt {
class TDibImg;
}
namespace platform {
class X11Host;
}

class TTavSS : public QWidget, private ShowPort, private ShowMediaPort {
    Q_OBJECT
public:
    // mode: 'S' or 'P'; previewWnd: the host's X11 window id (read in mode 'P' only). Reads the
    // settings and opens the album; media become the core's (TAppCore::Media). Nothing is shown
    // until Open.
    TTavSS(char mode, uint64_t previewWnd, TCoreEnv env, ShowMediaFactories media = {});
    ~TTavSS() override;

    // Mode 'S' inside the X11 window given as previewWnd (the screensavers' --root and
    // --window-id): the full-screen show at that window's size, taking no input, ending when the
    // window goes away. Before Open.
    void RunInHost();
    bool InHost() const { return m_inHost; }

    // Mode 'S': full screen and on top, or inside its host window. Mode 'P': inside the host
    // window, at its size. False when the host cannot take the window (the show then ends).
    bool Open();

    // The notify codes of the core's SaverNotify.
    void OnNotify(int code);
    // One command key as the full-screen show receives it; the player and the photo window
    // forward theirs here.
    void OnShowKey(int key, bool ctrl);

    ShowView& View() { return m_view; }
    TAppCore& Core() { return *m_core; }
    TAlbum& Album() { return *m_album; }
    ShowSequence& Sequence() { return *m_seq; }
    ShowMedia& Media() { return *m_media; }
    // The picture a paint shows: the gallery's frame, the colour-animated copy, or ScreenImg.
    const OrbImgUt::TDibImg* ShownImage() const;
    // The photos of the next composition, the background's pattern or the frame images are being
    // decoded; the picture on screen is the one before.
    bool Preparing() const;
    // The page whose photos are decoded, or held decoded, ahead of the advance; 0 for none.
    int AheadPage() const { return m_ahead.page; }
    bool AheadDecoding() const;

    // Colour animation: switched on or off, and one step over the picture (code 1 advances).
    void ToggleColorAnimation() override;
    void ColorStep(int code) override;
    std::unique_ptr<OrbImgUt::TDibImg> AnimImg;

signals:
    // The window closed: the show's run ends.
    void Closed();
    // The picture of this page (and slot, in the single-photo view) was composed into ScreenImg.
    void Composed(int page, int slot);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ShowPort
    void StartTickTimer(int intervalMs) override;
    void StopTickTimer() override;
    bool TickTimerActive() const override;
    void Repaint() override;
    void PlacePreview() override;
    void HideTitlePanel() override;
    void ToggleTitles() override;
    void ZoomPhoto() override;
    ShowMusicPlayer* Player() override;
    void StartMusic() override;
    void StartSlideMedia() override;
    bool HasRenderer() const override;
    bool HoldGalleryKey() override;
    void GalleryGoToPhoto(int page, int slot) override;
    void ToggleGalleryMode() override;
    void ToggleAutoWalk() override;
    // ShowMediaPort
    void StartTimer() override;
    void StopTimer() override;
    void RedrawAll() override;
    void FocusBack() override;
    QPoint MousePos() const override;
    void ApplyCursor(bool arrow) override;
    QWidget* OwnerWidget() override;
    WId NativeWindow() override;
    void DropAnimImage() override;
    void DropPageDecodes() override;

    void StartShow();
    // The album's patterns decoded on workers, unless in or found unreadable; true while on their
    // way. The background's tile, which every composition of a page waits for, from the first
    // paint on; the gallery surfaces' pictures once a gallery is asked for: a gallery show's start
    // and the gallery key wait for them.
    bool PrepareTile();
    bool PrepareSurfaces();
    // The frame images the album's slides may draw, decoded on workers; true while on their way
    // (a composition waits for them as for its photos).
    bool PrepareFrames();
    // The program's textures that the pages, and a gallery, may draw with: none without a page,
    // or without a renderer to build.
    std::vector<ResourceTextures::Key> FrameKeys() const;
    std::vector<ResourceTextures::Key> GalleryKeys() const;
    bool NeedsCompose() const;
    // Composes what the page holds. Its photos, patterns and frame textures were decoded on the
    // workers before: the composer decodes nothing.
    void Compose();
    // The results of a preparation into the page: a photo that did not load is marked failed.
    static void TakePhotos(TAlbumPage& page, std::vector<PhotoPreparation::Result>& results);
    // The wanted slots whose file was not found (no job for them) fail without a decode.
    static void MarkNotFound(TAlbumPage& page, const std::vector<int>& wanted,
                             const std::vector<PhotoPreparation::Job>& jobs);
    // Starts decoding the photos the next composition needs on the workers, unless they are loaded
    // already; true while they are on their way (the composition follows when they arrive).
    bool PreparePhotos();
    void QueueCompose();
    // Decode-ahead: the photos of the page the show goes to next, decoded while this one is on
    // screen and handed to that page when it comes; dropped when the show moves elsewhere.
    // atStart: the first page, before the show starts.
    void DecodeAhead(bool atStart = false);
    void DropAhead();
    // Moves the photos decoded ahead for the page held into it; true while they are still on their
    // way (the composition follows when they arrive).
    bool TakeAhead(const QSize& size);
    QSize ScreenSize() const;
    void FollowHost();
    bool EmbedInHost();
    void SetCursorKind(int kind);
    // Around a prompt that the full-screen show owns: no ticks, no show input, the arrow cursor.
    void HoldForPrompt(bool open);
    // A box straight over the show does not hold the screen: the mouse's travel and the keys
    // that end the show still end it, and the box goes with it.
    void WatchThroughPrompt(bool on);
    void AskPointer();
    bool PointerEndsShow();
    // The exit rules for one mouse event at pos (window coordinates); closes the show when they say so.
    ExitDecision MouseExit(ShowMouse event, QPoint pos);

    std::unique_ptr<TSaverSettings> m_settings;
    TAppCore* m_core = nullptr;
    TAlbum* m_album = nullptr;
    uint64_t m_previewWnd = 0;  // the host window in mode 'P', and in mode 'S' inside a host
    bool m_inHost = false;
    ShowView m_view;
    QImage m_screenRows;  // the shown picture in the screen's format, reused from paint to paint
    std::unique_ptr<ShowAlbum> m_showAlbum;
    std::unique_ptr<TSlideComposer> m_composer;
    std::unique_ptr<PhotoPreparation> m_prep;
    std::vector<int> m_prepSlots;  // what m_prep decodes: these slots of page m_prepPage at m_prepSize
    int m_prepPage = 0;
    QSize m_prepSize;
    std::unique_ptr<PhotoPreparation> m_aheadPrep;
    std::unique_ptr<PhotoPreparation> m_tilePrep, m_surfacePrep;
    // What waits for the surfaces' pictures: a gallery show's start, the gallery key.
    bool m_startAwaitsSurfaces = false;
    bool m_galleryKeyHeld = false;
    // A page read ahead: its number, the page on screen when it was begun, and the screen's size.
    struct AheadOf {
        int page = 0;
        int from = 0;
        QSize size;
        bool operator==(const AheadOf&) const = default;
    };
    std::unique_ptr<TAlbumPage> m_aheadPage;  // page m_ahead.page read ahead; its photos arrive in it
    AheadOf m_ahead;
    // The last page whose photos would take the show past its budget: estimated once, not again
    // while the same page is on screen at the same size.
    AheadOf m_overBudget;
    std::vector<int> m_aheadSlots;
    bool m_awaitAhead = false;  // the page held waits for the photos decoded ahead
    std::unique_ptr<ShowSequence> m_seq;
    std::unique_ptr<ShowMedia> m_media;
    std::unique_ptr<ShowControls> m_controls;
    QTimer m_tick;
    QTimer m_follow;  // the preview's poll of its host
    QTimer m_awake;   // keeps the display from blanking during the full-screen show
    std::unique_ptr<platform::X11Host> m_host;
    QWindow* m_hostWindow = nullptr;
    bool m_composeQueued = false;
    int m_cursorKind = -1;
    int m_promptDepth = 0;
    // The frame textures wait no longer than the photos: past the limit a page is drawn unframed
    // until they come.
    QTimer m_framesLimit;
    bool m_framesLate = false;
    int m_decodeLimitMs = DecodeLimitMs();  // as the show began
    QTimer m_promptWatch;  // the box blocks the show's mouse events: the pointer is asked instead
    bool m_watchingPrompt = false;
    std::optional<QPoint> m_pointerSeen;  // when the pointer was last asked; none while it is not
    bool m_heldTimerOn = false, m_heldInputOn = false;
};
