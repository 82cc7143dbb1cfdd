/*
 * Recognises children by matching their run-time class names against a fixed table, then
 * re-colours or rescales only the direct children that match. It also forwards mouse moves and
 * wheel turns to another control. The look functions set the background first and then pass the
 * look letter to each child whose row is marked for looks. ScaleLayout places the panel from its
 * design rectangle when asked and calls each recognised child's scale hook.
 */
#include "widgets/ObPanel.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <array>

#include "widgets/ObLook.h"

namespace {

struct KindRow {
    const char* name;
    ObChildKind kind;
    bool inLooks;  // slider and separator are only rescaled
};

// Order matters: RowOf returns the first row whose name the class name contains, so a class name
// containing two of these names takes the earlier row.
constexpr std::array<KindRow, 11> kKinds{{
    {"ObButton", ObChildKind::Button, true},
    {"ObEditTx", ObChildKind::EditTx, true},
    {"ObEditNo", ObChildKind::EditNo, true},
    {"ObEditFlt", ObChildKind::EditFlt, true},
    {"ObEditBox", ObChildKind::EditBox, true},
    {"ObText", ObChildKind::Text, true},
    {"ObOpt", ObChildKind::Opt, true},
    {"ObDrop", ObChildKind::Drop, true},
    {"ObSlider", ObChildKind::Slider, false},
    {"ObSep", ObChildKind::Sep, false},
    {"ObArray", ObChildKind::Array, true},
}};

const KindRow* RowOf(const QObject* child) {
    // Matching is by containment in the full class name, so a class whose name includes a table
    // name is recognised, and one whose name includes none is not.
    const QLatin1String type(child->metaObject()->className());
    for (const KindRow& row : kKinds)
        if (type.contains(QLatin1String(row.name))) return &row;
    return nullptr;
}

// Only direct children are returned; widgets inside a child are not reached from here.
QList<QWidget*> Children(QWidget* panel) { return panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly); }

}  // namespace

void ObForwardMouse(QWidget* target, const QMouseEvent* e, QEvent::Type type, Qt::MouseButton button) {
    // Qt hands moves without a pressed button only to widgets that track the mouse.
    if (type == QEvent::MouseMove) target->setMouseTracking(true);
    // A press may arrive as another button (the image box passes a right press on as a left one).
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonPress ? (e->buttons() & ~e->button()) | button : e->buttons();
    QMouseEvent forwarded(type, e->position(), e->scenePosition(), e->globalPosition(), button, buttons,
                          e->modifiers());
    QCoreApplication::sendEvent(target, &forwarded);
}

ObChildKind ObKindOf(const QObject* child) {
    const KindRow* row = RowOf(child);
    return row ? row->kind : ObChildKind::None;
}

// Tracking is on so that moves with no button held reach the panel and can go on to Fwd.
ObPanel::ObPanel(QWidget* parent) : QWidget(parent), ObWidget(this) { setMouseTracking(true); }

void ObPanel::SetBaseRect(int x, int y, int w, int h, bool set) {
    BaseRect = QRect(x, y, w, h);
    if (set) setGeometry(BaseRect);
}

void ObPanel::ApplyLookToChildren(char look) {
    for (QWidget* child : Children(this)) {
        const KindRow* row = RowOf(child);
        // Slider and separator rows are skipped here, and unrecognised children never get a look.
        if (!row || !row->inLooks) continue;
        // The cast guards against a class that matches a name but does not derive from ObWidget.
        if (auto* ob = dynamic_cast<ObWidget*>(child)) ob->ApplyLook(look);
    }
    update();
}

void ObPanel::ApplyLookW() {
    // 'W' restores the stored default background, while 'S' and 'C' take the caller's colour.
    Bkg = DefBkg;
    ApplyLookToChildren('W');
}

void ObPanel::ApplyLookS(const QColor& background) {
    Bkg = background;
    ApplyLookToChildren('S');
}

void ObPanel::ApplyLookC(const QColor& background) {
    Bkg = background;
    ApplyLookToChildren('C');
}

void ObPanel::ScaleLayout(bool self) {
    // Without self, the panel keeps its current geometry and only its children move.
    if (self) setGeometry(ObScaleRect(BaseRect));
    for (QWidget* child : Children(this)) {
        if (!RowOf(child)) continue;
        if (auto* ob = dynamic_cast<ObWidget*>(child)) {
            // Each child's hook sets its geometry from its own design rectangle, so a child whose
            // BaseRect was never set gets an empty rectangle.
            ob->ScaleToLook();
            child->update();
        }
    }
    update();
}

void ObPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With PaintBkg off, the panel leaves its area unpainted apart from its frames.
    if (PaintBkg) p.fillRect(rect(), Bkg);
    PaintFrames(p);
}

void ObPanel::mouseMoveEvent(QMouseEvent* e) {
    if (!Fwd) {
        // On the panel only: an application-wide override would hide every other widget's cursor.
        setCursor(Qt::ArrowCursor);
        return;
    }
    // For a move, e->button() is NoButton, so the target sees a plain move with the held buttons.
    ObForwardMouse(Fwd, e, QEvent::MouseMove, e->button());
}

void ObPanel::wheelEvent(QWheelEvent* e) {
    if (!Fwd) return;
    // The copy keeps the position, deltas, phase and direction unchanged.
    QWheelEvent forwarded(e->position(), e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(),
                          e->modifiers(), e->phase(), e->inverted());
    QCoreApplication::sendEvent(Fwd, &forwarded);
}
