#pragma once
// A push button with its own colours and three looks; its faces are colours, images (the
// transparent "Trans" face) or the framework's drawn faces.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <array>
#include <functional>

#include "widgets/ObWidget.h"

struct ObFace {
    enum class Kind { Color, Image, Standard, Edge };
    Kind kind = Kind::Standard;
    QColor color;
    QImage image;
    int state = 0;  // which drawn face of the framework: 0 normal, 1 hot, 2 pushed, 3 disabled

    static ObFace Of(const QColor& c) { return {Kind::Color, c, {}, 0}; }
    static ObFace Of(const QImage& img) { return {Kind::Image, {}, img, 0}; }
};

// The four faces and text colours by state: normal, hot, pushed, disabled.
struct ObButtonLook {
    std::array<ObFace, 4> face;
    std::array<QColor, 4> text;
};

class ObButton : public QAbstractButton, public ObWidget {
    Q_OBJECT
public:
    enum State { Normal = 0, Hot = 1, Pushed = 2, Disabled = 3 };

    explicit ObButton(QWidget* parent = nullptr);
    ObButton(const QString& text, QWidget* parent = nullptr);

    QColor TextColor;
    QColor SecondColor;
    QColor FaceColor;
    QColor HotFaceColor;
    QColor ThirdColor;
    // Added to ObFontHt when scaling sets the font; 0 for none.
    int SizeStep = 0;
    std::function<void()> WhenRightDown;

    // Stores the colours (the second one is carried, not shown) and re-applies the current look.
    void SetColors(const QColor& text, const QColor& second, const QColor& face, const QColor& hotFace);
    void SetLookW();
    void SetLookS();
    void SetLookC();
    // Puts an OrbPix image on the button, in the size of the size letter; 'W' draws it in its
    // own colours, any other letter in the text colour. An unknown name changes nothing.
    void SetImage(const QString& name, char drawLetter);

    const ObButtonLook& Look() const { return m_look; }
    const QImage& LabelImage() const { return m_image; }
    bool LabelImageOwnColors() const { return m_imageOwnColors; }
    State CurrentState() const;

    void ApplyLook(char look) override;
    void ScaleToLook() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void ApplyCurrentLook();
    void DrawFace(QPainter& p, const ObFace& face, const QRect& r);

    ObButtonLook m_look;
    QImage m_image;
    bool m_imageOwnColors = true;
};
