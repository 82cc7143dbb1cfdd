#pragma once
// A panel with a caption on its top edge.
#include "widgets/ObPanel.h"
#include "widgets/ObText.h"

class ObTitleBox : public ObPanel {
    Q_OBJECT
public:
    explicit ObTitleBox(QWidget* parent = nullptr);

    // frameCode = alignment x 100 + frame style (alignment 0 centre, 1 left, 2 right; frame 1 thin
    // inset, 2 thin outset, 3 field, 4 outset, 5 inset, 6 separators left, bottom and right, any
    // other value leaves the caption's frame alone); fontCode = size step x 100 + style (1 or 3
    // bold, 2 underlined, other plain).
    void SetTitle(const QString& text, const QColor& paper, const QColor& ink, int frameCode, int fontCode);

    ObText& Caption() { return m_caption; }
    int CaptionFontStyle() const { return m_fontStyle; }

    void ScaleLayout(bool self) override;

private:
    QFont CaptionFont(int height) const;

    ObText m_caption;
    int m_fontStyle = 0;
};
