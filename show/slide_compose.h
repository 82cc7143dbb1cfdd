#pragma once
// The slide show's picture, composed off screen into the core's ScreenImg: the background (colour
// or centred pattern tiles), then the photos of the current page laid out by its layout letter,
// or the one photo of the single-photo view, with frames, captions, the "Audio!"/"Video!" markers
// and, on page 1, the album's title panel. The window only copies ScreenImg to the screen; nothing
// here waits, prompts, decodes or touches a window, so the window calls it from its tick or a
// queued call, never from inside its paint; the photos it draws were decoded on the workers, and
// the frame textures are the core's kept pictures (TAppCore::Textures), decoded on a worker too.
//
// The operations keep the names the window's composition steps have (Compose, PaintPage,
// PaintSlot, LayoutCaptions); they live on TSlideComposer instead of the window so that they run
// and are tested without one. FillBackground, LayoutPage and FramePicture are free functions: the
// photo window uses them too.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imglib/TDibImg.h"

class TAppCore;
class TAlbum;
class TAlbumPage;
class TTitlePanel;

// Frame choice bytes: 0 none, 1..13 frame texture n, 14..111 a texture varying by page, 112 and up
// one varying by photo, kPlainFrame a plain frame in the frame colour (the photo window's).
constexpr uint8_t kNoFrame = 0;
constexpr uint8_t kPlainFrame = 202;
constexpr int kFrameTextures = 13;

// Tiles the pattern over the whole destination so that the tiling is centred; without a pattern
// (or one without pixels) fills the destination with the colour (COLORREF). The destination's
// brush is left selected to the colour in that case.
void FillBackground(OrbImgUt::TDibImg& dest, const OrbImgUt::TDibImg* pattern, OrbImgUt::COLORREF colour);

// One piece of the centred tiling along one axis: length pixels copied from source offset src to
// destination offset dst. 1000 over a 300-pixel tile gives 50, 300, 300, 300, 50.
struct TTilePiece {
    int dst = 0, src = 0, len = 0;
    bool operator==(const TTilePiece&) const = default;
};
std::vector<TTilePiece> CenteredTiles(int extent, int tile);

// What the page layout reads of a page: its layout letter ('M', 'G', 'R') and, per slot, the size
// the slot is laid out with (the loaded photo's, 100 x 100 for audio or video without a photo,
// 0 x 0 for a slot not laid out).
struct TLayoutInput {
    char layout = 'M';
    std::array<int, 9> w{}, h{};
};

// The 3 x 3 page layout over W x H. K enters as the unit columns reserved at the left (the title
// panel's) and leaves increased by the units used; rects of slots laid out are written, the others
// left as they were. gap: pixels between columns; pad: pixels kept per photo for its caption.
void LayoutPage(const TLayoutInput& in, int W, int H, int& K, int gap, int pad,
                std::array<OrbImgUt::TRect, 9>& rects);
// The same over an album page: sizes from its slots, rects into its slot rectangles.
void LayoutPage(TAlbumPage& page, int W, int H, int& K, int gap, int pad);
// A page's layout input as the layout counts it.
TLayoutInput LayoutInputOf(const TAlbumPage& page);

// Where FramePicture puts a framed photo of l x m into cell with a frame of `percent` percent,
// computed before anything is drawn: the cell left for the photo (pulled in so the frame fits
// inside the given cell), the photo's size there before drawing (fitW x fitH) and the frame's
// thickness d in pixels. An empty cell: nothing fits.
struct TFrameGeometry {
    OrbImgUt::TRect cell;
    int fitW = 0, fitH = 0;
    int thickness = 0;
};
TFrameGeometry FrameGeometry(int l, int m, const OrbImgUt::TRect& cell, int percent);
// How many side tiles a texture frame has along the top and bottom (across) and along the left
// and right (down) of a photo drawn I x J: about 100 / percent along the longer side.
struct TFrameTiles {
    int across = 1, down = 1;
};
TFrameTiles FrameTiles(int I, int J, int percent);

// Draws the photo into rect and frames it. rect: in the box, out the rectangle the photo was drawn
// in. frame: a frame choice byte (14 and up pick a texture at random here). frameWidth: in the
// frame width in percent, out the frame's thickness in pixels (unchanged when no frame was drawn).
// captionSpace: pixels kept below an unframed photo for its caption. plainColour: the colour of
// kPlainFrame. The frame texture is taken as the core keeps it, never decoded here: one that is
// not kept (missing, unreadable, or not decoded yet) gives an unframed photo with caption space.
void FramePicture(TAppCore& core, OrbImgUt::TDibImg& dest, const OrbImgUt::TDibImg* photo,
                  OrbImgUt::TRect& rect, bool actualSize, uint8_t frame, int& frameWidth, int captionSpace,
                  OrbImgUt::COLORREF plainColour);

// The "Audio!" and "Video!" markers of a slot without a photo, centred across r just above its
// middle, in the image's selected font.
void DrawMediaMarkers(OrbImgUt::TDibImg& dest, const OrbImgUt::TRect& r, bool audio, bool video);

// What the window's state says about the picture to compose.
struct TSlideView {
    int page = 0;              // the window's Page (1-based); 0: nothing but the background
    int slot = -1;             // the single-photo view's slot, 0..8, or -1
    bool singleView = false;   // single-photo view; false is the page view
    bool showTitles = false;   // captions under the photos
    bool gallery = false;      // gallery mode with a renderer: nothing is laid out or drawn
};

struct TComposeResult {
    // ScreenImg exists at ScreenW x ScreenH. False: it could not be made and was dropped.
    bool screenReady = false;
    // The picture was composed for the album's page (or laid out only, in gallery mode): the window
    // clears Relayout and restarts the colour animation. False for no album or page 0.
    bool composed = false;
    // The window's Zoom after the composition: 0 when a page-view photo was drawn, 1 when the
    // single-view photo was drawn, -1 to leave Zoom as it was.
    int zoom = -1;
};

class TSlideComposer {
public:
    // album may be null (then only the background is ever composed); both must outlive this.
    // The title panel's widgets are made here, never shown on screen: they are drawn into
    // ScreenImg, so a QApplication must exist.
    TSlideComposer(TAppCore& core, TAlbum* album);
    ~TSlideComposer();
    TSlideComposer(const TSlideComposer&) = delete;
    TSlideComposer& operator=(const TSlideComposer&) = delete;

    // The composition: makes ScreenImg ScreenW x ScreenH (the window has called OnResize and
    // dropped AnimImg before), builds the caption font and the title panel when pending, clears
    // the page's slot rectangles, fills the background and paints the page or the single photo.
    TComposeResult Compose(const TSlideView& view);

    // The page view's painter: lays out the page's photos as the page holds them, paints each slot
    // and places the title panel on page 1 of an "A" or "L" album. Nothing is decoded here: a slot
    // whose photo is not held is drawn as a photo that does not load.
    void PaintPage(const TSlideView& view);
    // Paints one slot into r: its photo framed, or its "Audio!"/"Video!" marker, then its caption
    // when view.showTitles; the slot's rectangle becomes the drawn photo's. Returns the zoom the
    // window takes (0 page view, 1 single view) when a photo was drawn, else -1.
    int PaintSlot(int slot, OrbImgUt::TRect r, bool pageView, const TSlideView& view);

    // The caption font selected into ScreenImg, CaptionLineH measured and, for page types "A" and
    // "L", the title panel filled and sized. Compose calls it once, while captions are pending.
    void LayoutCaptions(const TSlideView& view);
    // The caption font and title panel are built again at the next composition.
    void SetCaptionsPending() { m_captionsPending = true; }
    bool CaptionsPending() const { return m_captionsPending; }
    int CaptionLineH() const { return m_captionLineH; }
    // Space kept under each photo for its caption in the last composition.
    int CaptionSpace() const { return m_captionSpace; }

    // The title panel: hidden, it is not drawn by the next composition. Shown, TitleRect is where
    // it was drawn into ScreenImg (the colour animation keeps that area as it keeps photos).
    void HideTitlePanel();
    bool TitlePanelShown() const;
    OrbImgUt::TRect TitleRect() const;
    TTitlePanel& TitlePanel() { return *m_title; }

    // The Up key's zoom of the single-photo view: when the slot's photo is larger than the slot's
    // rectangle, fills the background and draws the photo centred at its loaded size on the whole
    // screen, unframed and without caption; the slot's rectangle becomes the drawn one. True when
    // drawn (the window then sets Zoom to 2 and repaints without a new composition).
    bool ZoomSlot(int slot);

    // The album's background pattern as loaded (TAlbum::Pattern's tile): the composer loads none
    // itself, as a decode would hold the caller. Null while there is none (the background colour
    // is used then).
    const OrbImgUt::TDibImg* Pattern() const;

private:
    TAlbumPage* Page() const;
    // The size the slot's photo would be decoded at for the screen, from its file's header; w and
    // h are left alone when the file is not found.
    void ExpectedPhotoSize(const TAlbumPage& page, int slot, int& w, int& h) const;
    void PlaceTitlePanel(int K, char pageType);

    TAppCore& m_core;
    TAlbum* m_album;
    std::unique_ptr<TTitlePanel> m_title;
    bool m_captionsPending = true;
    int m_captionLineH = 0;
    int m_captionSpace = 0;
    int m_zoom = -1;
};
