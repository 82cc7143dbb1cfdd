#pragma once
// A panel that shows a picture: copied one to one when it has the box's size, otherwise fitted and
// centred (or stretched) with black margins; optionally a name over it.
#include <QEvent>
#include <QFont>
#include <QString>
#include <memory>

#include "widgets/ObPanel.h"

namespace OrbImgUt {
class TDibImg;
class TImgCtx;
}  // namespace OrbImgUt

class ObImgBox : public ObPanel {
    Q_OBJECT
public:
    explicit ObImgBox(QWidget* parent = nullptr);
    ~ObImgBox() override;

    // The image library context that draws; without one the box shows its background.
    OrbImgUt::TImgCtx* ImgCtx = nullptr;
    bool ShowName = false;
    bool Stretch = false;
    QString Name;
    QFont NameFont;
    QColor NameColor{0xAB, 0xAB, 0xAB};

    // Shows a copy of the picture (null: none). The box keeps its own copy, so the caller may change
    // or delete its image at any time; showing a changed image means setting it again.
    void SetImage(const OrbImgUt::TDibImg* img);
    const OrbImgUt::TDibImg* Image() const { return m_image.get(); }
    QSize ShownSize() const { return m_shown; }

    virtual void ScaleBox();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void Forward(QMouseEvent* e, QEvent::Type type, Qt::MouseButton button);

    std::unique_ptr<OrbImgUt::TDibImg> m_image;
    QSize m_shown;
};
