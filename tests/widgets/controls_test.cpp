/*
 * Tests the widget library's small controls by driving each widget directly, through sent events
 * or setters, and checking what it shows or passes on. Text eliding is checked against a fixed
 * fake width function and against a real font. The number field, buttons, display colours, slider
 * and option mark follow. Tests built on LookTest set a look with SetLook or ObSetLook first,
 * because button images, colours and mark sizes depend on the current look and size letter.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "imglib/elide_text.h"
#include "widgets/ObButton.h"
#include "widgets/ObDisplay.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObOpt.h"
#include "widgets/ObSlider.h"
#include "widgets/OrbPix.h"
#include "tests/widgets/look_fixture.h"

namespace {

// Every character 10 pixels wide, the dots of "..." 2 each: the prefix "abc..." is 36 wide.
int FakeWidth(const QString& s) {
    // Widths are summed per character so the expected cases can be worked by hand: "abc...efghij"
    // is 30 + 6 + 60 = 96.
    int w = 0;
    for (QChar c : s) w += c == '.' ? 2 : 10;
    return w;
}

struct ElideCase {
    const char* text;
    int maxWidth;
    const char* expected;
};

TEST(ElideText, KeepsTheStartAndAsMuchOfTheEndAsFits) {
    // The room left for the tail is maxWidth less the prefix's 36. A text stays whole only when
    // its full width fits, as 100 does for ten letters. "abcd" at 30 has room -6 and still keeps
    // its last letter.
    const ElideCase cases[] = {
        {"abcdefghij", 100, "abcdefghij"},       // fits exactly
        {"abcdefghij", 99, "abc...efghij"},      // room 63: six characters of tail take 60
        {"abcdefghij", 66, "abc...hij"},         // room 30: "hij"
        {"abcdefghij", 65, "abc...ij"},          // room 29: "ij"
        {"abcdefghij", 10, "abc...j"},           // narrower than the prefix: the last character stays
        {"abcd", 30, "abc...d"},
        {"abc", 20, "abc..."},                   // three characters or fewer: nothing after the dots
        {"ab", 5, "ab..."},
        {"", -1, "..."},
    };
    for (const ElideCase& c : cases)
        EXPECT_EQ(ElideText(QString::fromUtf8(c.text), c.maxWidth, FakeWidth), QString::fromUtf8(c.expected))
            << c.text << " in " << c.maxWidth;
}

TEST(ElideText, WithAFontStaysWithinTheWidth) {
    const QFont font = ObSansFont(11);
    const QString path = "/home/someone/Pictures/Albums/Summer holidays 2023/beach.tvb";
    // A real font gives no fixed widths, so the test checks only the kept start, the whole file
    // name at the end and the 150-pixel limit.
    const QString shown = ElideText(path, 150, font);
    EXPECT_TRUE(shown.startsWith("/ho..."));
    EXPECT_TRUE(shown.endsWith("beach.tvb"));
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown), 150);
    EXPECT_EQ(ElideText("short", 150, font), "short");
}

// Records the keys that reach it.
class KeyWindow : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

// Sends the event straight to `w` and returns once it is handled. Digits are given their text, as
// a real key press carries it.
void Press(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &e);
}

TEST(ObEditNo, TakesNumberKeysAndPassesEveryOtherKeyToTheWindow) {
    KeyWindow window;
    // The field is a child of the window, so any key event it ignores propagates up to the
    // window's keyPressEvent.
    auto* field = new ObEditNo(&window);
    const std::pair<int, QString> taken[] = {
        {Qt::Key_Minus, "-"}, {Qt::Key_1, "1"},     {Qt::Key_2, "2"}, {Qt::Key_Space, " "}, {Qt::Key_Left, {}},
        {Qt::Key_Right, {}},  {Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}}, {Qt::Key_0, "0"}, {Qt::Key_9, "9"},
    };
    for (const auto& [key, text] : taken) Press(field, key, text);
    EXPECT_TRUE(window.keys.empty());
    // "-12", back over the 2 and forward again, erase it, then "09"; the space is no digit.
    EXPECT_EQ(field->text(), "-109");

    const std::pair<int, QString> refused[] = {
        {Qt::Key_A, "a"},      {Qt::Key_Plus, "+"}, {Qt::Key_Escape, {}}, {Qt::Key_Return, {}},
        {Qt::Key_Up, {}},      {Qt::Key_Home, {}},  {Qt::Key_F1, {}},     {Qt::Key_Period, "."},
    };
    // Plus and Period are passed on just like letters and function keys, and the text must stay as
    // it was after them.
    for (const auto& [key, text] : refused) Press(field, key, text);
    std::vector<int> expected;
    for (const auto& [key, text] : refused) expected.push_back(key);
    EXPECT_EQ(window.keys, expected);
    EXPECT_EQ(field->text(), "-109");
}

TEST(ObEditNo, ValueIsAWholeNumberWithinTheRange) {
    ObEditNo field;
    // A value one above the lowest int comes back exactly while no range has been set.
    field.SetValue(-2147483647);
    EXPECT_EQ(field.Value(), -2147483647);
    field.setText("");
    EXPECT_EQ(field.Value(), std::nullopt);
    field.setText("-");
    EXPECT_EQ(field.Value(), std::nullopt);
    field.SetMinMax(0, 255);
    field.SetValue(255);
    EXPECT_EQ(field.Value(), 255);
    // After SetMinMax(0, 255), 256 is still shown as set, but Value() gives nothing: the text is
    // not clamped.
    field.SetValue(256);
    EXPECT_EQ(field.Value(), std::nullopt);
    EXPECT_EQ(field.text(), "256");
}

class ButtonImage : public LookTest {};

TEST_F(ButtonImage, PicksTheImageOfTheSizeLetter) {
    struct Case {
        char size;
        const char* name;
        int side;
    };
    // 'c': the 38-pixel "G" image x 3.0 x 8/19 = 48; 's': x 4.0 x 8/19 = 64.
    const Case cases[] = {{'n', "VidPlyOn", 16}, {'l', "VidPlyOn", 19}, {'h', "VidPlyOn", 27},
                          {'h', "VidReset", 33}, {'e', "VidStop", 33},  {'g', "leftRnBRB", 38},
                          {'c', "VidPlyOn", 48}, {'s', "VidPlyOn", 64}, {'h', "TSSIcon", 32}};
    // SetLook comes before the button is made and its image set, so each case sees its own size
    // letter.
    for (const Case& c : cases) {
        SetLook('W', c.size);
        ObButton b;
        b.SetImage(c.name, 'W');
        EXPECT_EQ(b.LabelImage().size(), QSize(c.side, c.side)) << c.name << " at " << c.size;
    }
    // At 'h', "VidPlyOn" resolves to the image OrbPix holds as "VidPlyOnH". An unknown name then
    // leaves that image and its own colours in place, while "VidStop" with 'M' turns own colours
    // off.
    SetLook('W', 'h');
    ObButton b;
    b.SetImage("VidPlyOn", 'W');
    EXPECT_EQ(b.LabelImage(), OrbPix::Get("VidPlyOnH"));
    EXPECT_TRUE(b.LabelImageOwnColors());
    b.SetImage("NoSuchImage", 'M');
    EXPECT_EQ(b.LabelImage(), OrbPix::Get("VidPlyOnH"));
    EXPECT_TRUE(b.LabelImageOwnColors());
    b.SetImage("VidStop", 'M');
    EXPECT_FALSE(b.LabelImageOwnColors());
}

// With 'M', the image is drawn in the button's text colour, here red at the centre of a 30 by 30
// button. With 'W', the same image is not red there.
TEST_F(ButtonImage, OneColourImageIsDrawnInTheTextColour) {
    ObButton b;
    b.resize(30, 30);
    b.SetImage("VidStop", 'M');
    b.SetColors(QColor(255, 0, 0), Qt::black, Qt::black, Qt::black);
    const QImage shot = b.grab().toImage();
    EXPECT_EQ(shot.pixelColor(15, 15), QColor(255, 0, 0));
    b.SetImage("VidStop", 'W');
    EXPECT_NE(b.grab().toImage().pixelColor(15, 15), QColor(255, 0, 0));
}

// Look 'C' leaves the normal and disabled faces transparent. It derives hot and pushed colours
// different from those given to SetColors, and it takes every text colour from the look's second
// colour. Look 'W' uses the given hot and pushed colours and the first given colour as text.
TEST_F(LookTest, ButtonLooks) {
    const QImage& trans = OrbPix::Get(OrbPix::kTrans);
    ObSetLook('C', 'n', false, true, QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3));
    ObButton b;
    b.SetColors(QColor(10, 10, 10), Qt::black, QColor(111, 44, 44), QColor(33, 66, 101));
    EXPECT_EQ(b.Look().face[ObButton::Normal].image, trans);
    EXPECT_EQ(b.Look().face[ObButton::Disabled].image, trans);
    EXPECT_EQ(b.Look().face[ObButton::Hot].color, QColor(40, 92, 138));
    EXPECT_EQ(b.Look().face[ObButton::Pushed].color, QColor(188, 56, 56));
    for (const QColor& c : b.Look().text) EXPECT_EQ(c, QColor(2, 2, 2));

    // Look 'S' is applied through SetLookS rather than SetColors: the normal face becomes light
    // grey and the normal text SColorText().
    ObSetLook('S', 'n', false, true, QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3));
    b.SetLookS();
    EXPECT_EQ(b.Look().face[ObButton::Normal].color, QColor(0xBF, 0xBF, 0xBF));
    EXPECT_EQ(b.Look().text[ObButton::Normal], SColorText());

    // The edge style with its normal and hot faces exchanged.
    ObSetLook('S', 'n', true, true, QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3));
    b.SetLookS();
    EXPECT_EQ(b.Look().face[ObButton::Normal].kind, ObFace::Kind::Edge);
    EXPECT_EQ(b.Look().face[ObButton::Normal].state, ObButton::Hot);
    EXPECT_EQ(b.Look().face[ObButton::Disabled].state, ObButton::Hot);
    EXPECT_EQ(b.Look().face[ObButton::Hot].state, ObButton::Normal);
    EXPECT_EQ(b.Look().face[ObButton::Pushed].state, ObButton::Pushed);

    ObSetLook('W', 'n', false, true, QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3));
    b.SetColors(QColor(10, 10, 10), Qt::black, QColor(111, 44, 44), QColor(33, 66, 101));
    EXPECT_EQ(b.Look().face[ObButton::Normal].image, trans);
    EXPECT_EQ(b.Look().face[ObButton::Hot].color, QColor(33, 66, 101));
    EXPECT_EQ(b.Look().face[ObButton::Pushed].color, QColor(111, 44, 44));
    for (const QColor& c : b.Look().text) EXPECT_EQ(c, QColor(10, 10, 10));
}

// A right press and release runs WhenRightDown once and emits no clicked. A left press and release
// then emits one clicked without calling it again.
TEST(ObButton, RightPressCallsItsCallbackAndLeftClickClicks) {
    ObButton b;
    b.resize(40, 20);
    int right = 0, clicks = 0;
    b.WhenRightDown = [&] { ++right; };
    QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
    auto mouse = [&](QEvent::Type t, Qt::MouseButton button) {
        QMouseEvent e(t, QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)), button,
                      t == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&b, &e);
    };
    mouse(QEvent::MouseButtonPress, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(clicks, 0);
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(clicks, 1);
}

TEST(ObDisplay, OwnColoursGiveWayOnlyToCursorSelectionAndReadOnly) {
    const QColor fwInk(1, 1, 1), fwPaper(2, 2, 2), ink(3, 3, 3), paper(4, 4, 4);
    ObDisplay d;
    d.Ink = ink;
    d.Paper = paper;
    // All 16 combinations of four mark bits are tried. Without OwnColors the passed-in colours
    // always win; with OwnColors but no GiveWay, the display's own always win.
    for (unsigned marks = 0; marks < 16; ++marks) {
        d.OwnColors = false;
        EXPECT_EQ(d.ColorsFor(fwInk, fwPaper, marks), std::pair(fwInk, fwPaper));
        d.OwnColors = true;
        d.GiveWay = false;
        EXPECT_EQ(d.ColorsFor(fwInk, fwPaper, marks), std::pair(ink, paper));
        d.GiveWay = true;
        // With GiveWay, any of bits 1, 4 or 8 hands back the passed-in colours, while bit 2 alone
        // keeps the display's: marks 2 gives ink and paper, marks 3 gives fwInk and fwPaper.
        const bool gives = marks & 0x0D;
        EXPECT_EQ(d.ColorsFor(fwInk, fwPaper, marks), gives ? std::pair(fwInk, fwPaper) : std::pair(ink, paper))
            << marks;
    }
}

// Serves both as the slider's parent, counting keys passed up, and as a separate wheel target.
class WheelSink : public QWidget {
public:
    int wheels = 0, keys = 0;


protected:
    void wheelEvent(QWheelEvent*) override { ++wheels; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

TEST(ObSlider, KeysOffAndWheelTarget) {
    WheelSink parent, target;
    auto* slider = new ObSlider(&parent);
    slider->setRange(0, 200);
    slider->setValue(100);
    // Right arrow moves the value one step, from 100 to 101. With KeysOff the key is left to the
    // parent, whose count becomes 1.
    Press(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 101);
    slider->KeysOff = true;
    Press(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 101);
    EXPECT_EQ(parent.keys, 1);

    // A wheel turn left unhandled goes on to the parent (Qt passes on only the system's own
    // events, so the test looks at whether the slider took it).
    auto wheel = [&] {
        QWheelEvent e(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(slider, &e);
        return e.isAccepted();
    };
    // With no WheelTarget the event stays unaccepted. With one set, the slider accepts the event
    // and hands it on, and its value still does not move.
    EXPECT_FALSE(wheel());
    slider->WheelTarget = &target;
    EXPECT_TRUE(wheel());
    EXPECT_EQ(target.wheels, 1);
    EXPECT_EQ(slider->value(), 101);
}

TEST_F(LookTest, OptionMarkGrowsWithTheScale) {
    // 'e' gives twice and 's' four times the 13-pixel side of 'n'; a new ObOpt is made after each
    // SetLook.
    const std::pair<char, int> cases[] = {{'n', 13}, {'l', 16}, {'e', 26}, {'s', 52}};
    for (const auto& [size, side] : cases) {
        SetLook('W', size);
        EXPECT_EQ(ObOpt().MarkSize(), side) << size;
    }
}

}  // namespace
