/*
 * A horizontal slider that can leave key presses unhandled and pass wheel turns to another
 * control.
 */
#include "widgets/ObSlider.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>

ObSlider::ObSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent), ObWidget(this) {}

void ObSlider::keyPressEvent(QKeyEvent* e) {
    if (KeysOff) {
        // An ignored key event travels up to the parent widget.
        e->ignore();
        return;
    }
    QSlider::keyPressEvent(e);
}

void ObSlider::wheelEvent(QWheelEvent* e) {
    if (WheelTarget) {
        // The position is mapped into the target's coordinates, so the target sees the wheel at
        // the same screen point.
        QWheelEvent forwarded(WheelTarget->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->pixelDelta(),
                              e->angleDelta(), e->buttons(), e->modifiers(), e->phase(), e->inverted());
        QCoreApplication::sendEvent(WheelTarget, &forwarded);
        e->accept();
        return;
    }
    // Without a target the slider never moves by wheel, and ignoring the turn lets the parent take
    // it.
    e->ignore();
}
