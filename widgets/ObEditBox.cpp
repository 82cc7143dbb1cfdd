#include "widgets/ObEditBox.h"

#include <QPainter>

#include "widgets/ObLook.h"

ObEditBox::ObEditBox(QWidget* parent)
    : QPlainTextEdit(parent),
      ObWidget(this),
      m_text(0xC0, 0xC0, 0xC0),
      // The 'W' look restores the constructed text colour (a stored black would vanish on the
      // black background).
      m_defText(0xC0, 0xC0, 0xC0),
      m_paper(Qt::black),
      m_defPaper(Qt::black),
      m_sel(ColorFromRef(0x423721)),
      m_defSel(ColorFromRef(0x423721)) {
    setFrameShape(QFrame::NoFrame);
    setFont(ObLook().ObStdFont);
    SetFrame(ObFrame::Field);
    UpdatePalette();
}

void ObEditBox::SetInk(const QColor& c, bool asDefault) {
    m_text = c;
    if (asDefault) m_defText = c;
    UpdatePalette();
}

void ObEditBox::SetPaper(const QColor& paper, const QColor& selection, bool asDefault) {
    m_paper = paper;
    m_sel = selection;
    if (asDefault) {
        m_defPaper = paper;
        m_defSel = selection;
    }
    UpdatePalette();
}

void ObEditBox::UpdatePalette() {
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, m_text);
        pal.setColor(group, QPalette::HighlightedText, m_text);
        pal.setColor(group, QPalette::Base, m_paper);
        pal.setColor(group, QPalette::Highlight, m_sel);
    }
    setPalette(pal);
    viewport()->update();
    update();
}

void ObEditBox::ApplyLook(char look) {
    const ObLookSettings& s = ObLook();
    switch (look) {
    case 'S':
        m_text = SColorText();
        SetPaper(SColorPaper(), SColorHighlight(), false);
        break;
    case 'C':
        m_text = s.ObLookColor2;
        SetPaper(s.ObLookColor3, SColorHighlight(), false);
        break;
    default:
        m_text = m_defText;
        SetPaper(m_defPaper, m_defSel, false);
        break;
    }
}

void ObEditBox::ScaleToLook() {
    ObWidget::ScaleToLook();
    setFont(ObLook().ObStdFont);
}

bool ObEditBox::event(QEvent* e) {
    const bool handled = QPlainTextEdit::event(e);
    // The viewport covers the inside; the frames are painted on the margin around it.
    if (e->type() == QEvent::Paint) {
        QPainter p(this);
        PaintFrames(p);
    }
    return handled;
}

void ObEditBox::FramesChanged() {
    // A scroll area lays its viewport out by its viewport margins, not by its contents margins.
    const QMargins m = FrameMargins();
    setViewportMargins(m.left(), m.top(), m.right(), m.bottom());
    update();
}
