#pragma once
// A multi-line text box with its own text, background and selection colours.
#include <QColor>
#include <QPlainTextEdit>

#include "widgets/ObWidget.h"

class ObEditBox : public QPlainTextEdit, public ObWidget {
    Q_OBJECT
public:
    explicit ObEditBox(QWidget* parent = nullptr);

    // Text colour for normal, disabled and selected text; stored as the default when asked.
    void SetInk(const QColor& c, bool asDefault);
    // Background (normal and read-only) and selection colour; stored as defaults when asked.
    void SetPaper(const QColor& paper, const QColor& selection, bool asDefault);

    QColor TextColor() const { return m_text; }
    QColor DefTextColor() const { return m_defText; }
    QColor PaperColor() const { return m_paper; }
    QColor DefPaperColor() const { return m_defPaper; }
    QColor SelColor() const { return m_sel; }
    QColor DefSelColor() const { return m_defSel; }

    void ApplyLook(char look) override;
    void ScaleToLook() override;

protected:
    bool event(QEvent* e) override;
    void FramesChanged() override;

private:
    void UpdatePalette();

    QColor m_text, m_defText;
    QColor m_paper, m_defPaper;
    QColor m_sel, m_defSel;
};
