/*
 * Checks the process-wide look settings through the LookTest fixture, which puts the look back to
 * 'W' after each test. One parameterised case per size letter checks font height, line width and
 * rectangle scaling. Other tests cover the start values, the stored letters, flags and colours,
 * the system colours each look letter gives, and the blue-green-red order of COLORREF numbers.
 * Each parameterised suite names its cases by letter through a lambda, and the PrintTo overloads
 * give the same short label in failure messages.
 */
#include <QApplication>
#include <QFontInfo>
#include <QPalette>

#include "tests/widgets/look_fixture.h"

namespace {

// One row of the size table: the letter passed to ObSetLook, the font pixel height and line width
// it must produce, and a design rectangle with the rectangle ObScaleRect must return for it.
struct SizeCase {
    char letter;
    int fontHt, lineWd;
    QRect design, scaled;
};

// (10, 20, 100, 30) at 'e': 20 x 2.0625 = 41.25 and 30 x 2.0625 = 61.875 round to 41 and 62.
const SizeCase kSizeCases[] = {
    {'n', 11, 1, {10, 20, 100, 30}, {10, 20, 100, 30}},
    {'x', 11, 1, {10, 20, 100, 30}, {10, 20, 100, 30}},
    {'l', 13, 1, {0, 0, 222, 16}, {0, 0, 267, 19}},
    {'j', 15, 1, {44, 8, 44, 8}, {61, 11, 61, 11}},
    {'h', 18, 2, {11, 16, 11, 16}, {18, 27, 18, 27}},
    {'e', 22, 2, {10, 20, 100, 30}, {20, 41, 200, 62}},
    {'g', 26, 2, {44, 8, 44, 8}, {105, 19, 105, 19}},
    {'c', 33, 3, {432, 62, 432, 62}, {1296, 186, 1296, 186}},
    {'s', 44, 3, {1, 1, 3, 3}, {4, 4, 12, 12}},
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << "size " << c.letter; }

class SizeTableTest : public LookTest, public ::testing::WithParamInterface<SizeCase> {};

// 'n' and 'x' leave rectangles unscaled, while at 'c' every coordinate triples (432 to 1296, 62 to
// 186). The standard font's pixel size must equal ObFontHt and stay non-bold at every letter.
TEST_P(SizeTableTest, SetsFontLineWidthAndScalesRectangles) {
    const SizeCase& c = GetParam();
    SetLook('W', c.letter);
    const ObLookSettings& s = ObLook();
    EXPECT_EQ(s.ObSizeCh, c.letter);
    EXPECT_EQ(s.ObFontHt, c.fontHt);
    EXPECT_EQ(s.ObLineWd, c.lineWd);
    EXPECT_EQ(s.ObStdFont.pixelSize(), c.fontHt);
    EXPECT_FALSE(s.ObStdFont.bold());
    EXPECT_EQ(ObScaleRect(c.design), c.scaled);
}

INSTANTIATE_TEST_SUITE_P(Letters, SizeTableTest, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& i) { return std::string(1, i.param.letter); });

// Calls no SetLook first, so it sees the values the look holds at start. The fixture's
// SetLook('W') restores the same values. QFontInfo reports the family actually matched, so the
// last check expects Liberation Sans to be available.
TEST_F(LookTest, StartValuesAndStandardFont) {
    const ObLookSettings& s = ObLook();
    EXPECT_EQ(s.ObLookCh, 'W');
    EXPECT_EQ(s.ObSizeCh, 'n');
    EXPECT_TRUE(s.ObFrameOn);
    EXPECT_FALSE(s.ObBtnFlag);
    EXPECT_EQ(s.ObFontHt, 11);
    EXPECT_EQ(s.ObScaleX, 1.0f);
    EXPECT_EQ(s.ObLookColor1, QColor(0x83, 0x83, 0x83));
    EXPECT_EQ(s.ObLookColor3, QColor(0xAB, 0xAB, 0xAB));
    EXPECT_EQ(QFontInfo(s.ObStdFont).family(), "Liberation Sans");
}

TEST_F(LookTest, StoresLettersFlagsAndColours) {
    ObSetLook('C', 'h', true, false, QColor(1, 2, 3), QColor(4, 5, 6), QColor(7, 8, 9));
    const ObLookSettings& s = ObLook();
    EXPECT_EQ(s.ObLookCh, 'C');
    EXPECT_TRUE(s.ObBtnFlag);
    EXPECT_FALSE(s.ObFrameOn);
    EXPECT_EQ(s.ObLookColor1, QColor(1, 2, 3));
    EXPECT_EQ(s.ObLookColor2, QColor(4, 5, 6));
    EXPECT_EQ(s.ObLookColor3, QColor(7, 8, 9));
}

struct PaletteCase {
    char look;
    uint32_t paper, light, face;  // COLORREF; face 0 stands for the first look colour
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << "look " << c.look; }

class PaletteTest : public LookTest, public ::testing::WithParamInterface<PaletteCase> {};

// A distinctive first look colour lets a look that takes its face from it ('C', listed with face
// 0) be told apart from the fixed faces. The highlight colour is expected to be the same for every
// letter, and the application palette's button colour must follow SColorFace.
TEST_P(PaletteTest, SystemColoursFollowTheLook) {
    const PaletteCase& c = GetParam();
    const QColor look1(12, 34, 56);
    ObSetLook(c.look, 'n', false, true, look1, Qt::black, QColor(0xAB, 0xAB, 0xAB));
    EXPECT_EQ(SColorPaper(), ColorFromRef(c.paper));
    EXPECT_EQ(SColorLight(), ColorFromRef(c.light));
    EXPECT_EQ(SColorFace(), c.face ? ColorFromRef(c.face) : look1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Button), SColorFace());
    EXPECT_EQ(SColorHighlight(), QColor(77, 101, 131));
}

INSTANTIATE_TEST_SUITE_P(Looks, PaletteTest,
                         ::testing::Values(PaletteCase{'W', 0xABABAB, 0xABABAB, 0xABABAB},
                                           PaletteCase{'S', 0xD4D4D4, 0xD4D4D4, 0xBFBFBF},
                                           PaletteCase{'C', 0xABABAB, 0xABABAB, 0},
                                           PaletteCase{'?', 0xABABAB, 0xABABAB, 0xABABAB}),
                         [](const ::testing::TestParamInfo<PaletteCase>& i) {
                             // '?' stands for any letter other than W, S and C, and gtest case
                             // names must be alphanumeric, so that case is named Other.
                             return i.param.look == '?' ? std::string("Other") : std::string(1, i.param.look);
                         });

// COLORREF keeps red in the low byte: 0x654221 holds red 0x21 = 33, green 0x42 = 66 and blue 0x65
// = 101, and the low byte 0x6F of 0x2C2C6F gives red 111.
TEST(ColorRef, IsBlueGreenRed) {
    EXPECT_EQ(ColorFromRef(0x2C2C6F), QColor(111, 44, 44));
    EXPECT_EQ(ColorToRef(QColor(33, 66, 101)), 0x654221u);
}

}  // namespace
