#pragma once
// An integer field. It takes only the keys that edit a number; every other key is left unhandled
// so it reaches the window (a key pressed in a field still ends the show or acts as a command).
#include <QColor>
#include <QLineEdit>
#include <optional>

#include "widgets/ObWidget.h"

class ObEditNo : public QLineEdit, public ObWidget {
    Q_OBJECT
public:
    static constexpr int kMin = -2147483647;
    static constexpr int kMax = 2147483647;

    explicit ObEditNo(QWidget* parent = nullptr);

    void SetMinMax(int min, int max);
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    void SetValue(int v);
    // The number shown when it is a whole number within the range, else nothing.
    std::optional<int> Value() const;

    // The ink of the field's own style.
    QColor Ink() const { return m_ink; }
    void SetInk(const QColor& c);
    // With false, the field's own style draws the framework's paper under the text.
    void SetNoBackground(bool on);
    // Whether the field shows its own style (ink on no background) or the framework's standard one.
    bool UsesOwnStyle() const { return m_ownStyle; }
    bool DrawsBackground() const { return !(m_ownStyle && m_noBackground); }

    // Whether the field takes a key itself (the rest go to the window).
    static bool TakesKey(int key);

    void ApplyLook(char look) override;
    void ScaleToLook() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void UpdatePalette();

    int m_min = kMin, m_max = kMax;
    QColor m_ink;
    bool m_ownStyle = true;
    bool m_noBackground = true;
};
