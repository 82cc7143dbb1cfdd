#pragma once
// A picture box with a pair of spin buttons down its right edge, inside its frames: the upper
// button steps back (-1), the lower one on (+1). The picture keeps to the area left of them.
#include <QAbstractButton>
#include <functional>

#include "widgets/ObImgBox.h"

// One arrow of the pair, drawn in the framework's face colours.
class SpinArrow : public QAbstractButton {
    Q_OBJECT
public:
    SpinArrow(bool up, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_up;
};

class SpinImgBox : public ObImgBox {
    Q_OBJECT
public:
    explicit SpinImgBox(QWidget* parent = nullptr);

    // Called with -1 (upper button) or +1 (lower button).
    std::function<void(int)> OnStep;

    SpinArrow* Up = nullptr;
    SpinArrow* Down = nullptr;

    void ScaleBox() override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void FramesChanged() override;

private:
    int ButtonWidth() const;
    void PlaceButtons();
};
