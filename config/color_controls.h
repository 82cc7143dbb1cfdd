#pragma once
// Two ways of choosing a colour with the mouse, each a field with a bar at its right:
// ColorRampCtrl shows saturation across and brightness down its square for the hue of its bar;
// ColorWheelCtrl shows hue round and saturation out from the centre of its disc for the
// brightness of its bar. Both hold the colour given to them exactly until the user picks another.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>

class HsvPickerCtrl : public QWidget {
    Q_OBJECT
public:
    explicit HsvPickerCtrl(QWidget* parent = nullptr);

    QColor Color() const { return m_color; }
    // Shows the colour without calling WhenAction.
    void SetColor(const QColor& c);

    // Called after the user picked a colour.
    std::function<void()> WhenAction;

    // Where the field and the bar lie in the control.
    QRect FieldRect() const;
    QRect BarRect() const;

protected:
    // The field's picture for the current state, the size of FieldRect; it changes only with
    // FieldKey, the bar's colours only with BarKey.
    virtual QImage RenderField(QSize size) const = 0;
    virtual int FieldKey() const = 0;
    virtual int BarKey() const = 0;
    // The bar's colour at a fraction (0 top, 1 bottom) for the current state.
    virtual QColor BarColor(double f) const = 0;
    // The bar's fraction of the current state.
    virtual double BarValue() const = 0;
    // Applies a point on the bar (0 top, 1 bottom) or in the field (pixels of a field of that
    // size). A press in the field outside what it shows chooses nothing (false); a drag that
    // leaves it keeps to its edge.
    virtual void TakeBar(double f) = 0;
    virtual bool TakeField(QPointF p, QSize field, bool press) = 0;
    // Where the current state lies in a field of that size.
    virtual QPointF FieldMark(QSize field) const = 0;

    // Hue 0..359, saturation and value 0..255, kept apart from the colour so that a grey or black
    // colour keeps the hue and saturation the user last chose.
    int m_hue = 0, m_sat = 0, m_val = 0;
    // After the state changed: the colour from the state, the pictures again.
    void StateChanged();

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Rebuild();
    void Pick(QPointF pos, bool start);

    QColor m_color{Qt::black};
    QImage m_field, m_bar;
    int m_fieldKey = -1, m_barKey = -1;
    enum class Drag { None, Field, Bar } m_drag = Drag::None;
};

class ColorRampCtrl : public HsvPickerCtrl {
    Q_OBJECT
public:
    using HsvPickerCtrl::HsvPickerCtrl;

protected:
    QImage RenderField(QSize size) const override;
    int FieldKey() const override;
    int BarKey() const override;
    QColor BarColor(double f) const override;
    double BarValue() const override;
    void TakeBar(double f) override;
    bool TakeField(QPointF p, QSize field, bool press) override;
    QPointF FieldMark(QSize field) const override;
};

class ColorWheelCtrl : public HsvPickerCtrl {
    Q_OBJECT
public:
    using HsvPickerCtrl::HsvPickerCtrl;

protected:
    QImage RenderField(QSize size) const override;
    int FieldKey() const override;
    int BarKey() const override;
    QColor BarColor(double f) const override;
    double BarValue() const override;
    void TakeBar(double f) override;
    bool TakeField(QPointF p, QSize field, bool press) override;
    QPointF FieldMark(QSize field) const override;
};
