#pragma once
// A panel that holds Ob* controls: it paints its background, can pass mouse moves and wheel turns
// to another control, and re-colours or rescales its direct children by their type names.
// Children of other types, nested panels included, are left alone.
#include <QColor>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "widgets/ObWidget.h"

class ObPanel : public QWidget, public ObWidget {
    Q_OBJECT
public:
    explicit ObPanel(QWidget* parent = nullptr);

    // When set, mouse moves and wheel turns over the panel go to this control.
    QPointer<QWidget> Fwd;
    bool PaintBkg = true;
    QColor Bkg{0, 0, 0};
    // The background the 'W' look restores.
    QColor DefBkg{0, 0, 0};

    // Stores the design rectangle; places the panel there only when asked.
    void SetBaseRect(int x, int y, int w, int h, bool set = true);

    virtual void ApplyLookW();
    virtual void ApplyLookS(const QColor& background);
    virtual void ApplyLookC(const QColor& background);
    // Places every recognised child at its scaled design rectangle and gives it the scaled font;
    // with self, the panel's own rectangle too.
    virtual void ScaleLayout(bool self);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void ApplyLookToChildren(char look);
};

// How a panel recognises a child: the first of these names that its run-time type name contains.
enum class ObChildKind { None, Button, EditTx, EditNo, EditFlt, EditBox, Text, Opt, Drop, Slider, Sep, Array };
ObChildKind ObKindOf(const QObject* child);

// Sends a mouse event on to another control with the same position and key state.
void ObForwardMouse(QWidget* target, const QMouseEvent* e, QEvent::Type type, Qt::MouseButton button);
