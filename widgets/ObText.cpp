/*
 * Paints a label: its paper over the area inside its frames unless transparent, then its text in
 * one of three alignments, then the frames. Ink and paper each have a current and a default value,
 * and ApplyLook picks between the defaults and the look's colours. The scale hook sizes the font
 * by SizeStep.
 */
#include "widgets/ObText.h"

#include <QPainter>

#include "widgets/ObLook.h"

namespace {
const QColor kInk(0xC0, 0xC0, 0xC0);

Qt::Alignment QtAlign(int code) {
    switch (code) {
    case ObAlignRight: return Qt::AlignRight | Qt::AlignVCenter;
    case ObAlignCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    // Code 1 and any unknown code align left.
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
}  // namespace

ObText::ObText(QWidget* parent) : QWidget(parent), ObWidget(this), m_ink(kInk), m_defInk(kInk), m_paper(Qt::black), m_defPaper(Qt::black) {
    setFont(ObLook().ObStdFont);
}

ObText::ObText(const QString& text, QWidget* parent) : ObText(parent) { m_text = text; }

void ObText::SetText(const QString& text) {
    // An unchanged text skips the repaint.
    if (text == m_text) return;
    m_text = text;
    update();
}

void ObText::SetAlign(int alignCode) {
    m_align = alignCode;
    update();
}

void ObText::SetInk(const QColor& c) {
    m_ink = m_defInk = c;
    update();
}

void ObText::SetPaper(const QColor& c, bool asDefault) {
    m_paper = c;
    if (asDefault) m_defPaper = c;
    // Once set, the label keeps its own paper under every later look; no method here clears
    // m_ownPaper.
    m_ownPaper = true;
    m_transparent = false;
    update();
}

void ObText::ApplyLook(char look) {
    const ObLookSettings& s = ObLook();
    if (look == 'W') {
        m_ink = m_defInk;
        if (m_ownPaper) {
            m_paper = m_defPaper;
            m_transparent = false;
        }
    } else {
        m_ink = look == 'C' ? s.ObLookColor2 : SColorLabel();
        if (m_ownPaper) {
            m_paper = look == 'C' ? s.ObLookColor3 : SColorPaper();
            m_transparent = false;
        } else {
            // A label without its own paper is never given a background under any look, since 'W'
            // leaves this flag as it was.
            m_transparent = true;
        }
    }
    update();
}

void ObText::ScaleToLook() {
    ObWidget::ScaleToLook();
    const ObLookSettings& s = ObLook();
    // A SizeStep of 2 at ObFontHt 11 gives a 13-pixel copy of the standard font; a step of 0 uses
    // the standard font itself.
    setFont(SizeStep ? ObStdFontAt(s.ObFontHt + SizeStep) : s.ObStdFont);
}

void ObText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect inner = contentsRect();
    if (!m_transparent) p.fillRect(inner, m_paper);
    p.setFont(font());
    p.setPen(isEnabled() ? m_ink : SColorDisabled());
    p.drawText(inner, int(QtAlign(m_align)), m_text);
    PaintFrames(p);
}
