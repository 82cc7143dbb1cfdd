#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "config/ObColorPick.h"
#include "config/color_controls.h"
#include "platform/prompt.h"
#include "tests/widgets/look_fixture.h"
#include "widgets/ObButton.h"
#include "widgets/ObEditNo.h"

namespace {

struct CellCase {
    int index;
    int r, g, b;
};

TEST(ColorPickPalette, CellColors) {
    const CellCase cases[] = {
        {0, 0, 0, 0},         {2, 255, 0, 0},        {17, 255, 255, 255},  // the standard row
        {18, 12, 12, 12},     {35, 229, 229, 229},                         // greys
        {36, 28, 42, 0},      {44, 255, 42, 0},      {45, 255, 42, 150},   // first hue row
        {125, 28, 212, 150},  {152, 255, 255, 200},  {251, 28, 42, 255},
        {153, 255, 254, 255}, {134, 255, 254, 0},  // white and yellow are not repeated
    };
    for (const CellCase& c : cases) EXPECT_EQ(OCPBox::CellColor(c.index), QColor(c.r, c.g, c.b)) << c.index;
    // Every other cell is a colour of its own.
    for (int i = 0; i < OCPBox::kCells; ++i)
        for (int j = i + 1; j < OCPBox::kCells; ++j)
            ASSERT_NE(OCPBox::CellColor(i), OCPBox::CellColor(j)) << i << " " << j;
}

// The colour at the centre of a cell's cross, and at a point of the cell that the cross leaves.
struct CellPixels {
    QColor cross, clear;
};
CellPixels PixelsOf(ObColorPick& dlg, int cell) {
    const QImage img = dlg.Palette->grab().toImage();
    const int c = dlg.Palette->CellSize, x = (cell % OCPBox::kColumns) * c, y = (cell / OCPBox::kColumns) * c;
    return {img.pixelColor(x + c / 2 + 1, y + c / 2 + 1), img.pixelColor(x + 3, y + 3)};
}

TEST(ColorPickPalette, CrossMarksTheCellOfTheColour) {
    platform::RecordingPrompt prompt;
    ObColorPick dlg(QColor(28, 212, 150), prompt);
    EXPECT_EQ(dlg.Palette->CrossedCell(), 125);
    CellPixels px = PixelsOf(dlg, 125);
    EXPECT_EQ(px.cross, QColor(Qt::black));
    EXPECT_EQ(px.clear, QColor(28, 212, 150));

    dlg.Palette->Selected = Qt::black;  // the darkest cell takes a white cross
    px = PixelsOf(dlg, 0);
    EXPECT_EQ(px.cross, QColor(Qt::white));

    ObColorPick none(QColor(1, 2, 3), prompt);
    EXPECT_EQ(none.Palette->CrossedCell(), -1);
    for (int cell : {0, 125}) EXPECT_EQ(PixelsOf(none, cell).cross, OCPBox::CellColor(cell));
}

void Click(QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

QString Fields(const ObColorPick& dlg) {
    return dlg.Fields[0]->text() + "," + dlg.Fields[1]->text() + "," + dlg.Fields[2]->text();
}

TEST(ColorPick, ClickOnACellTakesItsColour) {
    platform::RecordingPrompt prompt;
    ObColorPick dlg(QColor(1, 2, 3), prompt);
    const int c = dlg.Palette->CellSize;
    Click(dlg.Palette, QPoint(4 * c + c / 2, 2 * c + 1));  // row 2, column 4: cell 40
    EXPECT_EQ(dlg.Color(), OCPBox::CellColor(40));
    EXPECT_FALSE(dlg.Palette->Picked);
    EXPECT_EQ(dlg.Palette->CrossedCell(), 40);
    EXPECT_EQ(Fields(dlg), "141,42,0");
    EXPECT_EQ(dlg.Ramp->Color(), dlg.Color());
    EXPECT_EQ(dlg.Wheel->Color(), dlg.Color());
    EXPECT_EQ(dlg.Preview->palette().color(QPalette::Window), dlg.Color());

    Click(&dlg, QPoint(2, 2));  // the dialog itself: nothing
    EXPECT_EQ(dlg.Color(), OCPBox::CellColor(40));
}

struct FieldCase {
    const char* name;
    int index;
    const char* typed;
    const char* message;  // null: taken
    const char* fields;   // what the three fields show afterwards
};

class ColorPickFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ColorPickFields, TakeOrRefuse) {
    const FieldCase& c = GetParam();
    platform::RecordingPrompt prompt;
    ObColorPick dlg(QColor(10, 20, 30), prompt);
    dlg.Fields[size_t(c.index)]->setText(QString::fromLatin1(c.typed));
    dlg.Select(c.index);
    EXPECT_EQ(Fields(dlg), c.fields);
    if (c.message) {
        ASSERT_EQ(prompt.calls.size(), 1u);
        EXPECT_EQ(prompt.calls[0].text, c.message);
        EXPECT_EQ(dlg.Color(), QColor(10, 20, 30));
    } else {
        EXPECT_TRUE(prompt.calls.empty());
        EXPECT_EQ(dlg.Color(), QColor(dlg.Fields[0]->text().toInt(), dlg.Fields[1]->text().toInt(),
                                      dlg.Fields[2]->text().toInt()));
        EXPECT_EQ(dlg.Ramp->Color(), dlg.Color());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ColorPickFields,
    ::testing::Values(FieldCase{"red_255", 0, "255", nullptr, "255,20,30"},
                      FieldCase{"green_300", 1, "300", "Invalid Green value! (0 - 255)", "10,20,30"},
                      FieldCase{"green_cleared", 1, "", nullptr, "10,0,30"},
                      FieldCase{"blue_negative", 2, "-1", "Invalid Blue value! (0 - 255)", "10,20,30"},
                      FieldCase{"red_256", 0, "256", "Invalid Red value! (0 - 255)", "10,20,30"},
                      FieldCase{"red_huge", 0, "99999999999", "Invalid Red value! (0 - 255)", "10,20,30"}),
    [](const ::testing::TestParamInfo<FieldCase>& i) { return std::string(i.param.name); });

// A point of a control's field: fractions of its width and height.
QPoint FieldPoint(const HsvPickerCtrl& ctrl, double fx, double fy) {
    const QRect f = ctrl.FieldRect();
    return {f.left() + int(fx * (f.width() - 1)), f.top() + int(fy * (f.height() - 1))};
}

TEST(ColorPick, RampAndWheelChooseTheColour) {
    platform::RecordingPrompt prompt;
    ObColorPick dlg(QColor(0, 0, 255), prompt);
    // The ramp keeps the blue hue: full saturation and brightness at the top right, white at the
    // top left, black at the bottom.
    Click(dlg.Ramp, FieldPoint(*dlg.Ramp, 1, 0));
    EXPECT_EQ(dlg.Color(), QColor(0, 0, 255));
    Click(dlg.Ramp, FieldPoint(*dlg.Ramp, 0, 0));
    EXPECT_EQ(dlg.Color(), QColor(255, 255, 255));
    EXPECT_EQ(Fields(dlg), "255,255,255");
    Click(dlg.Ramp, FieldPoint(*dlg.Ramp, 0.5, 1));
    EXPECT_EQ(dlg.Color(), QColor(0, 0, 0));
    // Black still remembers the hue: back at the top right it is blue again.
    Click(dlg.Ramp, FieldPoint(*dlg.Ramp, 1, 0));
    EXPECT_EQ(dlg.Color(), QColor(0, 0, 255));

    // The wheel: red at the right of the rim, the bar darkens towards the bottom.
    const QRect field = dlg.Wheel->FieldRect();
    const int radius = std::min(field.width(), field.height()) / 2;
    Click(dlg.Wheel, QPoint(field.width() / 2 + radius - 1, field.height() / 2));
    EXPECT_EQ(dlg.Color().hue(), 0);
    EXPECT_GT(dlg.Color().red(), 250);
    EXPECT_EQ(dlg.Wheel->Color(), dlg.Ramp->Color());
    const QRect bar = dlg.Wheel->BarRect();
    Click(dlg.Wheel, QPoint(bar.center().x(), bar.bottom()));
    EXPECT_EQ(dlg.Color(), QColor(0, 0, 0));
    // Outside the disc a press chooses nothing.
    Click(dlg.Wheel, field.topLeft());
    EXPECT_EQ(dlg.Color(), QColor(0, 0, 0));
    EXPECT_TRUE(prompt.calls.empty());
}

// What the controls show follows the colour they are given.
TEST(ColorPick, RampAndWheelShowTheColour) {
    ColorRampCtrl ramp;
    ColorWheelCtrl wheel;
    for (HsvPickerCtrl* ctrl : {static_cast<HsvPickerCtrl*>(&ramp), static_cast<HsvPickerCtrl*>(&wheel)})
        ctrl->resize(216, 168);
    const auto at = [](HsvPickerCtrl& ctrl, QPoint p) { return ctrl.grab().toImage().pixelColor(p); };
    const QRect field = ramp.FieldRect();
    const QPoint rim(field.width() / 2 + field.height() / 2 - 2, field.height() / 2);
    for (const QColor& c : {QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 255, 0)}) {
        ramp.SetColor(c);
        EXPECT_EQ(at(ramp, field.topRight()), c);  // full saturation and brightness of the hue
        EXPECT_EQ(at(ramp, field.topLeft()), QColor(Qt::white));
        wheel.SetColor(c.darker(200));
        EXPECT_EQ(at(wheel, rim).value(), c.darker(200).value());  // the disc at the chosen brightness
    }
}

class ColorPickLayout : public LookTest {};

TEST_F(ColorPickLayout, ScalesByTheHorizontalFactor) {
    platform::RecordingPrompt prompt;
    {
        ObColorPick dlg(Qt::black, prompt);
        EXPECT_EQ(dlg.windowTitle(), "Select Color");
        EXPECT_EQ(dlg.size(), QSize(456, 360));
        EXPECT_EQ(dlg.Palette->geometry(), QRect(232, 8, 216, 168));
        EXPECT_EQ(dlg.Wheel->geometry(), QRect(8, 184, 216, 168));
        EXPECT_EQ(dlg.RgbPanel->geometry(), QRect(236, 208, 208, 74));
        EXPECT_EQ(dlg.ButtonPanel->geometry(), QRect(250, 312, 180, 22));
    }
    SetLook('W', 'e');
    ObColorPick big(Qt::black, prompt);
    EXPECT_EQ(big.size(), QSize(912, 720));
    EXPECT_EQ(big.Palette->CellSize, 24);
}

// Presses a button of the picker once its modal run has started.
void PressWhenOpen(bool select) {
    QTimer::singleShot(0, [select] {
        auto* dlg = qobject_cast<ObColorPick*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->Fields[1]->setText("99");
        dlg->Select(1);
        (select ? dlg->SelectButton : dlg->CancelButton)->click();
    });
}

TEST(ColorPick, GivesTheColourOnlyOnSelect) {
    platform::RecordingPrompt prompt;
    PressWhenOpen(true);
    EXPECT_EQ(RunColorPick(nullptr, prompt, QColor(1, 2, 3)), QColor(1, 99, 3));
    PressWhenOpen(false);
    EXPECT_EQ(RunColorPick(nullptr, prompt, QColor(1, 2, 3)), std::nullopt);
}

}  // namespace
