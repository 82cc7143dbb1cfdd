/*
 * Implements the slide show's caption drawing and its hidden title panel. Caption text is drawn
 * straight into the screen bitmap through a device context, in the font that SelectCaptionFont
 * selects from the album's options. The title panel is a widget tree built once in the
 * constructor. Fill then sets the three rows and the notes box from a TTitleContent (built by
 * TitleContentOf) and centres the panel. DrawInto renders the widget off screen and copies its
 * pixels into the bitmap, so a caller fills first and draws afterwards.
 */
#include "show/captions.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "core/TAlbum.h"
#include "widgets/ObEditBox.h"
#include "widgets/ObLook.h"
#include "widgets/ObPanel.h"
#include "widgets/ObText.h"
#include "imglib/dib_draw.h"

using OrbImgUt::DeviceContext;
using OrbImgUt::TDibImg;
using OrbImgUt::TRect;

namespace {

constexpr int kMaxFaceChars = 31;
constexpr int kBoldAbove = 666;

// The framework's text measure: advance width and line height.
QSize TextSize(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    return {fm.horizontalAdvance(text), fm.height()};
}

// Lines that are empty or a single space do not count, so an album whose notes are only blanks
// gets no notes box.
bool HasNotes(const QStringList& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const QString& l) { return !l.isEmpty() && l != QLatin1String(" "); });
}

}  // namespace

void SelectCaptionFont(TDibImg& img, const TAlbum& album) {
    const TAlbumOpts& o = album.Opts;
    img.SelFont(album.Text(album.FontFace).left(kMaxFaceChars), o.CaptionPoints(), o.CaptionWeight(),
                o.CaptionItalic(), o.CaptionCharset(), o.PageColor1(), o.PageColor2(), o.CaptionTransparent());
}

QSize CaptionExtent(TDibImg& img, const QString& text) { return DeviceContext(img).TextExtent(text); }

void DrawCentredText(TDibImg& img, const QString& text, int left, int right, int y) {
    DeviceContext dc(img);
    const int width = dc.TextExtent(text).width();
    // The offset is clamped at zero. For example, with left 100, right 300 and text 120 wide, x =
    // 100 + (300 − 120 − 100) / 2 = 140; text wider than the span starts at left.
    dc.TextOut(left + std::max(0, (right - width - left) / 2), y, text);
}

TTitleContent TitleContentOf(const TAlbum& album, int logPixelsY) {
    const TAlbumOpts& o = album.Opts;
    TTitleContent c;
    c.title = album.Text(album.Title);
    c.author = album.Text(album.Author);
    c.periodFrom = album.Text(album.PeriodFrom);
    c.periodTo = album.Text(album.PeriodTo);
    for (const QByteArray& line : album.PicNames) c.notes.push_back(album.Text(line));
    c.face = album.Text(album.FontFace);
    // Converts points to pixels at 72 points per inch, truncating: 12 points at 96 dpi give 16
    // pixels.
    c.pixelHeight = logPixelsY * o.CaptionPoints() / 72;
    c.italic = o.CaptionItalic();
    c.boldRows = o.CaptionWeight() > kBoldAbove;
    c.ink = o.PageColor1();
    c.paper = o.PageColor2();
    c.transparent = o.CaptionTransparent();
    return c;
}

TTitlePanel::TTitlePanel() : m_panel(std::make_unique<ObPanel>()) {
    // Drawn into the screen bitmap by the composition, never shown as a window of its own; it is
    // "shown" off screen only so that its children lay themselves out as a shown widget does.
    m_panel->setAttribute(Qt::WA_DontShowOnScreen);
    // These are only the first places of the panel and its children; each Fill sets the rows, the
    // notes box and the panel again.
    m_panel->SetBaseRect(0, 0, 222, 444);
    m_titleText = new ObText(m_panel.get());
    m_authorText = new ObText(m_panel.get());
    m_periodText = new ObText(m_panel.get());
    m_notesBox = new ObEditBox(m_panel.get());
    m_titleText->SetBaseRect(61, 2, 122, 18);
    m_authorText->SetBaseRect(61, 32, 122, 18);
    m_periodText->SetBaseRect(61, 62, 122, 18);
    m_notesBox->SetBaseRect(2, 92, 218, 320);
    for (QWidget* w : {static_cast<QWidget*>(m_titleText), static_cast<QWidget*>(m_authorText),
                       static_cast<QWidget*>(m_periodText), static_cast<QWidget*>(m_notesBox)})
        w->setFont(ObLook().ObStdFont);
    m_notesBox->clear();
    m_notesBox->setReadOnly(true);
    if (ObLook().ObSizeCh != 'n') m_panel->ScaleLayout(true);
    m_panel->show();
}

TTitlePanel::~TTitlePanel() = default;

void TTitlePanel::Fill(const TTitleContent& c, int pw, int Hc, int a) {
    // A width of at least 1 keeps the centring and the notes box's width from working with zero or
    // negative sizes.
    pw = std::max(pw, 1);
    QFont rowFont = ObLook().ObStdFont;
    rowFont.setFamily(c.face);
    rowFont.setPixelSize(std::max(1, c.pixelHeight));
    rowFont.setItalic(c.italic);
    QFont titleFont = rowFont;
    // The title row is always bold, while the other rows follow the caption weight.
    titleFont.setBold(true);
    rowFont.setBold(c.boldRows);
    const QColor ink = ColorFromRef(c.ink);
    const QColor paper = ColorFromRef(c.paper);

    int y = 0;
    const auto row = [&](ObText& text, const QFont& font, const QString& s, int top) {
        text.setFont(font);
        text.SetInk(ink);
        if (!c.transparent) text.SetPaper(paper, true);
        text.SetText(s);
        const QSize size = TextSize(font, s);
        text.SetBaseRect(std::max(0, (pw - size.width()) / 2), top, size.width(), size.height());
        return size.height();
    };
    // Rows stack from the top: each row's height plus a fixed gap gives the next top. With
    // 16-pixel rows, the author row starts at 37, the period row at 73, and y ends at 90.
    y = row(*m_titleText, titleFont, " Title:  " + c.title + " ", 1) + 21;
    y += row(*m_authorText, rowFont, " Author:  " + c.author + " ", y) + 20;
    // Without an end date, the row shows only the start of the period.
    const QString period = c.periodTo.isEmpty() ? " Time Period:  " + c.periodFrom + " "
                                                : " Time Period:  " + c.periodFrom + " - " + c.periodTo + " ";
    y += row(*m_periodText, rowFont, period, y) + 1;

    m_notesBox->clear();
    m_notesBox->setFont(rowFont);
    m_notesBox->SetInk(ink, true);
    m_notesBox->SetPaper(paper, m_notesBox->SelColor(), true);
    bool notesShown = false;
    if (HasNotes(c.notes)) {
        QString text;
        int widest = 0;
        const QFontMetrics fm(rowFont);
        for (const QString& line : c.notes) {
            text += line + '\n';
            widest = std::max(widest, fm.horizontalAdvance(line));
        }
        m_notesBox->setPlainText(text);
        // The box is the widest line plus 16, but at least 380, and pw − 12 when that exceeds the
        // panel. Its height is 300 when 315 pixels remain below the rows, else what remains less
        // 15: with y = 90 and Hc = 300 that gives 195.
        int bw = std::max(widest + 16, 380);
        if (bw > pw) bw = pw - 12;
        const int bh = Hc >= y + 315 ? 300 : Hc - y - 15;
        // A panel too small for the box leaves it out rather than giving it no or negative size.
        if (bw > 0 && bh > 0) {
            m_notesBox->SetBaseRect(std::max(0, (pw - bw) / 2), y + 15, bw, bh);
            y += 15 + bh;
            notesShown = true;
        }
    }
    m_notesBox->setVisible(notesShown);
    // The final y is the panel's height, which is used to centre the panel vertically in Hc and
    // horizontally in the column a.
    Place((a - pw) / 2, (Hc - y) / 2, pw, y);
}

void TTitlePanel::Place(int x, int y, int w, int h) { m_panel->SetBaseRect(x, y, w, h, true); }

TRect TTitlePanel::Rect() const {
    const QRect r = m_panel->geometry();
    // TRect takes right and bottom edges, not sizes.
    return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void TTitlePanel::DrawInto(TDibImg& img) const {
    if (!img.HasPixels()) return;
    // Only the part of the panel that lies inside the image is rendered, and a panel wholly
    // outside draws nothing.
    const QRect where = m_panel->geometry().intersected(QRect(0, 0, img.Width(), img.Height()));
    if (where.isEmpty()) return;
    QImage part(where.size(), QImage::Format_RGB32);
    part.fill(Qt::black);
    // render takes its region in the panel's own coordinates, hence the shift by the panel's
    // origin.
    m_panel->render(&part, QPoint(), QRegion(where.translated(-m_panel->geometry().topLeft())));
    // Three bytes per pixel matches the offset of x × 3 used in the copy below, so each row is
    // copied whole.
    const QImage bgr = part.convertToFormat(QImage::Format_BGR888);
    for (int r = 0; r < bgr.height(); ++r)
        std::memcpy(img.TopRow(where.y() + r) + size_t(where.x()) * 3, bgr.constScanLine(r), size_t(bgr.width()) * 3);
}
