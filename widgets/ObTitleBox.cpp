/*
 * Builds a caption label on the top edge of a panel from packed codes, sizes it to its text, and
 * keeps its bold or underline style through rescaling. SetTitle reads the box's design rectangle,
 * so the box's BaseRect must be set first. ScaleLayout lets the panel rescale the caption, then
 * replaces the plain font this gives with the styled one.
 */
#include "widgets/ObTitleBox.h"

#include <QFontMetrics>

#include "widgets/ObLook.h"

namespace {
constexpr int kCaptionFontHt = 11;
}

ObTitleBox::ObTitleBox(QWidget* parent) : ObPanel(parent), m_caption(this) {}

QFont ObTitleBox::CaptionFont(int height) const {
    QFont f = ObStdFontAt(height);
    f.setBold(m_fontStyle == 1 || m_fontStyle == 3);
    f.setUnderline(m_fontStyle == 2);
    return f;
}

void ObTitleBox::SetTitle(const QString& text, const QColor& paper, const QColor& ink, int frameCode, int fontCode) {
    // For example, frameCode 105 gives alignment 1 (left) and frame 5 (inset). fontCode 201 gives
    // step 2 and style 1 (bold), which makes a bold 13-pixel font.
    const int align = frameCode / 100, frameStyle = frameCode % 100;
    const int step = fontCode / 100;
    m_fontStyle = fontCode % 100;

    const QFont font = CaptionFont(kCaptionFontHt + step);
    // Only a positive step is kept for rescaling. A negative step shrinks this first font, but is
    // dropped when ScaleLayout sets the font.
    if (step > 0) m_caption.SizeStep = step;

    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text) + 6;
    const int boxW = BaseRect.width();
    // Alignment 0, or any value other than 1 and 2, centres the caption: a 200-pixel box with a
    // 60-pixel caption gives x = 70.
    const int x = align == 1 ? 0 : align == 2 ? boxW - w : (boxW - w) / 2;
    // Frame styles below 4 add one pixel to the text height; styles 4 and above add three.
    const int h = fm.height() + (frameStyle < 4 ? 1 : 3);
    // The caption stays at its unscaled design position until the next ScaleLayout.
    m_caption.SetBaseRect(x, 0, w, h);

    m_caption.SetPaper(paper, true);
    m_caption.SetInk(ink);
    m_caption.setFont(font);
    m_caption.SetAlign(ObAlignCenter);
    switch (frameStyle) {
    case 1: m_caption.SetFrame(ObFrame::ThinInset); break;
    case 2: m_caption.SetFrame(ObFrame::ThinOutset); break;
    case 3: m_caption.SetFrame(ObFrame::Field); break;
    case 4: m_caption.SetFrame(ObFrame::Outset); break;
    case 5: m_caption.SetFrame(ObFrame::Inset); break;
    case 6:
        m_caption.SetFrame(ObFrame::LeftSeparator);
        m_caption.AddFrame(ObFrame::BottomSeparator);
        m_caption.AddFrame(ObFrame::RightSeparator);
        break;
    default: break;
    }
    m_caption.SetText(text);
}

void ObTitleBox::ScaleLayout(bool self) {
    ObPanel::ScaleLayout(self);
    const int step = m_caption.SizeStep;
    // This follows the same rule as SetTitle: a positive step adds to the current font height, and
    // the style bits are applied again.
    m_caption.setFont(CaptionFont(ObLook().ObFontHt + (step > 0 ? step : 0)));
}
