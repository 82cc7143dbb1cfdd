// Caption text in the screen bitmap and the album's title panel.
#include <QFontMetrics>
#include <QTextBrowser>  // test_core.h holds a QPointer to one
#include <gtest/gtest.h>

#include "core/TAlbum.h"
#include "show/captions.h"
#include "widgets/ObEditBox.h"
#include "widgets/ObPanel.h"
#include "widgets/ObText.h"
#include "tests/imglib/dib_test_util.h"
#include "tests/support/test_core.h"

using dibtest::Bgr;
using dibtest::Px;
using OrbImgUt::TDibImg;
using OrbImgUt::TRect;

namespace {

// kInk is the caption text colour the tests expect from a fresh album, and both colours are handed
// to the title panel as ink and paper by Content. Drawn text is found by counting kPaper pixels
// through dibtest::Of.
constexpr OrbImgUt::COLORREF kInk = 0x79ABD4;
constexpr OrbImgUt::COLORREF kPaper = 0x242424;

// Counts the pixels of a colour inside a rectangle.
int Count(const TDibImg& img, const TRect& r, Bgr c) {
    // The rectangle is half-open: right and bottom are excluded, so an empty or inverted rectangle
    // counts 0.
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += Px(img, x, y) == c;
    return n;
}

// Each test gets a fresh album built on TestCore's core and a 400x200 all-black screen, so any
// pixel that is not black came from the drawing under test.
class CaptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        album = std::make_unique<TAlbum>(&tc.Make());
        dibtest::Paint(screen, 400, 200, [](int, int) { return Bgr{0, 0, 0}; });
    }
    TestCore tc;
    std::unique_ptr<TAlbum> album;
    TDibImg screen;
};

// The 12 points come back as a height of -16, four thirds of the point size and negative. The
// 40-character face name is expected cut to 31 characters. No colour is set here, so the text
// colour is the album's own, kInk.
TEST_F(CaptionTest, FontFollowsTheAlbum) {
    album->Opts.SetCaptionPoints(12);
    album->Opts.SetCaptionWeight(700);
    album->Opts.SetCaptionItalic(true);
    album->Opts.SetCaptionTransparent(true);
    album->FontFace = QByteArray(40, 'F');
    SelectCaptionFont(screen, *album);
    ASSERT_TRUE(screen.Dc.font);
    EXPECT_EQ(screen.Dc.font->height, -16);
    EXPECT_EQ(screen.Dc.font->weight, 700);
    EXPECT_TRUE(screen.Dc.font->italic);
    EXPECT_EQ(screen.Dc.font->face.size(), 31);
    EXPECT_EQ(screen.Dc.textColor, kInk);
    EXPECT_EQ(screen.Dc.bkMode, OrbImgUt::BkMode::Transparent);
}

// The text's left edge is expected at left + (span - text width) / 2. For the span 100..300 and a
// text 80 wide that is 100 + 60 = 160. The paper must fill over half of that cell, so the
// background is drawn opaque, and the columns just outside it on row 55 must stay black.
TEST_F(CaptionTest, CentredTextOnItsPaper) {
    SelectCaptionFont(screen, *album);
    const QString text = " A caption ";
    const QSize size = CaptionExtent(screen, text);
    ASSERT_GT(size.width(), 20);
    ASSERT_GT(size.height(), 8);
    DrawCentredText(screen, text, 100, 300, 50);
    const int x = 100 + (200 - size.width()) / 2;
    const TRect cell{x, 50, x + size.width(), 50 + size.height()};
    EXPECT_GT(Count(screen, cell, dibtest::Of(kPaper)), size.width() * size.height() / 2);
    int inked = 0;  // glyph pixels: anti-aliased, so told by their red, well above the paper's
    for (int y = cell.top; y < cell.bottom; ++y)
        for (int x = cell.left; x < cell.right; ++x) inked += Px(screen, x, y)[2] > 0x80;
    EXPECT_GT(inked, 30);
    EXPECT_EQ(Count(screen, TRect{0, 0, 400, 50}, Bgr{0, 0, 0}), 400 * 50) << "nothing above the cell";
    EXPECT_EQ(Px(screen, x - 1, 55), (Bgr{0, 0, 0}));
    EXPECT_EQ(Px(screen, x + size.width(), 55), (Bgr{0, 0, 0}));
}

// Here the text is wider than the 30-pixel span 10..40, so centring would give a negative margin.
// Drawing is expected to begin exactly at 10: column 9 stays black and column 10 is already paper.
TEST_F(CaptionTest, TextWiderThanItsCellStartsAtTheLeft) {
    SelectCaptionFont(screen, *album);
    const QString text = " A caption far too long for its little cell ";
    DrawCentredText(screen, text, 10, 40, 0);
    EXPECT_EQ(Px(screen, 9, 3), (Bgr{0, 0, 0}));
    EXPECT_EQ(Px(screen, 10, 3), dibtest::Of(kPaper));
}

// periodTo is set, so the period row reads "from - to". boldRows keeps its default, and
// RowsAndPlacement expects the author row not bold with it.
TTitleContent Content() {
    TTitleContent c;
    c.title = "Summer";
    c.author = "Someone";
    c.periodFrom = "1999";
    c.periodTo = "2001";
    c.face = "Arial";
    c.pixelHeight = 12;
    c.ink = kInk;
    c.paper = kPaper;
    return c;
}

// The row layout is checked against the Fill call with panel width 300, height 596 and width 1000.
// Rows start at 1, then gaps of 20 before the author and period rows, and the panel height adds ah
// + 1 at the end. With th = 20 and ah = 16 the rows sit at 1, 41 and 77, the height is 94, and the
// panel spans 350..650 by 251..345.
TEST(TitlePanel, RowsAndPlacement) {
    TTitlePanel panel;
    TTitleContent c = Content();
    panel.Fill(c, 300, 596, 1000);
    EXPECT_EQ(panel.TitleText().Text(), " Title:  Summer ");
    EXPECT_EQ(panel.AuthorText().Text(), " Author:  Someone ");
    EXPECT_EQ(panel.PeriodText().Text(), " Time Period:  1999 - 2001 ");
    EXPECT_TRUE(panel.TitleText().font().bold());
    EXPECT_FALSE(panel.AuthorText().font().bold());
    EXPECT_TRUE(panel.NotesBox().isHidden());

    // Heights come from the fonts' own metrics, so the expected layout follows whatever fonts are
    // installed.
    const int th = QFontMetrics(panel.TitleText().font()).height();
    const int ah = QFontMetrics(panel.AuthorText().font()).height();
    EXPECT_EQ(panel.TitleText().geometry().top(), 1);
    EXPECT_EQ(panel.AuthorText().geometry().top(), th + 21);
    EXPECT_EQ(panel.PeriodText().geometry().top(), th + 21 + ah + 20);
    const int height = th + 21 + ah + 20 + ah + 1;
    const QRect title = panel.TitleText().geometry();
    EXPECT_EQ(title.left(), (300 - title.width()) / 2);
    EXPECT_EQ(panel.Rect(), (TRect{350, (596 - height) / 2, 650, (596 - height) / 2 + height}));
}

// boldRows switches the author and period rows together, and the title stays bold either way. With
// periodTo empty the row ends after the from year, with no " - ".
TEST(TitlePanel, AuthorBoldAbove666AndPeriodWithoutTo) {
    TTitlePanel panel;
    TTitleContent c = Content();
    c.periodTo.clear();
    for (const bool bold : {false, true}) {
        c.boldRows = bold;
        panel.Fill(c, 300, 596, 300);
        EXPECT_EQ(panel.AuthorText().font().bold(), bold);
        EXPECT_EQ(panel.PeriodText().font().bold(), bold);
        EXPECT_TRUE(panel.TitleText().font().bold());
    }
    EXPECT_EQ(panel.PeriodText().Text(), " Time Period:  1999 ");
}

// Weight 666 is expected to leave the rows plain and 667 to bolden them. 9 points at 96 per inch
// give 9 * 96 / 72 = 12 pixels.
TEST(TitlePanel, TitleContentFromAlbum) {
    TestCore tc;
    TAlbum album(&tc.Make());
    for (const auto& [weight, bold] : {std::pair{666, false}, std::pair{667, true}}) {
        album.Opts.SetCaptionWeight(int16_t(weight));
        album.Opts.SetCaptionPoints(9);
        EXPECT_EQ(TitleContentOf(album, 96).boldRows, bold);
        EXPECT_EQ(TitleContentOf(album, 96).pixelHeight, 12);
    }
}

// pw is the panel width and Hc the height passed to Fill, which also gets pw as its width. bw and
// bh are the expected box size, and bh -1 means the box fills what is left down to Hc.
struct NotesCase {
    const char* name;
    QStringList notes;
    int pw, Hc;
    bool shown;
    int bw, bh;  // when shown
};

class TitleNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(TitleNotes, BoxSize) {
    const NotesCase& n = GetParam();
    TTitlePanel panel;
    TTitleContent c = Content();
    c.notes = n.notes;
    panel.Fill(c, n.pw, n.Hc, n.pw);
    EXPECT_EQ(!panel.NotesBox().isHidden(), n.shown);
    if (!n.shown) return;
    const QRect box = panel.NotesBox().geometry();
    // QRect bottom() is inclusive, hence + 1, plus the 1 pixel that closes the rows as in
    // RowsAndPlacement. The box then starts 15 below that.
    const int rowsBottom = panel.PeriodText().geometry().bottom() + 1 + 1;
    EXPECT_EQ(box.width(), n.bw);
    EXPECT_EQ(box.top(), rowsBottom + 15);
    EXPECT_EQ(box.left(), std::max(0, (n.pw - n.bw) / 2));
    if (n.bh > 0)
        EXPECT_EQ(box.height(), n.bh);
    else
        EXPECT_EQ(box.height(), n.Hc - rowsBottom - 15);
    EXPECT_EQ(panel.Rect().Height(), box.bottom() + 1);
    // The box holds the notes joined by newlines with one more newline at the end.
    EXPECT_EQ(panel.NotesBox().toPlainText(), n.notes.join('\n') + '\n');
}

// Lines holding only spaces hide the box. Short lines get a 380-wide box in a 600 panel. A 300
// panel gives 300 - 12 = 288. A 300-tall screen cuts the box height to the room left.
INSTANTIATE_TEST_SUITE_P(
    Notes, TitleNotes,
    ::testing::Values(NotesCase{"only_blank_lines_hide_it", {"", " ", ""}, 600, 596, false, 0, 0},
                      NotesCase{"narrow_lines_get_380", {"a", "b"}, 600, 596, true, 380, 300},
                      NotesCase{"narrow_panel_less_12", {"a"}, 300, 596, true, 288, 300},
                      NotesCase{"short_screen_shrinks_it", {"a"}, 600, 300, true, 380, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// At 10 by 40 the notes box is expected hidden, while the panel keeps a positive size.
TEST(TitlePanel, TinyScreenLeavesNotesOutInsteadOfNegativeSizes) {
    TTitlePanel panel;
    TTitleContent c = Content();
    c.notes = {"a"};
    panel.Fill(c, 10, 40, 10);
    EXPECT_TRUE(panel.NotesBox().isHidden());
    EXPECT_GT(panel.Rect().Width(), 0);
    EXPECT_GT(panel.Rect().Height(), 0);
}

// Child geometries are relative to the panel, so they are shifted by Rect's origin before sampling
// the screen. Rect's bottom edge is exclusive, so the pixel at r.bottom keeps the blue fill. The
// notes interior is inset by 4 to step past the box's border.
TEST(TitlePanel, DrawnIntoTheBitmapAtItsPlace) {
    TTitlePanel panel;
    TTitleContent c = Content();
    c.notes = {"First note", "Second note"};
    panel.Fill(c, 400, 596, 1000);
    TDibImg screen;
    dibtest::Paint(screen, 1000, 600, [](int, int) { return Bgr{200, 0, 0}; });
    panel.DrawInto(screen);
    const TRect r = panel.Rect();
    EXPECT_EQ(Px(screen, r.left - 1, r.top + 5), (Bgr{200, 0, 0}));
    EXPECT_EQ(Px(screen, r.left, r.top + 5), (Bgr{0, 0, 0})) << "the panel's own background";
    EXPECT_EQ(Px(screen, r.left + 5, r.bottom), (Bgr{200, 0, 0}));
    const QRect title = panel.TitleText().geometry().translated(r.left, r.top);
    EXPECT_GT(Count(screen, TRect{title.left(), title.top(), title.right() + 1, title.bottom() + 1}, dibtest::Of(kPaper)), 50);
    const QRect notes = panel.NotesBox().geometry().translated(r.left, r.top);
    EXPECT_GT(Count(screen, TRect{notes.left() + 4, notes.top() + 4, notes.right() - 4, notes.bottom() - 4}, dibtest::Of(kPaper)),
              1000);
}

}  // namespace
