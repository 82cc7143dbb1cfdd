/*
 * Draws and drives two HSV colour pickers: the base class lays out a field with a narrow bar at
 * its right, caches the pictures of both and turns mouse presses and drags into changes of its
 * hue, saturation and value, while each subclass maps those three onto its field and bar. A pick
 * runs Pick, then TakeBar or TakeField, then StateChanged, which rebuilds the colour from the
 * state and re-renders only the picture whose key or size changed, and finally calls WhenAction.
 * SetColor goes the other way, deriving the state from a colour without calling WhenAction.
 */
#include "config/color_controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Black or white, whichever shows better on the colour.
QColor MarkColor(const QColor& on) { return qGray(on.rgb()) > 128 ? Qt::black : Qt::white; }

struct Disc {
    QPointF centre;
    double radius;
};
// The largest disc centred in the field: a 200 x 120 field gives centre (100, 60) and radius 60.
Disc DiscOf(QSize field) {
    return {QPointF(field.width() / 2.0, field.height() / 2.0), std::min(field.width(), field.height()) / 2.0};
}

}  // namespace

HsvPickerCtrl::HsvPickerCtrl(QWidget* parent) : QWidget(parent) {}

QRect HsvPickerCtrl::BarRect() const {
    // The bar is a thirteenth of the width, at least 6 pixels, against the right edge: a 260-pixel
    // control gets a 20-pixel bar at x 240.
    const int bar = std::max(6, width() / 13);
    return {width() - bar, 0, bar, height()};
}

QRect HsvPickerCtrl::FieldRect() const {
    const QRect bar = BarRect();
    // The field stops half a bar's width short of the bar, leaving a gap: with the bar at 240 and
    // 20 wide, the field is 230 wide; it never goes below zero width.
    return {0, 0, std::max(0, bar.left() - bar.width() / 2), height()};
}

void HsvPickerCtrl::SetColor(const QColor& c) {
    // The colour is kept exactly as given, not rebuilt from the rounded HSV state.
    m_color = c.toRgb();
    int h = 0, s = 0, v = 0;
    m_color.getHsv(&h, &s, &v);
    // Qt reports hue -1 for greys, so a grey keeps the last hue; black (v 0) also keeps the last
    // saturation.
    if (h >= 0) m_hue = h;
    if (v > 0) m_sat = s;
    m_val = v;
    Rebuild();
}

void HsvPickerCtrl::StateChanged() {
    // The reverse of SetColor: the colour now follows the state.
    m_color = QColor::fromHsv(m_hue, m_sat, m_val).toRgb();
    Rebuild();
}

void HsvPickerCtrl::Rebuild() {
    const QRect field = FieldRect(), bar = BarRect();
    // The field is re-rendered only when its size or FieldKey changed, which keeps drags on the
    // other part cheap.
    if (field.size() != m_field.size() || FieldKey() != m_fieldKey) {
        m_field = field.isEmpty() ? QImage() : RenderField(field.size());
        m_fieldKey = FieldKey();
    }
    if (bar.height() != m_bar.height() || BarKey() != m_barKey) {
        m_bar = QImage();
        if (!bar.isEmpty()) {
            // The bar is a single pixel wide and stretched to BarRect when painted; row y gets the
            // fraction y / (h - 1), so the top row is 0, the bottom row 1, and a one-row bar uses
            // 0.
            m_bar = QImage(1, bar.height(), QImage::Format_RGB32);
            for (int y = 0; y < bar.height(); ++y)
                m_bar.setPixel(0, y, BarColor(bar.height() > 1 ? double(y) / (bar.height() - 1) : 0).rgb());
        }
        m_barKey = BarKey();
    }
    update();
}

void HsvPickerCtrl::resizeEvent(QResizeEvent*) { Rebuild(); }

void HsvPickerCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect field = FieldRect(), bar = BarRect();
    p.drawImage(field.topLeft(), m_field);
    p.drawImage(bar, m_bar);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // The field marker is a circle of radius 4 in black or white against the current colour; the
    // bar marker is a white strip at BarValue along the bar.
    p.setPen(QPen(MarkColor(m_color), 1.5));
    p.drawEllipse(FieldMark(field.size()) + field.topLeft(), 4, 4);
    const double y = bar.top() + BarValue() * (bar.height() - 1);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(bar.left() - 2, y - 2, bar.width() + 3, 4));
}

void HsvPickerCtrl::Pick(QPointF pos, bool press) {
    const QRect field = FieldRect(), bar = BarRect();
    if (press) {
        // A press decides which part a drag belongs to, the bar winning; later moves keep to that
        // part even outside it, and a press on neither makes moves do nothing.
        m_drag = bar.contains(pos.toPoint()) ? Drag::Bar : field.contains(pos.toPoint()) ? Drag::Field : Drag::None;
    }
    if (m_drag == Drag::Bar) {
        // Dividing by at least 1 keeps a one-pixel bar from dividing by zero; the fraction is held
        // to 0..1 so a drag past the ends stops there.
        TakeBar(Clamp01((pos.y() - bar.top()) / std::max(1, bar.height() - 1)));
    } else if (m_drag == Drag::Field) {
        if (!TakeField(pos - field.topLeft(), field.size(), press)) {
            // A rejected field press ends the drag and leaves both the state and WhenAction alone.
            m_drag = Drag::None;
            return;
        }
    } else {
        return;
    }
    StateChanged();
    if (WhenAction) WhenAction();
}

void HsvPickerCtrl::mousePressEvent(QMouseEvent* e) {
    // Only the left button starts a pick, and only moves with it held continue one.
    if (e->button() == Qt::LeftButton) Pick(e->position(), true);
}

void HsvPickerCtrl::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) Pick(e->position(), false);
}

// The ramp: saturation grows to the right, brightness upwards; the bar is the hue.

QImage ColorRampCtrl::RenderField(QSize size) const {
    QImage img(size, QImage::Format_RGB32);
    const int w = size.width(), h = size.height();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Rows run from value 255 at the top to 0 at the bottom, columns from saturation 0 to 255:
        // with h = 256, row 128 gets value 127; a one-pixel side uses 255.
        const int v = h > 1 ? 255 - y * 255 / (h - 1) : 255;
        for (int x = 0; x < w; ++x) row[x] = QColor::fromHsv(m_hue, w > 1 ? x * 255 / (w - 1) : 255, v).rgb();
    }
    return img;
}

// The field depends only on the hue; the bar is a fixed hue spectrum, so its key never changes and
// it is rebuilt only when its height does.
int ColorRampCtrl::FieldKey() const { return m_hue; }

int ColorRampCtrl::BarKey() const { return 0; }

QColor ColorRampCtrl::BarColor(double f) const { return QColor::fromHsv(int(std::lround(f * 359)), 255, 255); }

double ColorRampCtrl::BarValue() const { return m_hue / 359.0; }

// Fractions 0..1 map to hue 0..359: 0.5 gives 180.
void ColorRampCtrl::TakeBar(double f) { m_hue = int(std::lround(f * 359)); }

bool ColorRampCtrl::TakeField(QPointF p, QSize field, bool) {
    // Points are clamped, so the whole square is pickable and drags past it stick to the edge; it
    // never rejects a press.
    m_sat = int(std::lround(Clamp01(p.x() / std::max(1, field.width() - 1)) * 255));
    m_val = 255 - int(std::lround(Clamp01(p.y() / std::max(1, field.height() - 1)) * 255));
    return true;
}

QPointF ColorRampCtrl::FieldMark(QSize field) const {
    // The inverse of TakeField, putting saturation 255 at the right edge and value 255 at the top.
    return {m_sat / 255.0 * (field.width() - 1), (255 - m_val) / 255.0 * (field.height() - 1)};
}

// The wheel: hue round the disc (red to the right, counter-clockwise), saturation from the grey
// centre out to the rim; the bar is the brightness, brightest at the top.

QImage ColorWheelCtrl::RenderField(QSize size) const {
    QImage img(size, QImage::Format_ARGB32);
    // Pixels outside the disc stay transparent.
    img.fill(Qt::transparent);
    const Disc d = DiscOf(size);
    if (d.radius <= 0) return img;
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Pixel centres are measured with y turned upwards, so angles grow counter-clockwise:
            // the pixel just right of the centre is hue 0 (red), the distance as a fraction of the
            // radius becomes the saturation.
            const double dx = x + 0.5 - d.centre.x(), dy = d.centre.y() - (y + 0.5);
            const double r = std::hypot(dx, dy) / d.radius;
            if (r > 1) continue;
            double deg = std::atan2(dy, dx) * 180 / std::numbers::pi;
            if (deg < 0) deg += 360;
            row[x] = QColor::fromHsv(int(deg) % 360, int(std::lround(r * 255)), m_val).rgb();
        }
    }
    return img;
}

// The disc depends only on the brightness, the bar only on hue and saturation; hue * 256 + sat is
// distinct for each pair because saturation is at most 255: hue 10, sat 200 gives 2760.
int ColorWheelCtrl::FieldKey() const { return m_val; }

int ColorWheelCtrl::BarKey() const { return m_hue * 256 + m_sat; }

QColor ColorWheelCtrl::BarColor(double f) const {
    // Fraction 0 at the top is value 255, so the bar is brightest at the top.
    return QColor::fromHsv(m_hue, m_sat, 255 - int(std::lround(f * 255)));
}

double ColorWheelCtrl::BarValue() const { return (255 - m_val) / 255.0; }

void ColorWheelCtrl::TakeBar(double f) { m_val = 255 - int(std::lround(f * 255)); }

bool ColorWheelCtrl::TakeField(QPointF p, QSize field, bool press) {
    const Disc d = DiscOf(field);
    if (d.radius <= 0) return false;
    const double dx = p.x() - d.centre.x(), dy = d.centre.y() - p.y();
    const double r = std::hypot(dx, dy) / d.radius;
    // Only a press may be rejected; a drag outside the disc keeps following the angle with
    // saturation held at 255.
    if (press && r > 1) return false;
    double deg = std::atan2(dy, dx) * 180 / std::numbers::pi;
    if (deg < 0) deg += 360;
    // Rounding can give 360 (an angle of 359.6), which the modulo turns back into 0.
    m_hue = int(std::lround(deg)) % 360;
    m_sat = int(std::lround(std::min(r, 1.0) * 255));
    return true;
}

QPointF ColorWheelCtrl::FieldMark(QSize field) const {
    const Disc d = DiscOf(field);
    const double a = m_hue * std::numbers::pi / 180, r = m_sat / 255.0 * d.radius;
    // The sine is subtracted because screen y grows downwards, matching the counter-clockwise
    // layout of RenderField.
    return {d.centre.x() + r * std::cos(a), d.centre.y() - r * std::sin(a)};
}
