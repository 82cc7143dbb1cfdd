#pragma once
// A drop list whose shown value and entries are painted by two ObDisplay objects.
#include <QComboBox>

#include "widgets/ObDisplay.h"
#include "widgets/ObWidget.h"

class ObDrop : public QComboBox, public ObWidget {
    Q_OBJECT
public:
    explicit ObDrop(QWidget* parent = nullptr);

    // Adds an entry; keys are the entries' positions (0, 1, 2, ... in order).
    void AddItem(int key, const QString& text);
    // Sets both displays' colours and font and switches their own colours on; the shown value
    // then keeps its colours, the entries give way to the framework's marks.
    void SetColors(const QColor& ink, const QColor& paper, const QFont& font);

    int Key() const;
    void SetKey(int key);

    ObDisplay ValueDisplay;
    ObDisplay ListDisplay;
    // The height of one entry of the open list; 0 for the font's line height.
    int ListLineHeight = 0;

    void ApplyLook(char look) override;
    void ScaleToLook() override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int DropButtonWidth(const QRect& inner) const;
};
