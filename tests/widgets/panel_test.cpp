/*
 * Exercises ObPanel against a set of children of every kind. It checks how ApplyLookW, ApplyLookS
 * and ApplyLookC recolour each Ob* child while leaving foreign widgets and a nested panel's
 * children alone, and how ObKindOf sorts widgets by type name. It also checks how ScaleLayout
 * places and fonts children from their base rectangles, how ObTitleBox turns frame and font codes
 * into its caption, and how panels forward mouse moves and wheel turns and set their own cursor.
 * The look-dependent tests set the look before building the panel, and the fixture restores the
 * look afterwards.
 */
#include <QLabel>
#include <QMouseEvent>
#include <QGuiApplication>

#include "widgets/ObButton.h"
#include "widgets/ObDrop.h"
#include "widgets/ObEditBox.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObOpt.h"
#include "widgets/ObPanel.h"
#include "widgets/ObSep.h"
#include "widgets/ObSlider.h"
#include "widgets/ObText.h"
#include "widgets/ObTitleBox.h"
#include "widgets/OrbPix.h"
#include "tests/widgets/look_fixture.h"

// A foreign control whose type name contains "ObText" but which is no Ob* widget.
class FakeObTextLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// An Ob* subclass without its own meta-object still carries its base's type name.
class PlainSubText : public ObText {
public:
    using ObText::ObText;
};

namespace {

// kLook2 and kLook3 show up as ink and paper only under 'C'. kBackground is passed to ApplyLookS
// and ApplyLookC, while ApplyLookW takes no background.
const QColor kLook1(120, 110, 90), kLook2(20, 20, 60), kLook3(200, 190, 160);
const QColor kBackground(5, 60, 7);

// One of every kind of child, with stored colours that differ from every look's.
struct Children {
    // Every child is parented to the panel, which deletes them with itself. The nested panel holds
    // one text of its own, so the tests can show that recolouring and scaling stop at the first
    // level. The drop is given the standard font current at construction.
    explicit Children(ObPanel& panel) {
        button = new ObButton("b", &panel);
        button->SetColors(QColor(1, 2, 3), QColor(4, 5, 6), QColor(7, 8, 9), QColor(10, 11, 12));
        number = new ObEditNo(&panel);
        box = new ObEditBox(&panel);
        box->SetInk(QColor(16, 17, 18), true);
        box->SetPaper(QColor(19, 20, 21), QColor(22, 23, 24), true);
        papered = new ObText("p", &panel);
        papered->SetInk(QColor(25, 26, 27));
        papered->SetPaper(QColor(28, 29, 30), true);
        plain = new ObText("t", &panel);
        plain->SetInk(QColor(31, 32, 33));
        opt = new ObOpt("o", &panel);
        opt->SetTextColor(QColor(34, 35, 36), true);
        drop = new ObDrop(&panel);
        drop->SetColors(QColor(37, 38, 39), QColor(40, 41, 42), ObLook().ObStdFont);
        sub = new PlainSubText("s", &panel);
        sub->SetInk(QColor(43, 44, 45));
        slider = new ObSlider(&panel);
        sep = new ObSep(&panel);
        foreign = new QLabel("foreign", &panel);
        fake = new FakeObTextLabel("fake", &panel);
        nested = new ObPanel(&panel);
        // Bkg and DefBkg are set alike, so any change made by the outer panel would show.
        nested->Bkg = nested->DefBkg = QColor(46, 47, 48);
        nestedText = new ObText("n", nested);
        nestedText->SetInk(QColor(49, 50, 51));
    }
    ObButton* button;
    ObEditNo* number;
    ObEditBox* box;
    ObText *papered, *plain, *sub;
    ObOpt* opt;
    ObDrop* drop;
    ObSlider* slider;
    ObSep* sep;
    QLabel* foreign;
    FakeObTextLabel* fake;
    ObPanel* nested;
    ObText* nestedText;
};

class PanelLook : public LookTest, public ::testing::WithParamInterface<char> {};

// Records the foreign label's palette and font before the look is applied, to show the apply call
// leaves that QLabel untouched.
TEST_P(PanelLook, RecoloursEachKindOfChildAndLeavesOthersAlone) {
    const char look = GetParam();
    ObSetLook(look, 'n', false, true, kLook1, kLook2, kLook3);
    ObPanel panel;
    panel.Bkg = QColor(9, 9, 9);
    panel.DefBkg = QColor(99, 99, 99);
    Children c(panel);
    const QPalette foreignPalette = c.foreign->palette();
    const QFont foreignFont = c.foreign->font();

    if (look == 'W') panel.ApplyLookW();
    if (look == 'S') panel.ApplyLookS(kBackground);
    if (look == 'C') panel.ApplyLookC(kBackground);

    // Under 'W' Bkg falls back to the stored DefBkg (99, 99, 99); under 'S' and 'C' it takes the
    // passed background.
    EXPECT_EQ(panel.Bkg, look == 'W' ? QColor(99, 99, 99) : kBackground);

    const ObButtonLook& b = c.button->Look();
    // Under 'W' the button shows an image face with fixed hot and pushed colours, the same pair
    // the ColorRef test decodes from 0x654221 and 0x2C2C6F, and keeps its own text colour.
    if (look == 'W') {
        EXPECT_EQ(b.face[ObButton::Normal].kind, ObFace::Kind::Image);
        EXPECT_EQ(b.face[ObButton::Hot].color, QColor(33, 66, 101));
        EXPECT_EQ(b.face[ObButton::Pushed].color, QColor(111, 44, 44));
        EXPECT_EQ(b.text[ObButton::Normal], QColor(1, 2, 3));
        EXPECT_EQ(c.button->SecondColor, QColor(Qt::black));
    } else {
        EXPECT_EQ(b.face[ObButton::Hot].color, QColor(40, 92, 138));
        EXPECT_EQ(b.face[ObButton::Pushed].color, c.button->ThirdColor);
        EXPECT_EQ(b.text[ObButton::Normal], look == 'C' ? kLook2 : SColorText());
    }

    EXPECT_EQ(c.number->UsesOwnStyle(), look == 'W');
    EXPECT_EQ(c.number->DrawsBackground(), look != 'W');

    const QColor boxText[] = {QColor(16, 17, 18), SColorText(), kLook2};
    const QColor boxPaper[] = {QColor(19, 20, 21), SColorPaper(), kLook3};
    // Picks the expected colour per look: 0 keeps the stored colour under 'W', 1 takes the system
    // colour under 'S', and 2 takes the look colour under 'C'. The default paper stays the stored
    // one in every look.
    const int i = look == 'W' ? 0 : look == 'S' ? 1 : 2;
    EXPECT_EQ(c.box->TextColor(), boxText[i]);
    EXPECT_EQ(c.box->PaperColor(), boxPaper[i]);
    EXPECT_EQ(c.box->SelColor(), look == 'W' ? QColor(22, 23, 24) : SColorHighlight());
    EXPECT_EQ(c.box->DefPaperColor(), QColor(19, 20, 21));

    const QColor label[] = {QColor(25, 26, 27), SColorLabel(), kLook2};
    EXPECT_EQ(c.papered->Ink(), label[i]);
    EXPECT_EQ(c.papered->Paper(), look == 'W' ? QColor(28, 29, 30) : boxPaper[i]);
    EXPECT_FALSE(c.papered->IsTransparent());
    // An ObText without paper of its own stays transparent under every look. PlainSubText is
    // recoloured like ObText.
    EXPECT_EQ(c.plain->Ink(), look == 'W' ? QColor(31, 32, 33) : label[i]);
    EXPECT_TRUE(c.plain->IsTransparent());
    EXPECT_EQ(c.sub->Ink(), look == 'W' ? QColor(43, 44, 45) : label[i]);

    EXPECT_EQ(c.opt->TextColor, look == 'W' ? QColor(34, 35, 36) : label[i]);

    // Under every look the drop keeps a single inset frame. Under 'S' it gives up its own colours,
    // so its ink and paper are checked only for 'W' and 'C'.
    EXPECT_EQ(c.drop->Frames(), std::vector<ObFrame>{ObFrame::Inset});
    EXPECT_EQ(c.drop->ValueDisplay.OwnColors, look != 'S');
    EXPECT_EQ(c.drop->ListDisplay.OwnColors, look != 'S');
    if (look != 'S') {
        EXPECT_EQ(c.drop->ValueDisplay.Ink, look == 'W' ? QColor(37, 38, 39) : kLook2);
        EXPECT_EQ(c.drop->ListDisplay.Paper, look == 'W' ? QColor(40, 41, 42) : kLook3);
    }

    // The foreign QLabel, the nested panel and the nested text all keep what they had.
    EXPECT_EQ(c.foreign->palette(), foreignPalette);
    EXPECT_EQ(c.foreign->font(), foreignFont);
    EXPECT_EQ(c.nested->Bkg, QColor(46, 47, 48));
    EXPECT_EQ(c.nestedText->Ink(), QColor(49, 50, 51));
}

INSTANTIATE_TEST_SUITE_P(Looks, PanelLook, ::testing::Values('W', 'S', 'C'),
                         [](const ::testing::TestParamInfo<char>& i) { return std::string(1, i.param); });

// Classification goes by type name. FakeObTextLabel counts as Text although it is a QLabel,
// PlainSubText has no Q_OBJECT and so reports ObText's name, and panels and title boxes give None.
TEST(ObKindOf, MatchesTypeNamesInOrder) {
    ObPanel panel;
    Children c(panel);
    EXPECT_EQ(ObKindOf(c.button), ObChildKind::Button);
    EXPECT_EQ(ObKindOf(c.number), ObChildKind::EditNo);
    EXPECT_EQ(ObKindOf(c.box), ObChildKind::EditBox);
    EXPECT_EQ(ObKindOf(c.sub), ObChildKind::Text);
    EXPECT_EQ(ObKindOf(c.fake), ObChildKind::Text);
    EXPECT_EQ(ObKindOf(c.slider), ObChildKind::Slider);
    EXPECT_EQ(ObKindOf(c.sep), ObChildKind::Sep);
    EXPECT_EQ(ObKindOf(c.foreign), ObChildKind::None);
    EXPECT_EQ(ObKindOf(c.nested), ObChildKind::None);
    ObTitleBox title;
    EXPECT_EQ(ObKindOf(&title), ObChildKind::None);
}

// At 'e' x coordinates double, while y coordinates are multiplied by 2.0625 and rounded. The plain
// text's height 14 gives 28.875, so 29, and the slider's 18 gives 37.125, so 37.
TEST_F(LookTest, ScaleLayoutPlacesChildrenAndSetsFonts) {
    SetLook('W', 'e');
    ObPanel panel;
    panel.SetBaseRect(10, 20, 100, 30);
    Children c(panel);
    c.button->SetBaseRect(10, 20, 100, 30);
    c.button->SizeStep = 3;
    c.plain->SetBaseRect(2, 2, 50, 14);
    c.slider->SetBaseRect(4, 4, 40, 18);
    c.drop->SetBaseRect(0, 0, 80, 21);
    c.foreign->setGeometry(1, 2, 3, 4);
    c.nested->SetBaseRect(5, 5, 10, 10);
    c.nestedText->SetBaseRect(1, 1, 8, 8);

    // false leaves the panel at its base rectangle and scales only its direct Ob* children; the
    // foreign label and the nested panel with its text keep their geometry.
    panel.ScaleLayout(false);
    EXPECT_EQ(panel.geometry(), QRect(10, 20, 100, 30));
    EXPECT_EQ(c.button->geometry(), QRect(20, 41, 200, 62));
    // The button's font is the scaled standard height 22 plus its SizeStep of 3.
    EXPECT_EQ(c.button->font().pixelSize(), 25);
    EXPECT_EQ(c.plain->geometry(), QRect(4, 4, 100, 29));
    EXPECT_EQ(c.plain->font().pixelSize(), 22);
    EXPECT_EQ(c.slider->geometry(), QRect(8, 8, 80, 37));
    EXPECT_EQ(c.drop->ValueDisplay.Font.pixelSize(), 22);
    const QFontMetrics fm(ObLook().ObStdFont);
    // The list line height is one full line of the scaled standard font: ascent, descent and
    // leading.
    EXPECT_EQ(c.drop->ListLineHeight, fm.ascent() + fm.descent() + fm.leading());
    EXPECT_EQ(c.foreign->geometry(), QRect(1, 2, 3, 4));
    EXPECT_EQ(c.nested->geometry(), QRect(5, 5, 10, 10));
    EXPECT_EQ(c.nestedText->geometry(), QRect(1, 1, 8, 8));

    // true also scales the panel itself from its base rectangle.
    panel.ScaleLayout(true);
    EXPECT_EQ(panel.geometry(), QRect(20, 41, 200, 62));
}

// One pair of title codes and what it must give: where the caption sits across the box, its frame
// list, its bold and underline flags, and the step added to the font's pixel size.
struct TitleCase {
    int frameCode, fontCode;
    int align;  // 0 centre, 1 left, 2 right
    std::vector<ObFrame> frames;
    bool bold, underline;
    int step;
};

void PrintTo(const TitleCase& t, std::ostream* os) { *os << "frame " << t.frameCode << ", font " << t.fontCode; }

class TitleBoxCodes : public LookTest, public ::testing::WithParamInterface<TitleCase> {};

// Rebuilds the caption's expected rectangle from the same font. Its width is the text advance plus
// 6, and x either centres it by (300 - w) / 2 or puts it at one edge. The height adds 1 for frame
// remainders below 4 and 3 otherwise, so 205 (remainder 5) adds 3. After the switch to 'e' the box
// grows from 300 by 100 to 600 by 206 (100 x 2.0625 = 206.25).
TEST_P(TitleBoxCodes, PlaceFrameAndFontTheCaption) {
    const TitleCase& t = GetParam();
    ObTitleBox box;
    box.SetBaseRect(0, 0, 300, 100);
    box.SetTitle(" Caption ", QColor(36, 36, 36), QColor(202, 181, 151), t.frameCode, t.fontCode);
    ObText& cap = box.Caption();

    QFont f = ObSansFont(11 + t.step);
    f.setBold(t.bold);
    f.setUnderline(t.underline);
    const QFontMetrics fm(f);
    const int w = fm.horizontalAdvance(" Caption ") + 6;
    const int x = t.align == 1 ? 0 : t.align == 2 ? 300 - w : (300 - w) / 2;
    const int h = fm.height() + ((t.frameCode % 100) < 4 ? 1 : 3);
    EXPECT_EQ(cap.BaseRect, QRect(x, 0, w, h));
    EXPECT_EQ(cap.geometry(), QRect(x, 0, w, h));
    EXPECT_EQ(cap.Frames(), t.frames);
    EXPECT_EQ(cap.font().bold(), t.bold);
    EXPECT_EQ(cap.font().underline(), t.underline);
    EXPECT_EQ(cap.font().pixelSize(), 11 + t.step);
    EXPECT_EQ(cap.Paper(), QColor(36, 36, 36));
    EXPECT_EQ(cap.DefPaper(), QColor(36, 36, 36));
    EXPECT_EQ(cap.DefInk(), QColor(202, 181, 151));
    EXPECT_FALSE(cap.IsTransparent());
    // In each case the caption centres its text within its own rectangle; the alignment moves only
    // the rectangle.
    EXPECT_EQ(cap.Align(), ObAlignCenter);
    EXPECT_EQ(cap.Text(), " Caption ");

    SetLook('W', 'e');
    box.ScaleLayout(true);
    EXPECT_EQ(cap.font().pixelSize(), 22 + t.step);
    EXPECT_EQ(cap.font().bold(), t.bold);
    EXPECT_EQ(cap.font().underline(), t.underline);
    EXPECT_EQ(box.geometry(), QRect(0, 0, 600, 206));
}

// In these rows the hundreds of frameCode go with the alignment and its remainder with the frame,
// with 7 giving no frame at all. The hundreds of fontCode go with the step, and a remainder of 1
// or 2 with bold or underline.
INSTANTIATE_TEST_SUITE_P(
    Codes, TitleBoxCodes,
    ::testing::Values(TitleCase{205, 301, 2, {ObFrame::Inset}, true, false, 3},
                      TitleCase{7, 0, 0, {}, false, false, 0},
                      TitleCase{2, 1, 0, {ObFrame::ThinOutset}, true, false, 0},
                      TitleCase{101, 2, 1, {ObFrame::ThinInset}, false, true, 0},
                      TitleCase{3, 103, 0, {ObFrame::Field}, true, false, 1},
                      TitleCase{104, 4, 1, {ObFrame::Outset}, false, false, 0},
                      TitleCase{206, 0, 2,
                                {ObFrame::LeftSeparator, ObFrame::BottomSeparator, ObFrame::RightSeparator}, false,
                                false, 0}),
    [](const ::testing::TestParamInfo<TitleCase>& i) {
        return "frame" + std::to_string(i.param.frameCode) + "_font" + std::to_string(i.param.fontCode);
    });

// Records the mouse moves it receives.
class MoveSink : public QWidget {
public:
    // Positions in the sink's own coordinates, kept in arrival order.
    std::vector<QPoint> moves;
    int wheels = 0;

protected:
    void mouseMoveEvent(QMouseEvent* e) override { moves.push_back(e->position().toPoint()); }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
};

// sendEvent delivers at once, so the handler has run when this returns; the global position is
// mapped from the local one.
void SendMove(QWidget* w, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}

// With Fwd set, the panel passes the move on at the same local position (17, 23) and passes the
// wheel turn on exactly once.
TEST(ObPanelMouse, ForwardsMovesAndWheel) {
    ObPanel panel;
    MoveSink sink;
    panel.Fwd = &sink;
    SendMove(&panel, QPoint(17, 23));
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&panel, &wheel);
    EXPECT_EQ(sink.moves, std::vector<QPoint>{QPoint(17, 23)});
    EXPECT_EQ(sink.wheels, 1);
}

// A move over a panel (without an owner to forward to) or a button shows the arrow over that widget
// alone: a text field beside it keeps its I-beam.
TEST(ObMouseCursor, ArrowOnTheWidgetNotTheApplication) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    // The loop above clears any override cursor first, so the later check that none is set means
    // something. Each widget starts with a wait cursor, so the change to an arrow shows.
    QWidget window;
    auto* panel = new ObPanel(&window);
    panel->setCursor(Qt::WaitCursor);
    auto* button = new ObButton(&window);
    button->setCursor(Qt::WaitCursor);
    auto* field = new QWidget(&window);
    field->setCursor(Qt::IBeamCursor);
    for (QWidget* w : {static_cast<QWidget*>(panel), static_cast<QWidget*>(button)}) {
        SendMove(w, QPoint(1, 1));
        EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor) << w->metaObject()->className();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << w->metaObject()->className();
    }
    // The sibling field keeps its I-beam, which an application-wide override cursor would hide.
    EXPECT_EQ(field->cursor().shape(), Qt::IBeamCursor);
}

}  // namespace

#include "panel_test.moc"
