#pragma once
// "Select Color": one colour chosen four ways (a palette of 252 cells, a ramp, a wheel, and red,
// green and blue fields), shown in a preview. Callers use PickColor or RunColorPick.
#include <QColor>
#include <array>
#include <optional>

#include "config/sub_dialog.h"
#include "widgets/ObPanel.h"

class ColorRampCtrl;
class ColorWheelCtrl;
class ObButton;
class ObColorPick;
class ObEditNo;
namespace platform {
class Prompt;
}

// Runs the picker modally over the owner from the start colour; the chosen colour when the user
// pressed Select, nothing when the picker was cancelled or closed. Its messages go through the
// prompt, or message boxes over the owner.
std::optional<QColor> RunColorPick(QWidget* owner, platform::Prompt& prompt, const QColor& start);
std::optional<QColor> PickColor(QWidget* owner, const QColor& start);

// The palette: 14 rows of 18 cells, the cell with the selected colour crossed.
class OCPBox : public ObPanel {
    Q_OBJECT
public:
    static constexpr int kRows = 14;
    static constexpr int kColumns = 18;
    static constexpr int kCells = kRows * kColumns;

    OCPBox(ObColorPick* owner, int cellSize, QWidget* parent);

    // The colour of a cell, numbered row by row from the top left.
    static QColor CellColor(int index);
    // The last cell with the selected colour, or -1.
    int CrossedCell() const;

    ObColorPick* Owner;
    int CellSize;
    QColor GridColor{Qt::black};
    QColor Selected;
    bool Picked = false;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
};

class ObColorPick : public SubDialog {
    Q_OBJECT
public:
    ObColorPick(const QColor& start, platform::Prompt& prompt, QWidget* parent = nullptr);

    QColor Color() const { return m_color; }

    // Takes the colour of a palette cell just clicked; anything else does nothing.
    void LeftDown();
    void ShowColor();
    void TakeRamp();
    void TakeWheel();
    // The red (0), green (1) or blue (2) field was edited.
    void Select(int index);
    void Accept() { End(kDialogAccept); }

    OCPBox* Palette = nullptr;
    ColorRampCtrl* Ramp = nullptr;
    ColorWheelCtrl* Wheel = nullptr;
    ObPanel* RgbPanel = nullptr;
    ObPanel* ButtonPanel = nullptr;
    std::array<ObEditNo*, 3> Fields{};
    QWidget* Preview = nullptr;
    ObButton* SelectButton = nullptr;
    ObButton* CancelButton = nullptr;

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    QColor m_color;
    platform::Prompt& m_prompt;
};
