#pragma once
// "About Tavro Screensaver": the about picture, the program's name and version, a link to the
// help pages the program carries, and Done. A click on the picture cycles its colours, on a 100 ms tick, for one
// cycle of 384 ticks at most.
#include <QTimer>
#include <array>
#include <memory>

#include "config/sub_dialog.h"
#include "widgets/ObPanel.h"

class ObButton;
class ObText;
class TAppCore;
namespace OrbImgUt {
class TDibImg;
class TImgCtx;
}  // namespace OrbImgUt

class ATImgBox : public ObPanel {
    Q_OBJECT
public:
    static constexpr int kPhaseLength = 128;
    static constexpr int kCycle = 3 * kPhaseLength;

    explicit ATImgBox(QWidget* parent = nullptr);
    ~ATImgBox() override;

    OrbImgUt::TImgCtx* ImgCtx = nullptr;
    // The picture shown; the animation changes it.
    std::unique_ptr<OrbImgUt::TDibImg> Shown;
    // The picture as loaded, kept from the first start of the animation.
    std::unique_ptr<OrbImgUt::TDibImg> Pristine;
    QColor Fill{Qt::black};

    bool Running() const { return m_running; }
    int Step() const { return m_step; }
    // The 100 ms tick that drives AnimStep while the animation runs.
    const QTimer& Ticker() const { return m_tick; }

    void ToggleAnimation();
    void AnimStep();
    // Draws the shown picture into the box's frame; the paint then only copies it.
    void Compose();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QTimer m_tick;
    bool m_running = false;
    int m_step = 1;
    int m_ticks = 0;
    std::array<int, 3> m_multipliers{8, 2, 4};
    QImage m_frame;
};

// Runs the about box modally over the owner.
void RunAbout(QWidget* owner, TAppCore& core);

class TAboutTSS : public SubDialog {
    Q_OBJECT
public:
    explicit TAboutTSS(TAppCore* core, QWidget* parent = nullptr);
    ~TAboutTSS() override;

    void OpenWebPage();

    // The help topic the link opens: the program's own pages, found wherever it is installed.
    static constexpr const char* kLinkTopic = "Sld600.htm";

    ObPanel* MainPanel = nullptr;
    ATImgBox* Picture = nullptr;
    ObText* ProductName = nullptr;
    ObButton* Link = nullptr;
    ObPanel* ButtonPanel = nullptr;
    ObButton* DoneButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    TAppCore* m_core;
};
