#pragma once
// What every Ob* widget shares: its design rectangle (unscaled pixels, the base of ScaleLayout),
// the frames drawn around its content, and the hooks through which a panel re-colours and
// rescales it.
#include <QMargins>
#include <QRect>
#include <vector>

class QPainter;
class QWidget;

// The framework's frames; several may be stacked, the first added is the outermost.
enum class ObFrame {
    Inset,
    Outset,
    ThinInset,
    ThinOutset,
    Field,
    LeftSeparator,
    BottomSeparator,
    RightSeparator,
};

class ObWidget {
public:
    explicit ObWidget(QWidget* self) : m_self(self) {}
    virtual ~ObWidget() = default;
    ObWidget(const ObWidget&) = delete;
    ObWidget& operator=(const ObWidget&) = delete;

    QRect BaseRect;

    // Stores the design rectangle and places the widget there.
    void SetBaseRect(int x, int y, int w, int h);

    void SetFrame(ObFrame frame);
    void AddFrame(ObFrame frame);
    void ClearFrames();
    const std::vector<ObFrame>& Frames() const { return m_frames; }
    QMargins FrameMargins() const;

    // A panel's look routine for this widget: 'W', 'S' or 'C'.
    virtual void ApplyLook(char look) {}
    // A panel's scale routine for this widget: rectangle from the design rectangle, then fonts.
    virtual void ScaleToLook();

protected:
    QWidget* Self() const { return m_self; }
    void PaintFrames(QPainter& p) const;
    // Keeps the content inside the frames.
    virtual void FramesChanged();

private:
    QWidget* m_self;
    std::vector<ObFrame> m_frames;
};

// Draws one stack of frames inside the rectangle; gives the rectangle left inside them.
QRect PaintObFrames(QPainter& p, QRect r, const std::vector<ObFrame>& frames);
