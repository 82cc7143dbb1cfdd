#pragma once
// The slide show's text: the caption font of the screen bitmap with which photo captions and the
// "Audio!"/"Video!" markers are drawn, and the album's title panel (title, author, time period and
// the album's notes). The panel is a widget that is never shown on screen: it is laid out here and
// drawn into the screen bitmap by the composition.
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

#include "imglib/TDibImg.h"

class ObEditBox;
class ObPanel;
class ObText;
class TAlbum;

// Selects the album's caption font and colours into the image (face cut to 31 characters).
void SelectCaptionFont(OrbImgUt::TDibImg& img, const TAlbum& album);
// Width and height of the text in the image's selected font.
QSize CaptionExtent(OrbImgUt::TDibImg& img, const QString& text);
// Draws the text in the image's font and colours, centred between left and right (starting at
// left when it is wider), its top at y.
void DrawCentredText(OrbImgUt::TDibImg& img, const QString& text, int left, int right, int y);

// What the title panel shows and in which font and colours.
struct TTitleContent {
    QString title, author, periodFrom, periodTo;
    QStringList notes;            // the album's list of text lines
    QString face;                 // caption font face
    int pixelHeight = 12;         // LOGPIXELSY x caption points div 72
    bool italic = false;
    bool boldRows = false;        // author and period rows bold (caption weight above 666)
    OrbImgUt::COLORREF ink = 0;   // caption text colour
    OrbImgUt::COLORREF paper = 0; // caption background colour
    bool transparent = false;     // the three text rows get no background of their own
};
TTitleContent TitleContentOf(const TAlbum& album, int logPixelsY);

class TTitlePanel {
public:
    // The hidden panel with its four children at their first places (scaled when the size letter
    // is not "n"); needs a QApplication.
    TTitlePanel();
    ~TTitlePanel();
    TTitlePanel(const TTitlePanel&) = delete;
    TTitlePanel& operator=(const TTitlePanel&) = delete;

    // Fills the rows and the notes box for a panel pw wide on a screen of usable height Hc and
    // places the panel centred in a column a wide. The panel's height is the sum of its rows.
    void Fill(const TTitleContent& content, int pw, int Hc, int a);
    // The panel's rectangle, as SetBaseRect with "set now".
    void Place(int x, int y, int w, int h);
    void SetShown(bool shown) { m_shown = shown; }
    bool Shown() const { return m_shown; }
    OrbImgUt::TRect Rect() const;
    // Draws the panel with its children at its rectangle into the image (the part inside it).
    void DrawInto(OrbImgUt::TDibImg& img) const;

    ObPanel& Panel() const { return *m_panel; }
    ObText& TitleText() const { return *m_titleText; }
    ObText& AuthorText() const { return *m_authorText; }
    ObText& PeriodText() const { return *m_periodText; }
    ObEditBox& NotesBox() const { return *m_notesBox; }

private:
    std::unique_ptr<ObPanel> m_panel;
    ObText* m_titleText = nullptr;
    ObText* m_authorText = nullptr;
    ObText* m_periodText = nullptr;
    ObEditBox* m_notesBox = nullptr;
    bool m_shown = false;
};
