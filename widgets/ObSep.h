#pragma once
// A separator line, vertical when the control is taller than wide.
#include <QWidget>

#include "widgets/ObWidget.h"

class ObSep : public QWidget, public ObWidget {
    Q_OBJECT
public:
    explicit ObSep(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};
