#pragma once
// The full-screen photo window that the gallery opens at a picture: one slot's photo at full
// resolution on the album's or a gallery surface's background, framed and captioned, with its
// zoom levels (1 framed with caption, 2 fitted, 3 actual size with scroll bars), stepping
// through the album's slots and pages in a page object of its own, the slot's music and video,
// colour animation, and a time limit. It borrows the core's music player and talks back to the
// show window through the core's SaverNotify; keys that belong to the show are handed to it.
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/photo_preparation.h"
#include "core/show_media_ports.h"
#include "imglib/TDibImg.h"

class TAlbumPage;
class TAppCore;
class TTavShow;

// The picture child: copies the bitmap it is given, or fills itself without one. Clicks close
// the photo window.
class TSTavBox : public QWidget {
public:
    explicit TSTavBox(TTavShow& owner);
    void Show(const OrbImgUt::TDibImg* bitmap);
    const OrbImgUt::TDibImg* Shown() const { return m_bitmap; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    TTavShow& m_owner;
    const OrbImgUt::TDibImg* m_bitmap = nullptr;
};

class TTavShow : public QWidget {
    Q_OBJECT
public:
    // Hands one key to the show window's command keys.
    using ShowKeyFn = std::function<void(int key, bool ctrl)>;

    // Reads the request's page (into a page object of its own unless the album holds it), takes
    // the core's timer, colour animation and player panel over and composes the picture. The
    // view is the core's MaxPicW x MaxPicH. Nothing is shown until Run.
    TTavShow(TAppCore& core, const ShowPhotoRequest& request, ShowKeyFn showKey = {});
    // Gives back what was taken: the player panel (888), the show's timer, the colour animation
    // (404 when it was switched here).
    ~TTavShow() override;

    // Full screen and application-modal until the window closes. The photo decodes on a worker
    // thread meanwhile: keys, clicks and the time limit act at once, and the picture is composed
    // again when the photo has come.
    void Run();
    bool IsClosed() const { return m_closed; }

    void Compose();
    // direction 1: the previous slot with content, 2: the next, across pages.
    void StepPicture(int direction);
    void ColorStep(int code);
    void BorrowPlayer();
    void PlayVideo();
    void StartTimer();
    void StopTimer();
    // One tick of the window's timer.
    void OnTick();
    void OnScroll();
    void OnNotify(int code);
    // One key press as the window receives it; false for a key the window leaves alone.
    bool OnKey(int key, bool ctrl);

    int Page() const { return m_page; }
    int Slot() const { return m_slot; }
    int Zoom() const { return m_zoom; }
    bool ColorAnimOn() const { return m_colorAnimOn; }
    bool TimerOn() const { return m_timerOn; }
    int TimeLimitMs() const { return m_timeLimitMs; }
    uint8_t FrameChar() const { return m_frameChar; }
    OrbImgUt::TRect PicRect() const { return m_picRect; }
    const TAlbumPage* PageObj() const { return m_pageObj; }
    // The picture the box shows: the composed one or its colour-animated copy.
    const OrbImgUt::TDibImg* ShownImage() const { return m_box.Shown(); }
    const OrbImgUt::TDibImg* Img() const { return m_img.get(); }
    // The shown slot's photo: the window's own decode once it has come, else the page's.
    const OrbImgUt::TDibImg* Photo() const { return SlotBitmap(); }
    // The shown slot's photo, or the background's pattern, is still being decoded for the window.
    bool Decoding() const { return m_prep.Busy() || m_patternPrep.Busy(); }
    QScrollBar& HBar() { return m_hBar; }
    QScrollBar& VBar() { return m_vBar; }
    // The visible part of the box, in window coordinates.
    QRect ViewArea() const;

signals:
    void Closed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    friend class TSTavBox;
    struct KeyRow;
    static const KeyRow kKeys[];

    void Close();
    void Recompose();
    // The photo moved to is drawn, or is as much as it can be: its time begins.
    void PictureShown();
    void PlaceBars(int W, int H);
    QRect PlayerRect(QSize size) const;
    const OrbImgUt::TDibImg* SlotBitmap() const;
    // Starts the window's decode of the shown slot's photo (fitted to the window, or whole at
    // actual size) unless what is loaded already does, it is on its way, or it has come back
    // already; true while it is on its way.
    bool DecodeSlotPhoto();
    QByteArray SlotAttr(int attr) const;
    // The background of the request's surface (0: the album's): its pattern as the album holds
    // it, else decoded on a worker while the window shows the colour, composed again once in.
    void ChooseBackground(int surface);

    // Key handlers, one signature for the key table.
    void PauseKey(int);
    void ColorStepKey(int code) { ColorStep(code); }
    void StepKey(int direction) { StepPicture(direction); }
    void MusicKey(int step);
    void UpKey(int);
    void DownKey(int);
    void CloseKey(int) { Close(); }
    void TitlesKey(int);
    void PlayerKey(int) { BorrowPlayer(); }
    void VideoKey(int) { PlayVideo(); }
    void ColorsKey(int withCtrl);
    void PlainKey(int);
    void PassKey(int key);

    TAppCore& m_core;
    TAlbum* m_album = nullptr;
    ShowKeyFn m_showKey;
    TAlbumPage* m_pageObj = nullptr;
    std::unique_ptr<TAlbumPage> m_ownPage;
    ShowMusicPlayer* m_player = nullptr;
    std::unique_ptr<OrbImgUt::TDibImg> m_img;
    const OrbImgUt::TDibImg* m_bkgPattern = nullptr;
    std::unique_ptr<OrbImgUt::TDibImg> m_animImg;
    OrbImgUt::COLORREF m_bkgColour = 0;
    bool m_playerBorrowed = false;
    bool m_panelWasWanted = false;
    bool m_showTitles = false;
    bool m_startZoomed = false;
    bool m_colorAnimOn = false;
    bool m_timerOn = false;
    bool m_timerWasOn = false;
    bool m_resumeShow = false;
    bool m_closed = false;
    bool m_composeQueued = false;
    bool m_ctrlHeld = false;  // with the key being handled
    bool m_arriving = true;   // the photo moved to is not drawn yet: its time waits
    int m_page = 1;
    int m_slot = 0;
    int m_scrollX = 0, m_scrollY = 0;
    int m_timeLimitMs = 0;
    int m_elapsedMs = 0;
    int m_captionLineH = 0;
    int m_captionSpace = 0;
    int m_zoom = 1;
    uint8_t m_frameChar = 0;
    OrbImgUt::TRect m_picRect;
    int m_viewW = 0, m_viewH = 0;
    TSTavBox m_box;
    QScrollBar m_hBar{Qt::Horizontal, this};
    QScrollBar m_vBar{Qt::Vertical, this};
    QTimer m_timer;
    // The decode of the shown slot's photo: what it is for, and the last one that came back.
    struct DecodeTarget {
        const TAlbumPage* page = nullptr;
        int pageNo = 0;
        int slot = -1;
        bool whole = false;  // every pixel, for actual size; else fitted to the window's size
        int boxW = 0, boxH = 0;
        bool operator==(const DecodeTarget&) const = default;
        bool SamePhoto(const DecodeTarget& o) const { return page == o.page && pageNo == o.pageNo && slot == o.slot; }
    };
    DecodeTarget m_decoding, m_decoded;
    // The window's own decode of the photo (fitted to the window, or whole at actual size)
    // belongs to the window, never to the page: the page keeps the reduced one the show made,
    // and this one is given back when the window closes or moves on.
    std::unique_ptr<OrbImgUt::TDibImg> m_ownPhoto;
    DecodeTarget m_ownFor;
    PhotoPreparation m_prep{1};
    PhotoPreparation m_patternPrep{1};
};

// The core's photo-window hook: runs one photo window over the show window that owns the core,
// whose command keys receive the keys the photo window passes on.
void RunPhotoWindow(TAppCore& core, const ShowPhotoRequest& request);
