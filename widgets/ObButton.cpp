/*
 * Draws a push button whose face and text colour for each state come from an ObButtonLook built by
 * one of three look setters. ApplyCurrentLook picks the setter from the global look letter; it
 * runs at construction and after SetColors, while ApplyLook picks from its argument. paintEvent
 * gets the state from CurrentState, draws that face through DrawFace, then centres an optional
 * image and the label. The image is tinted with the state's text colour unless SetImage asked for
 * its own colours. Enter, leave and move events only trigger repaints, so the hot face follows the
 * pointer.
 */
#include "widgets/ObButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "widgets/ObLook.h"
#include "widgets/OrbPix.h"

namespace {

// The hot face of the 'S' and 'C' looks.
const QColor kLookHotFace = ColorFromRef(0x8A5C28);
// 8/19: the "G" images are drawn for the 'g' scale; 'c' and 's' rescale them.
constexpr float kLargeImageScale = 0.42105263f;

// Gives all four faces one kind, with face i carrying state i so a Standard or Edge face draws the
// matching framework state. The first three text colours are the framework text colour and the
// last is its disabled colour.
ObButtonLook StandardStyle(ObFace::Kind kind) {
    ObButtonLook look;
    for (int i = 0; i < 4; ++i) look.face[size_t(i)] = {kind, {}, {}, i};
    look.text = {SColorText(), SColorText(), SColorText(), SColorDisabled()};
    return look;
}

// Fills the output with the colour, then DestinationIn keeps it only where the image has alpha, so
// the image's shape shows in one flat colour with its own transparency.
QImage Tinted(const QImage& img, const QColor& c) {
    QImage out(img.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(c);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, img);
    return out;
}

}  // namespace

ObButton::ObButton(QWidget* parent)
    : QAbstractButton(parent),
      ObWidget(this),
      TextColor(ColorFromRef(0xC0C0C0)),
      SecondColor(Qt::black),
      FaceColor(ColorFromRef(0x2C2C65)),
      HotFaceColor(ColorFromRef(0x654221)),
      ThirdColor(ColorFromRef(0x3838BC)) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setFont(ObLook().ObStdFont);
    ApplyCurrentLook();
}

ObButton::ObButton(const QString& text, QWidget* parent) : ObButton(parent) { setText(text); }

void ObButton::SetColors(const QColor& text, const QColor& second, const QColor& face, const QColor& hotFace) {
    TextColor = text;
    SecondColor = second;
    FaceColor = face;
    HotFaceColor = hotFace;
    ApplyCurrentLook();
}

void ObButton::ApplyCurrentLook() {
    switch (ObLook().ObLookCh) {
    case 'C': SetLookC(); break;
    case 'S': SetLookS(); break;
    default: SetLookW(); break;
    }
}

void ObButton::SetLookW() {
    m_look = StandardStyle(ObFace::Kind::Standard);
    const QImage& trans = OrbPix::Get(OrbPix::kTrans);
    // Normal and disabled show the transparent image, so what lies behind the button shows through
    // until it is hot or pushed.
    m_look.face[Normal] = m_look.face[Disabled] = ObFace::Of(trans);
    m_look.face[Hot] = ObFace::Of(HotFaceColor);
    m_look.face[Pushed] = ObFace::Of(FaceColor);
    m_look.text.fill(TextColor);
    update();
}

void ObButton::SetLookS() {
    if (ObLook().ObBtnFlag) {
        m_look = StandardStyle(ObFace::Kind::Edge);
        const ObFace normal = m_look.face[Normal];
        // Swaps the Edge faces of normal and hot: at rest the button shows the light hot fill, and
        // under the pointer the plain face. Pushed keeps its inset face.
        m_look.face[Normal] = m_look.face[Disabled] = m_look.face[Hot];
        m_look.face[Hot] = normal;
    } else {
        m_look = StandardStyle(ObFace::Kind::Standard);
        m_look.face[Normal] = m_look.face[Disabled] = ObFace::Of(SColorFace());
        m_look.face[Hot] = ObFace::Of(kLookHotFace);
        m_look.face[Pushed] = ObFace::Of(ThirdColor);
    }
    update();
}

void ObButton::SetLookC() {
    if (ObLook().ObBtnFlag) {
        m_look = StandardStyle(ObFace::Kind::Edge);
    } else {
        m_look = StandardStyle(ObFace::Kind::Standard);
        m_look.face[Hot] = ObFace::Of(kLookHotFace);
        m_look.face[Pushed] = ObFace::Of(ThirdColor);
        const QImage& trans = OrbPix::Get(OrbPix::kTrans);
        m_look.face[Normal] = m_look.face[Disabled] = ObFace::Of(trans);
    }
    // In both branches all four text colours become the look's second colour.
    m_look.text.fill(ObLook().ObLookColor2);
    update();
}

void ObButton::SetImage(const QString& name, char drawLetter) {
    const ObLookSettings& s = ObLook();
    QImage img = OrbPix::Get(name + OrbPix::SizeSuffix(s.ObSizeCh));
    if (img.isNull()) img = OrbPix::Get(name);
    if (img.isNull()) return;
    // Only sizes 'c' and 's' rescale. With 's' the factor is 4.0 × 8/19 ≈ 1.684, so a
    // 19-pixel-wide image becomes int(19 × 1.684 + 0.5) = 32 pixels; with 'c' (3.0) it becomes 24.
    if (s.ObSizeCh == 'c' || s.ObSizeCh == 's') {
        const float f = s.ObScaleY * kLargeImageScale;
        img = img.scaled(int(float(img.width()) * f + 0.5f), int(float(img.height()) * f + 0.5f),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    m_image = img;
    m_imageOwnColors = drawLetter == 'W';
    update();
}

// The checks run in priority order: a disabled button reports Disabled even while held, and a held
// button reports Pushed even with the pointer over it.
ObButton::State ObButton::CurrentState() const {
    if (!isEnabled()) return Disabled;
    if (isDown()) return Pushed;
    if (underMouse()) return Hot;
    return Normal;
}

void ObButton::ApplyLook(char look) {
    if (look == 'S') {
        SetLookS();
    } else if (look == 'C') {
        SetLookC();
    } else {
        SetLookW();
        // SetColors re-applies through ApplyCurrentLook, so after this call the faces follow the
        // global look letter.
        SetColors(TextColor, Qt::black, ColorFromRef(0x2C2C6F), ColorFromRef(0x654221));
    }
}

void ObButton::ScaleToLook() {
    ObWidget::ScaleToLook();
    const ObLookSettings& s = ObLook();
    // A non-zero SizeStep offsets the look's font height; height 13 with SizeStep 2 gives a
    // 15-pixel font.
    setFont(SizeStep ? ObStdFontAt(s.ObFontHt + SizeStep) : s.ObStdFont);
}

void ObButton::DrawFace(QPainter& p, const ObFace& face, const QRect& r) {
    switch (face.kind) {
    case ObFace::Kind::Color: p.fillRect(r, face.color); break;
    case ObFace::Kind::Image: p.drawImage(r, face.image); break;
    case ObFace::Kind::Standard: {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = r;
        // The widget's own hover and press flags are cleared, so the drawn state comes only from
        // face.state.
        opt.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_Raised);
        opt.state |= face.state == Pushed ? QStyle::State_Sunken : QStyle::State_Raised;
        if (face.state == Hot) opt.state |= QStyle::State_MouseOver;
        if (face.state == Disabled) opt.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);
        break;
    }
    case ObFace::Kind::Edge:
        p.fillRect(r, face.state == Hot ? SColorLight() : SColorFace());
        PaintObFrames(p, r, {face.state == Pushed ? ObFrame::Inset : ObFrame::Outset});
        break;
    }
}

void ObButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const State state = CurrentState();
    const QRect r = rect();
    DrawFace(p, m_look.face[state], r);

    const QColor ink = m_look.text[state];
    const QString label = text();
    const QFontMetrics fm(font());
    const int gap = !m_image.isNull() && !label.isEmpty() ? 3 : 0;
    const int textW = label.isEmpty() ? 0 : fm.horizontalAdvance(label);
    const int total = m_image.width() + gap + textW;
    // Example: a 16-pixel image, gap 3 and 40-pixel text give a total of 59. In a 100-pixel-wide
    // button x starts at 20 and the text at 39.
    int x = r.left() + (r.width() - total) / 2;
    if (!m_image.isNull()) {
        const QImage shown = m_imageOwnColors ? m_image : Tinted(m_image, ink);
        p.drawImage(x, r.top() + (r.height() - m_image.height()) / 2, shown);
        x += m_image.width() + gap;
    }
    if (!label.isEmpty()) {
        p.setFont(font());
        p.setPen(ink);
        p.drawText(QRect(x, r.top(), textW, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    PaintFrames(p);
}

void ObButton::mouseMoveEvent(QMouseEvent* e) {
    setCursor(Qt::ArrowCursor);  // on the button only, as the panel does
    QAbstractButton::mouseMoveEvent(e);
    update();
}

void ObButton::mousePressEvent(QMouseEvent* e) {
    // A right press runs WhenRightDown and is accepted without reaching QAbstractButton, so it
    // never pushes or clicks the button.
    if (e->button() == Qt::RightButton) {
        if (WhenRightDown) WhenRightDown();
        e->accept();
        return;
    }
    QAbstractButton::mousePressEvent(e);
}

void ObButton::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    update();
}

void ObButton::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    update();
}
