#pragma once
// A label with its own ink and, optionally, its own paper; transparent otherwise.
#include <QColor>
#include <QString>
#include <QWidget>

#include "widgets/ObWidget.h"

// The framework's alignment codes that windows give their labels.
enum ObAlign { ObAlignLeft = 1, ObAlignRight = 2, ObAlignCenter = 3 };

class ObText : public QWidget, public ObWidget {
    Q_OBJECT
public:
    explicit ObText(QWidget* parent = nullptr);
    ObText(const QString& text, QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return m_text; }
    void SetAlign(int alignCode);
    int Align() const { return m_align; }

    // Stores the colour as the default ink and shows it.
    void SetInk(const QColor& c);
    // Gives the label its own background, stored as the default when asked.
    void SetPaper(const QColor& c, bool asDefault);

    QColor Ink() const { return m_ink; }
    QColor DefInk() const { return m_defInk; }
    QColor Paper() const { return m_paper; }
    QColor DefPaper() const { return m_defPaper; }
    bool HasOwnPaper() const { return m_ownPaper; }
    bool IsTransparent() const { return m_transparent; }

    // Added to ObFontHt when scaling sets the font; 0 for none.
    int SizeStep = 0;

    void ApplyLook(char look) override;
    void ScaleToLook() override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    int m_align = ObAlignLeft;
    QColor m_ink, m_defInk;
    QColor m_paper, m_defPaper;
    bool m_ownPaper = false;
    bool m_transparent = true;
};
