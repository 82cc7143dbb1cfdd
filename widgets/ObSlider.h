#pragma once
// A horizontal slider whose keys can be switched off and whose wheel turns can go elsewhere.
#include <QPointer>
#include <QSlider>

#include "widgets/ObWidget.h"

class ObSlider : public QSlider, public ObWidget {
    Q_OBJECT
public:
    explicit ObSlider(QWidget* parent = nullptr);

    // While set, keys are left unhandled (they reach the window).
    bool KeysOff = false;
    // Where wheel turns go; without one they go to the parent.
    QPointer<QWidget> WheelTarget;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
};
