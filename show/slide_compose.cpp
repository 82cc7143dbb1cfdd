// The composition of the slide show's picture: background, page or single photo, captions and
// the title panel, all into the core's ScreenImg.
#include "show/slide_compose.h"

#include <algorithm>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "core/photo_preparation.h"
#include "show/captions.h"

using OrbImgUt::TDibImg;
using OrbImgUt::TRect;

namespace {

// kPageGap is the gap LayoutPage leaves between cells; kCellMargin is taken off each side of a
// cell before it is painted.
constexpr int kPageGap = 4;
constexpr int kCellMargin = 2;

// What the composition reads and writes of an album page.
bool HasContent(const TAlbumPage& p, int s) { return p.Slots[size_t(s)].HasAny(); }
// An image that is missing or has no pixels counts as no photo, so callers fall back to media
// markers or expected sizes.
const TDibImg* Photo(const TAlbumPage& p, int s) {
    const TDibImg* img = p.Imgs[size_t(s)].get();
    return img && img->HasPixels() ? img : nullptr;
}
const QByteArray& Attr(const TAlbumPage& p, int s, int k) { return p.Attr[size_t(s)][size_t(k)]; }
const QByteArray& PhotoPath(const TAlbumPage& p, int s) { return Attr(p, s, kAttrPhoto); }
const QByteArray& Title(const TAlbumPage& p, int s) { return Attr(p, s, kAttrTitle); }
const QByteArray& Audio(const TAlbumPage& p, int s) { return Attr(p, s, kAttrAudio); }
const QByteArray& Video(const TAlbumPage& p, int s) { return Attr(p, s, kAttrVideo); }
TRect& RectOf(TAlbumPage& p, int s) { return p.Rects[size_t(s)]; }
char LayoutOf(const TAlbumPage& p) { return p.Hdr.Layout(); }

// A rectangle with zero or negative width or height counts as empty.
bool Empty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool HasTitlePanel(char pageType) { return pageType == 'A' || pageType == 'L'; }

}  // namespace

void DrawMediaMarkers(TDibImg& dest, const TRect& r, bool audio, bool video) {
    // Both markers share one place: with audio and video, "Video!" covers "Audio!".
    for (const auto& [present, text] : {std::pair{audio, "Audio!"}, std::pair{video, "Video!"}}) {
        if (!present) continue;
        const QSize size = CaptionExtent(dest, QString::fromLatin1(text));
        // The text starts above the cell's middle by its own height plus 2. A cell from 100 to 300
        // with text 20 high puts the text at 178.
        const int y = r.top + (r.bottom - r.top) / 2 - size.height() - 2;
        DrawCentredText(dest, QString::fromLatin1(text), r.left, r.right, y);
    }
}

TLayoutInput LayoutInputOf(const TAlbumPage& page) {
    TLayoutInput in;
    in.layout = LayoutOf(page);
    // Only slots with content get a size. A photo gives its own size, and audio or video alone
    // gives a 100 by 100 square for its marker; any other slot is left untouched.
    for (int s = 0; s < 9; ++s) {
        if (!HasContent(page, s)) continue;
        if (const TDibImg* img = Photo(page, s)) {
            in.w[size_t(s)] = img->Width();
            in.h[size_t(s)] = img->Height();
        } else if (!Audio(page, s).isEmpty() || !Video(page, s).isEmpty()) {
            in.w[size_t(s)] = 100;
            in.h[size_t(s)] = 100;
        }
    }
    return in;
}

void LayoutPage(TAlbumPage& page, int W, int H, int& K, int gap, int pad) {
    std::array<TRect, 9> rects;
    // The page's rectangles are copied into an array and back, so the page keeps the layout's
    // result.
    for (int s = 0; s < 9; ++s) rects[size_t(s)] = RectOf(page, s);
    LayoutPage(LayoutInputOf(page), W, H, K, gap, pad, rects);
    for (int s = 0; s < 9; ++s) RectOf(page, s) = rects[size_t(s)];
}

TSlideComposer::TSlideComposer(TAppCore& core, TAlbum* album)
    : m_core(core), m_album(album), m_title(std::make_unique<TTitlePanel>()) {}

TSlideComposer::~TSlideComposer() = default;

const TDibImg* TSlideComposer::Pattern() const { return m_album ? m_album->Pattern(TAlbum::kBkgTile) : nullptr; }

TAlbumPage* TSlideComposer::Page() const { return m_album ? m_album->CurPage.get() : nullptr; }

TComposeResult TSlideComposer::Compose(const TSlideView& view) {
    TComposeResult result;
    auto& screen = m_core.ScreenImg;
    // A failed creation below resets ScreenImg, so a later call comes back here.
    if (!screen) {
        screen = std::make_unique<TDibImg>();
        // A bitmap made anew after a failed one has lost the caption font the first composition chose.
        if (!m_captionsPending && m_album) SelectCaptionFont(*screen, *m_album);
    }
    // The bitmap is recreated whenever it has no pixels or the core's screen size has changed.
    if (!screen->HasPixels() || screen->Width() != m_core.ScreenW || screen->Height() != m_core.ScreenH) {
        if (!screen->CreateDib(m_core.ScreenW, m_core.ScreenH, 0, 0)) {
            // The bitmap is dropped rather than kept half made, and screenReady stays false.
            screen.reset();
            return result;
        }
    }
    result.screenReady = true;
    if (!m_album) return result;
    if (view.page == 0) {
        // An album without a page to show still shows its background.
        FillBackground(*screen, Pattern(), m_album->Opts.BkgColor());
        return result;
    }

    result.composed = true;
    // The gallery shows no page: its captions wait for the page view, so a gallery started at
    // once decodes none of the first page's photos.
    if (view.gallery) return result;
    // Captions are laid out once, on the first composition that reaches a page, after the bitmap
    // exists.
    if (m_captionsPending) {
        LayoutCaptions(view);
        m_captionsPending = false;
    }

    // Titles shown add the caption line's height plus 6 below each cell; a 16-pixel line gives 22.
    m_captionSpace = view.showTitles ? m_captionLineH + 6 : 0;
    if (TAlbumPage* page = Page())
        for (int s = 0; s < 9; ++s) RectOf(*page, s) = TRect{};
    FillBackground(*screen, Pattern(), m_album->Opts.BkgColor());
    // -1 means no photo was framed; PaintSlot sets the value when one is.
    m_zoom = -1;
    if (view.singleView) {
        HideTitlePanel();
        if (view.slot >= 0 && view.slot < 9) PaintSlot(view.slot, TRect{0, 0, m_core.ScreenW, m_core.ScreenH}, false, view);
    } else {
        PaintPage(view);
    }
    result.zoom = m_zoom;
    return result;
}

void TSlideComposer::PaintPage(const TSlideView& view) {
    TAlbumPage* page = Page();
    TDibImg* screen = m_core.ScreenImg.get();
    if (!page || !screen || !m_album) return;
    const int W = m_core.ScreenW, H = m_core.ScreenH;
    int n = 0;
    // n counts the slots with any content.
    for (int s = 0; s < 9; ++s)
        if (HasContent(*page, s)) ++n;
    const char pageType = m_album->Opts.PageType();
    const bool firstPage = m_album->CurPageNo == 1;
    int K = 0;
    // A nonzero K marks the title panel. LayoutPage takes it by reference and may change it, and
    // PlaceTitlePanel divides the width by it for 'L'.
    if (firstPage && HasTitlePanel(pageType)) K = 1;
    // Page 1 of an "A" album shows the title panel alone.
    if (!(firstPage && pageType == 'A')) {
        // Cells are laid out only when the page has content, padded by the caption space plus 4.
        if (n > 0) LayoutPage(*page, W, H, K, kPageGap, m_captionSpace + 4);
        for (int s = 0; s < 9; ++s) {
            const TRect cell = RectOf(*page, s);
            // Each cell shrinks by kCellMargin on every side, so 0..100 becomes 2..98.
            const TRect r{cell.left + kCellMargin, cell.top + kCellMargin, cell.right - kCellMargin,
                          cell.bottom - kCellMargin};
            // A cell too small to hold anything is dropped, so no reader meets an empty rectangle.
            if (cell.right <= 0 || Empty(r)) {
                RectOf(*page, s) = TRect{};
                continue;
            }
            PaintSlot(s, r, true, view);
        }
    }
    if (!view.gallery && firstPage && K != 0 && HasTitlePanel(pageType))
        PlaceTitlePanel(K, pageType);
    else
        HideTitlePanel();
}

void TSlideComposer::PlaceTitlePanel(int K, char pageType) {
    const int W = m_core.ScreenW, H = m_core.ScreenH;
    // For 'L' the panel is centred in the first W/K of the width. W 1200 and K 3 give a 400-pixel
    // area and at most 396 pixels of panel; the max keeps the width at least 1.
    const int a = pageType == 'L' ? W / K : W;
    const TRect now = m_title->Rect();
    const int pw = now.Width(), ph = now.Height();
    const int w = std::max(1, std::min(pw, a - 4));
    m_title->Place((a - w) / 2, (H - ph) / 2, w, ph);
    m_title->SetShown(true);
    if (m_core.ScreenImg) m_title->DrawInto(*m_core.ScreenImg);
}

int TSlideComposer::PaintSlot(int slot, TRect r, bool pageView, const TSlideView& view) {
    TAlbumPage* page = Page();
    TDibImg* screen = m_core.ScreenImg.get();
    if (!page || !screen || !m_album || slot < 0 || slot > 8) return -1;
    const TAlbumOpts& opts = m_album->Opts;
    int zoom = -1;
    if (const TDibImg* photo = Photo(*page, slot)) {
        const uint8_t choice = opts.ShowFrameChoice();
        int frame = choice;
        // Choices up to kFrameTextures name a frame directly; larger ones pick a texture from the
        // core's FrameBase and the page number.
        if (frame > kFrameTextures) {
            // "o" gives a page one texture; "y" gives neighbouring slots different ones.
            const int byPhoto = choice > 111 ? 3 * slot : 0;
            // The double modulo brings a negative sum into 0..kFrameTextures-1 before the 1-based
            // offset. Were kFrameTextures 8, a sum of -3 would give 5, then frame 6.
            frame = ((m_core.FrameBase + view.page + byPhoto) % kFrameTextures + kFrameTextures) % kFrameTextures + 1;
        }
        int width = opts.ShowFrameWidth();
        FramePicture(m_core, *screen, photo, r, false, uint8_t(frame), width, m_captionSpace, opts.FrameColor());
        // Zoom is 0 for a photo in the page view and 1 for a fitted single photo.
        zoom = pageView ? 0 : 1;
        m_zoom = zoom;
    } else {
        // Without a photo, the caption strip is taken off the bottom before the markers are
        // centred.
        r.bottom -= m_captionSpace;
        DrawMediaMarkers(*screen, r, !Audio(*page, slot).isEmpty(), !Video(*page, slot).isEmpty());
    }
    // A slot left empty records an empty rectangle and gets no caption.
    if (Empty(r)) {
        RectOf(*page, slot) = TRect{};
        return zoom;
    }
    if (view.showTitles)
        DrawCentredText(*screen, ' ' + m_album->Text(Title(*page, slot)) + ' ', r.left, r.right, r.bottom + 4);
    RectOf(*page, slot) = r;
    return zoom;
}

void TSlideComposer::LayoutCaptions(const TSlideView& view) {
    TDibImg* screen = m_core.ScreenImg.get();
    if (!m_album || !screen) return;
    SelectCaptionFont(*screen, *m_album);
    // The line height is measured on "Mg", a sample with both a tall capital and a descender.
    m_captionLineH = CaptionExtent(*screen, QStringLiteral("Mg")).height();
    const char pageType = m_album->Opts.PageType();
    if (!HasTitlePanel(pageType)) return;

    // Hc keeps 4 pixels of the height free.
    const int W = m_core.ScreenW, Hc = m_core.ScreenH - 4;
    int units = 1;
    if (pageType == 'L') {
        // The panel shares page 1 with its photos: it is one unit column of that page wide.
        TAlbumPage* own = m_album->CurPage.get();
        std::unique_ptr<TAlbumPage> temporary;
        TAlbumPage* first = nullptr;
        // Page 1 is laid out on the album's own page when that already holds page 1 or holds none.
        // Otherwise a temporary page is used, so the page in view is not replaced.
        if (own && (m_album->CurPageNo == 1 || m_album->CurPageNo == 0)) {
            if (m_album->CurPageNo == 1 || m_album->LoadPage(own, 1)) first = own;
        } else {
            temporary = std::make_unique<TAlbumPage>(&m_core, m_album->Opts.DefLayout());
            if (m_album->LoadPage(temporary.get(), 1)) first = temporary.get();
        }
        if (first) {
            // The photos drawn are decoded elsewhere: those of page 1 not held count at the size
            // their headers give, so that the panel's width never waits for a decode.
            TLayoutInput in = LayoutInputOf(*first);
            int n = 0;
            for (int s = 0; s < 9; ++s) {
                if (HasContent(*first, s) && !PhotoPath(*first, s).isEmpty() && !Photo(*first, s) &&
                    !first->Failed[size_t(s)])
                    ExpectedPhotoSize(*first, s, in.w[size_t(s)], in.h[size_t(s)]);
                // n counts the slots with a known size, whether held or expected.
                if (in.w[size_t(s)] > 0 && in.h[size_t(s)] > 0) ++n;
            }
            std::array<TRect, 9> rects{};
            // Only units is kept from this layout; the rectangles are thrown away.
            if (n > 0) LayoutPage(in, W, Hc, units, kPageGap, view.showTitles ? m_captionLineH + 10 : 4, rects);
        }
        temporary.reset();
        // The album's own page goes back to the page in view if page 1 was loaded into it here.
        if (own && view.page >= 1 && m_album->CurPageNo != view.page) m_album->LoadPage(own, view.page);
    }
    // The panel width is one unit of the screen width, rounded, less 2; 1920 over 3 units gives
    // 638.
    const int pw = int(float(W) / float(units) + 0.5f) - 2;
    const int a = pageType == 'L' ? m_core.ScreenW / units : m_core.ScreenW;
    m_title->Fill(TitleContentOf(*m_album, screen->Dc.logPixelsY), pw, Hc, a);
}

void TSlideComposer::ExpectedPhotoSize(const TAlbumPage& page, int slot, int& w, int& h) const {
    const QString path = m_album->FindPhotoFile(PhotoPath(page, slot), false);
    // When no file is found, w and h keep their values.
    if (path.isEmpty()) return;
    const char rotation = page.Slots[size_t(slot)].Rotation();
    // The size is the one the photo would have once prepared for this screen and turned by its
    // rotation.
    const QSize size = ExpectedSize(m_album->PreparePhoto(path, m_core.ScreenW, m_core.ScreenH, rotation), rotation,
                                    m_core.ScreenW, m_core.ScreenH);
    w = size.width();
    h = size.height();
}

void TSlideComposer::HideTitlePanel() { m_title->SetShown(false); }

bool TSlideComposer::TitlePanelShown() const { return m_title->Shown(); }

TRect TSlideComposer::TitleRect() const { return m_title->Shown() ? m_title->Rect() : TRect{}; }

bool TSlideComposer::ZoomSlot(int slot) {
    TAlbumPage* page = Page();
    TDibImg* screen = m_core.ScreenImg.get();
    if (!page || !screen || !m_album || slot < 0 || slot > 8) return false;
    const TDibImg* photo = Photo(*page, slot);
    if (!photo) return false;
    const TRect cell = RectOf(*page, slot);
    // Zooms only a photo larger than its cell in either direction; a photo that already fits
    // returns false and leaves the screen untouched.
    if (photo->Width() <= cell.Width() && photo->Height() <= cell.Height()) return false;
    FillBackground(*screen, Pattern(), m_album->Opts.BkgColor());
    TRect whole{0, 0, m_core.ScreenW, m_core.ScreenH};
    int width = m_album->Opts.ShowFrameWidth();
    // The photo fills the whole screen with kNoFrame and no caption space.
    FramePicture(m_core, *screen, photo, whole, false, kNoFrame, width, 0, m_album->Opts.FrameColor());
    RectOf(*page, slot) = Empty(whole) ? TRect{} : whole;
    return true;
}
