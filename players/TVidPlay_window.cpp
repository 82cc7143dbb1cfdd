/*
 * Builds the player's window and handles its painting and keys. BuildWindow lays out the control
 * bar and the narrow side panel in design coordinates, scales them and the window when the look
 * asks for it, centres the window on the screen, and shows one panel only. TakeFrame pulls the
 * newest frame from the playback, scales it to the placed video rectangle and asks for a repaint
 * of that rectangle alone; paintEvent then fills the area around it with the background colour and
 * copies the picture. Key maps keys to the same actions the buttons call, and keyPressEvent passes
 * any key it does not use on to the dialog.
 */
#include "players/TVidPlay.h"

#include <QKeyEvent>
#include <QPainter>

#include "core/TAppCore.h"
#include "players/aud_play_common.h"
#include "widgets/ObButton.h"
#include "widgets/ObLook.h"
#include "widgets/ObPanel.h"
#include "widgets/ObSlider.h"
#include "widgets/ObText.h"

using namespace audplay;

namespace {

// The unscaled window size: the bar ends at 306 + 40 = 346, and the side panel at 398 + 14 = 412.
const QSize kDesignSize{412, 346};
const QColor kRateInk{136, 170, 153};

// A key code and the argument-less player action that key runs.
struct KeyRow {
    int key;
    void (TVidPlay::*act)();
};

}  // namespace

// Buttons never take the keyboard focus, so Space and the player's other keys reach keyPressEvent
// instead of clicking a focused button.
ObButton* TVidPlay::AddButton(ObPanel* panel, const QString& text, const QRect& r, const QColor& ink,
                              std::function<void()> action, int pixelHeight) {
    auto* b = new ObButton(text, panel);
    b->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    QFont f = ObLook().ObStdFont;
    // A non-zero pixelHeight gives a bold font of that height; zero keeps the look's standard
    // font.
    if (pixelHeight) {
        f = ObStdFontAt(pixelHeight);
        f.setBold(true);
    }
    b->setFont(f);
    b->SetColors(ink, kButtonSecond, kButtonFace, kButtonHot);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QAbstractButton::clicked, this, std::move(action));
    return b;
}

// Fields are always parented to m_bar, so m_bar must exist before the first call.
ObText* TVidPlay::AddField(const QRect& r, const QColor& ink, bool paper) {
    auto* t = new ObText(m_bar);
    t->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    t->setFont(ObLook().ObStdFont);
    t->SetAlign(ObAlignCenter);
    if (ink.isValid()) t->SetInk(ink);
    t->SetFrame(ObFrame::ThinInset);
    if (paper) t->SetPaper(QColor(161, 161, 161), true);
    return t;
}

void TVidPlay::BuildWindow() {
    const ObLookSettings& look = ObLook();
    const int fontHt = look.ObFontHt;
    m_bar = new ObPanel(this);
    m_bar->SetBaseRect(7, 306, 398, 40);
    m_side = new ObPanel(this);
    m_side->SetBaseRect(398, 0, 14, 56);

    // Records each bold button with its height step, so that the scaled layout can give it a font
    // of fontHt + step; for example, the help button gets fontHt + 5.
    auto bold = [&](ObButton* b, int step) {
        m_boldButtons.push_back({b, step});
        return b;
    };
    AddButton(m_bar, QStringLiteral("Select"), {0, 0, 38, 18}, QColor(204, 204, 136), [this] { SelectFile(); });
    m_fileName = AddField({38, 0, 292, 18}, QColor(), false);
    m_help = bold(AddButton(m_bar, QStringLiteral("?"), {330, 0, 17, 18}, QColor(102, 221, 136), [this] { ShowHelp(); }, 16), 5);
    bold(AddButton(m_bar, QStringLiteral("W"), {347, 0, 17, 18}, QColor(204, 153, 85), [this] { ToggleFullScreen(); }, 13), 2);
    bold(AddButton(m_bar, QStringLiteral("V"), {364, 0, 17, 18}, QColor(51, 136, 170), [this] { ToggleControls(); }, 13), 2);
    bold(AddButton(m_bar, QStringLiteral("X"), {381, 0, 17, 18}, QColor(221, 119, 119), [this] { CloseVideo(); }, 13), 2);
    const QColor grey(166, 166, 166);
    m_play = AddButton(m_bar, QString(), {1, 20, 20, 18}, grey, [this] { Play(); });
    // Each name is both the button's object name and the image it shows; the buttons sit at x 22,
    // 43, 64 and 85, 20 wide with a 1-pixel gap.
    const std::pair<const char*, std::function<void()>> images[] = {
        {"VidStop", [this] { Stop(); }},
        {"VidStBk", [this] { StepSecond(false); }},
        {"VidStFo", [this] { StepSecond(true); }},
        {"VidReset", [this] { Rewind(); }},
    };
    int x = 22;
    for (const auto& [image, action] : images) {
        ObButton* b = AddButton(m_bar, QString(), {x, 20, 20, 18}, grey, action);
        b->setObjectName(image);
        b->SetImage(image, look.ObLookCh);
        x += 21;
    }
    // m_play must already exist here, because ShowPlayImage sets its image.
    ShowPlayImage(false);
    m_slider = new ObSlider(m_bar);
    m_slider->SetBaseRect(111, 20, 110, 19);
    // 0 to 200 matches audplay::kSliderEnd.
    m_slider->setRange(0, 200);
    m_slider->KeysOff = true;
    m_slider->setFocusPolicy(Qt::NoFocus);
    connect(m_slider, &QSlider::sliderReleased, this, &TVidPlay::SeekToSlider);
    // actionTriggered fires before the slider's value takes the new position, so a click or page
    // step seeks through a queued call that reads the updated value. Drags (SliderMove) seek only
    // on sliderReleased.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove) QMetaObject::invokeMethod(this, &TVidPlay::SeekToSlider, Qt::QueuedConnection);
    });
    m_length = AddField({227, 20, 37, 18}, QColor(0, 0, 121), true);
    m_position = AddField({265, 20, 37, 18}, QColor(121, 0, 0), true);
    auto* rateLabel = new ObText(QStringLiteral("Rate"), m_bar);
    rateLabel->SetBaseRect(310, 22, 25, 14);
    rateLabel->setFont(look.ObStdFont);
    rateLabel->SetInk(kRateInk);
    m_rateField = AddField({336, 20, 20, 18}, kRateInk, false);
    QFont boldStd = look.ObStdFont;
    boldStd.setBold(true);
    m_rateField->setFont(boldStd);
    m_rateField->SetText(RateText());
    m_slower = bold(AddButton(m_bar, QStringLiteral("-"), {356, 19, 14, 18}, QColor(136, 153, 187), [this] { ChangeRate(-1); }, 18), 7);
    m_normal = AddButton(m_bar, QStringLiteral("||"), {370, 20, 14, 18}, QColor(170, 170, 136), [this] { ChangeRate(0); });
    m_normal->setFont(boldStd);
    m_faster = bold(AddButton(m_bar, QStringLiteral("+"), {384, 21, 14, 18}, QColor(170, 136, 136), [this] { ChangeRate(1); }, 15), 4);

    const std::tuple<const char*, QColor, std::function<void()>> sideButtons[] = {
        {"X", QColor(187, 102, 102), [this] { CloseVideo(); }},
        {"V", QColor(51, 136, 170), [this] { ToggleControls(); }},
        {"S", QColor(170, 170, 102), [this] { SelectFile(); }},
        {"P", QColor(85, 153, 136), [this] { Play(); }},
    };
    int y = 0;
    for (const auto& [text, ink, action] : sideButtons) {
        // Four 14-by-14 buttons at y 0, 14, 28 and 42 fill the 56-high panel; step 0 gives them
        // fontHt.
        bold(AddButton(m_side, text, {0, y, 14, 14}, ink, action, fontHt), 0);
        y += 14;
    }

    const QSize screen = ScreenSize();
    QSize size = kDesignSize;
    if (look.ObSizeCh != 'n') {
        // Rounds to the nearest pixel: a scale of 1.5 gives 412 × 1.5 + 0.5 = 618.5, so a width of
        // 618.
        size = QSize(int(float(kDesignSize.width()) * look.ObScaleX + 0.5f),
                     int(float(kDesignSize.height()) * look.ObScaleY + 0.5f));
        m_bar->ScaleLayout(true);
        m_side->ScaleLayout(true);
        // After the panels are scaled, every bold button gets its font again at fontHt plus its
        // step.
        for (auto [button, step] : m_boldButtons) {
            QFont f = ObStdFontAt(fontHt + step);
            f.setBold(true);
            button->setFont(f);
        }
        m_rateField->setFont(boldStd);
        m_normal->setFont(boldStd);
        ShowPlayImage(false);
    } else {
        // Without scaling, the panels take their design rectangles as they are.
        m_bar->setGeometry(m_bar->BaseRect);
        m_side->setGeometry(m_side->BaseRect);
    }
    // Centred on the screen: a 1920 × 1080 screen and a 412 × 346 window give x = 754, y = 367.
    setGeometry((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2, size.width(), size.height());
    // Any look other than C or S keeps the black background and the panels' own colours.
    if (look.ObLookCh == 'C') {
        m_backColor = look.ObLookColor3;
        m_bar->ApplyLookC(look.ObLookColor1);
        m_side->ApplyLookC(look.ObLookColor1);
    } else if (look.ObLookCh == 'S') {
        m_backColor = SColorPaper();
        m_bar->ApplyLookS(SColorFace());
        m_side->ApplyLookS(SColorFace());
    }
    // Only one panel is visible at a time, and VisiblePanel reports that same choice.
    m_bar->setVisible(m_showControls);
    m_side->setVisible(!m_showControls);
    m_videoShown = false;
}

void TVidPlay::ShowPlayImage(bool playing) {
    const QString name = playing ? QStringLiteral("VidPlyOn") : QStringLiteral("VidPlyOf");
    m_play->SetImage(name, ObLook().ObLookCh);
    m_play->setObjectName(name);
}

QWidget* TVidPlay::VisiblePanel() const { return m_showControls ? m_bar : m_side; }
QString TVidPlay::FileNameText() const { return m_fileName->Text(); }
QString TVidPlay::LengthText() const { return m_length->Text(); }
QString TVidPlay::PositionText() const { return m_position->Text(); }
int TVidPlay::SliderValue() const { return m_slider->value(); }
void TVidPlay::SetSliderValue(int value) { m_slider->setValue(value); }

// Returns false without media, while the video is hidden, on a null frame, or when the serial
// matches the frame already taken. The scaling ignores the aspect ratio, so the placed rectangle
// alone decides the picture's shape.
bool TVidPlay::TakeFrame() {
    if (!m_media || !m_videoShown) return false;
    uint64_t serial = 0;
    const QImage frame = m_media->Frame(serial);
    if (frame.isNull() || serial == m_frameSerial) return false;
    m_frameSerial = serial;
    // Scaled here, so that the paint only copies.
    m_picture = frame.size() == m_placement.video.size()
                    ? frame
                    : frame.scaled(m_placement.video.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    update(m_placement.video);
    return true;
}

// Until a frame has been taken, or while the video is hidden, the whole window is background.
// Otherwise only the region outside the video rectangle is filled, and the picture is drawn over
// the rest.
void TVidPlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_videoShown || m_picture.isNull()) {
        p.fillRect(rect(), m_backColor);
        return;
    }
    QRegion around(rect());
    around -= m_placement.video;
    for (const QRect& r : around) p.fillRect(r, m_backColor);
    p.drawImage(m_placement.video.topLeft(), m_picture);
}

// Space, Cancel and Pause toggle between Play and Stop; letter keys go through the table, Left and
// Right step one second, Up and Down change the rate, and Home resets it.
bool TVidPlay::Key(int key) {
    static constexpr KeyRow kKeys[] = {
        {Qt::Key_P, &TVidPlay::Play},          {Qt::Key_S, &TVidPlay::SelectFile},
        {Qt::Key_X, &TVidPlay::CloseVideo},    {Qt::Key_R, &TVidPlay::Rewind},
        {Qt::Key_V, &TVidPlay::ToggleControls}, {Qt::Key_W, &TVidPlay::ToggleFullScreen},
    };
    // Space, and Break (Ctrl+Pause arrives as Cancel), are used even with nothing open.
    if (key == Qt::Key_Space || key == Qt::Key_Cancel || key == Qt::Key_Pause) {
        // The key still counts as used, so it never reaches the dialog.
        if (!m_media) return true;
        if (Running())
            Stop();
        else
            Play();
        return true;
    }
    for (const KeyRow& row : kKeys)
        if (row.key == key) {
            (this->*row.act)();
            return true;
        }
    switch (key) {
        case Qt::Key_Left: StepSecond(false); return true;
        case Qt::Key_Right: StepSecond(true); return true;
        case Qt::Key_Up: ChangeRate(1); return true;
        case Qt::Key_Down: ChangeRate(-1); return true;
        case Qt::Key_Home: ChangeRate(0); return true;
        // Unused keys return false, so keyPressEvent hands them to QDialog, where Escape still
        // rejects the dialog.
        default: return false;
    }
}

void TVidPlay::keyPressEvent(QKeyEvent* e) {
    if (Key(e->key()))
        e->accept();
    else
        QDialog::keyPressEvent(e);
}
