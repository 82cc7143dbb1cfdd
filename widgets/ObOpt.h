#pragma once
// An option (check box, or radio mark when asked) that paints no background of its own, so it
// sits on any panel colour; its mark grows with the scale.
#include <QAbstractButton>
#include <QColor>

#include "widgets/ObWidget.h"

class ObOpt : public QAbstractButton, public ObWidget {
    Q_OBJECT
public:
    explicit ObOpt(QWidget* parent = nullptr);
    ObOpt(const QString& text, QWidget* parent = nullptr);

    // The text colour shown now and the one the 'W' look restores.
    QColor TextColor;
    QColor DefTextColor;
    void SetTextColor(const QColor& c, bool asDefault);

    // Draws the framework's radio mark instead of the check mark.
    void SetSwitchImage(bool radio);
    bool IsSwitchImage() const { return m_radio; }

    // The side of the drawn mark: 13 pixels at scale 1.
    int MarkSize() const;

    void ApplyLook(char look) override;
    void ScaleToLook() override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_radio = false;
};
