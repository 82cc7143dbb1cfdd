/*
 * Builds and maintains the audio player window. BuildWindow lays out text fields, buttons and a
 * slider on an ObPanel at a 432×62 design size, then scales it and applies the current look.
 * Buttons take no focus and call player methods through member pointers. Display helpers write the
 * title, the times and the slider position, and plain accessors read them back. Open, SetRect and
 * Close place the window relative to an owner, key presses go on to that owner, and Rewind and
 * SeekToSlider move play within the CD, the open media or the list.
 */
#include "players/TAudPlay.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "core/TAppCore.h"
#include "players/aud_play_common.h"
#include "imglib/elide_text.h"
#include "widgets/ObButton.h"
#include "widgets/ObLook.h"
#include "widgets/ObPanel.h"
#include "widgets/ObSlider.h"
#include "widgets/ObText.h"

using namespace audplay;

namespace {

// Window size at scale 1. ScaleLayout multiplies it by ObScaleX and ObScaleY, rounding to the
// nearest pixel.
const QSize kDesignSize{432, 62};
const QColor kGrey{166, 166, 166};

}  // namespace

// A framed field has centred text inside a thin inset frame.
ObText* TAudPlay::AddText(const QString& text, const QRect& r, const QColor& ink, bool framed) {
    auto* t = new ObText(text, m_panel);
    t->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    t->SetInk(ink);
    t->setFont(ObLook().ObStdFont);
    if (framed) {
        t->SetAlign(ObAlignCenter);
        t->SetFrame(ObFrame::ThinInset);
    }
    return t;
}

ObButton* TAudPlay::AddButton(const QString& text, const QRect& r, const QColor& ink, void (TAudPlay::*action)()) {
    auto* b = new ObButton(text, m_panel);
    b->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    b->setFont(ObLook().ObStdFont);
    b->SetColors(ink, kButtonSecond, kButtonFace, kButtonHot);
    // Buttons never take focus, so keys reach the player's keyPressEvent.
    b->setFocusPolicy(Qt::NoFocus);
    // The member pointer lets one helper bind any parameterless player method.
    connect(b, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
    return b;
}

ObButton* TAudPlay::AddImageButton(const QString& image, const QRect& r, void (TAudPlay::*action)()) {
    ObButton* b = AddButton(QString(), r, kGrey, action);
    // The image name is also the object name, so ButtonFor can find image buttons by it.
    b->setObjectName(image);
    b->SetImage(image, ObLook().ObLookCh);
    return b;
}

void TAudPlay::BuildWindow() {
    m_panel = new ObPanel(this);
    m_panel->SetBaseRect(0, 0, kDesignSize.width(), kDesignSize.height());
    setGeometry(0, 0, kDesignSize.width(), kDesignSize.height());

    m_title = AddText(QString(), {4, 3, 330, 17}, m_fileColor, true);
    m_dirLabel = AddText(QStringLiteral("Directory"), {4, 23, 45, 15}, kGrey, false);
    m_folder = AddText(QString(), {49, 22, 240, 17}, kGrey, true);
    m_choose = AddButton(QStringLiteral("Choose"), {292, 22, 42, 18}, kGrey, &TAudPlay::ChoosePlayDir);
    m_play = AddImageButton(QStringLiteral("VidPlyOf"), {4, 41, 20, 18}, &TAudPlay::Play);
    m_stop = AddImageButton(QStringLiteral("VidStop"), {25, 41, 20, 18}, &TAudPlay::Stop);
    m_reset = AddImageButton(QStringLiteral("VidReset"), {46, 41, 20, 18}, &TAudPlay::Rewind);
    m_loop = AddButton(QStringLiteral("Loop"), {66, 41, 42, 18}, QColor(85, 187, 187), &TAudPlay::ToggleLoop);
    m_slider = new ObSlider(m_panel);
    m_slider->SetBaseRect(111, 42, 144, 18);
    m_slider->setRange(0, kSliderEnd);
    m_slider->setSingleStep(1);
    m_slider->setValue(0);
    m_slider->KeysOff = true;
    m_slider->setFocusPolicy(Qt::NoFocus);
    // Dragging seeks only on release.
    connect(m_slider, &QSlider::sliderReleased, this, &TAudPlay::SeekToSlider);
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        // Clicks and page steps seek too, while dragging (SliderMove) is left to sliderReleased.
        // The call is queued because actionTriggered fires before the slider takes its new value.
        if (action != QAbstractSlider::SliderMove) QMetaObject::invokeMethod(this, &TAudPlay::SeekToSlider, Qt::QueuedConnection);
    });
    m_length = AddText(QString(), {258, 41, 38, 18}, QColor(0, 0, 111), true);
    m_position = AddText(QString(), {296, 41, 38, 18}, QColor(111, 0, 0), true);
    for (ObText* t : {m_length, m_position}) t->SetPaper(QColor(161, 161, 161), true);
    m_select = AddButton(QStringLiteral("Select"), {338, 3, 42, 18}, m_fileColor, &TAudPlay::SelectFile);
    m_help = AddButton(QStringLiteral("?"), {384, 3, 20, 18}, QColor(85, 153, 136), &TAudPlay::ShowHelp);
    m_hide = AddButton(QStringLiteral("M"), {408, 3, 20, 18}, QColor(204, 85, 85), &TAudPlay::HidePlayer);
    m_playDirBtn = AddButton(QStringLiteral("Play Dir"), {338, 22, 42, 18}, m_dirColor, &TAudPlay::PlayDirectory);
    m_random = AddButton(QStringLiteral("Random"), {384, 22, 44, 18}, QColor(204, 136, 119), &TAudPlay::ToggleRandom);
    m_cdBtn = AddButton(QStringLiteral("CD"), {338, 41, 42, 18}, m_cdColor, &TAudPlay::PlayCD);
    m_prev = AddImageButton(QStringLiteral("leftRnBRB"), {384, 41, 20, 18}, &TAudPlay::PrevTrack);
    m_next = AddImageButton(QStringLiteral("rightRnBRB"), {408, 41, 20, 18}, &TAudPlay::NextTrack);
    m_help->SizeStep = 7;
    m_hide->SizeStep = 5;
    // ScaleLayout later rebuilds these two fonts as ObFontHt plus 7 and plus 5.
    QFont bold = ObStdFontAt(18);
    bold.setBold(true);
    m_help->setFont(bold);
    bold.setPixelSize(16);
    m_hide->setFont(bold);

    // Size 'n' needs no scaling.
    if (ObLook().ObSizeCh != 'n') ScaleLayout();
    if (ObLook().ObLookCh == 'S')
        ApplyLookS();
    else if (ObLook().ObLookCh == 'C')
        ApplyLookC();
}

void TAudPlay::ScaleLayout() {
    const ObLookSettings& s = ObLook();
    resize(int(float(kDesignSize.width()) * s.ObScaleX + 0.5f), int(float(kDesignSize.height()) * s.ObScaleY + 0.5f));
    // Underline marks the active mode and random. It is read before the panel rescale and put back
    // after it, so the markers survive whatever fonts the rescale sets.
    const bool randomUnder = m_random->font().underline();
    const bool dirUnder = m_playDirBtn->font().underline();
    const bool cdUnder = m_cdBtn->font().underline();
    m_panel->ScaleLayout(true);
    // Images are reloaded for the new size, and the play image follows m_halted.
    ShowPlayImage(!m_halted);
    m_stop->SetImage(QStringLiteral("VidStop"), s.ObLookCh);
    m_reset->SetImage(QStringLiteral("VidReset"), s.ObLookCh);
    m_prev->SetImage(QStringLiteral("leftRnBRB"), s.ObLookCh);
    m_next->SetImage(QStringLiteral("rightRnBRB"), s.ObLookCh);
    for (auto [button, step] : {std::pair{m_help, 7}, std::pair{m_hide, 5}}) {
        QFont f = ObStdFontAt(s.ObFontHt + step);
        f.setBold(true);
        button->setFont(f);
    }
    if (randomUnder) SetButtonFont(m_random, false, true);
    if (dirUnder) SetButtonFont(m_playDirBtn, false, true);
    // The CD button is bold as well as underlined when marked, as in AfterCdSearch.
    if (cdUnder) SetButtonFont(m_cdBtn, true, true);
}

void TAudPlay::ApplyLookW() { m_panel->ApplyLookW(); }

void TAudPlay::ApplyLookS() {
    m_panel->ApplyLookS(SColorFace());
    for (ObText* t : {m_title, m_folder, m_length, m_position}) t->SetPaper(SColorPaper(), false);
}

void TAudPlay::ApplyLookC() {
    m_panel->ApplyLookC(ObLook().ObLookColor1);
    for (ObText* t : {m_title, m_folder, m_length, m_position}) t->SetPaper(ObLook().ObLookColor3, false);
}

void TAudPlay::SetTitleColor(const QColor& c) {
    m_titleColor = c;
    // In look 'S' the title ink is left as it is, though the colour is still stored.
    if (ObLook().ObLookCh != 'S') m_title->SetInk(c);
}

QColor TAudPlay::TitleInk() const { return m_title->Ink(); }

// Both false restores the standard font. Otherwise bold and underline are only added and never
// cleared.
void TAudPlay::SetButtonFont(ObButton* b, bool bold, bool underline) {
    QFont f = b->font();
    if (!bold && !underline) {
        f = ObLook().ObStdFont;
    } else {
        f.setBold(f.bold() || bold);
        f.setUnderline(f.underline() || underline);
    }
    b->setFont(f);
}

void TAudPlay::ShowTitle(const QString& text) {
    m_title->SetText(ElideText(text, m_title->width() - 4, ObLook().ObStdFont));
    // The tooltip shows the full file path while the title may be elided.
    m_title->setToolTip(m_curFile);
}

void TAudPlay::ShowPlayImage(bool playing) {
    const QString name = playing ? QStringLiteral("VidPlyOn") : QStringLiteral("VidPlyOf");
    m_play->SetImage(name, ObLook().ObLookCh);
    m_play->setObjectName(name);
}

void TAudPlay::ShowLength(uint32_t ms) { m_length->SetText(TimeText(ms)); }

void TAudPlay::ShowElapsed(uint32_t ms) {
    m_elapsedMs = ms;
    m_position->SetText(TimeText(ms));
    // Elapsed time is scaled to 0..kSliderEnd in 64 bits and capped at the end, and a zero length
    // leaves the slider at 0. For example, 30000 of 120000 ms gives a quarter of kSliderEnd.
    m_slider->setValue(m_lengthMs ? int(std::min<uint64_t>(uint64_t(ms) * kSliderEnd / m_lengthMs, kSliderEnd)) : 0);
}

QString TAudPlay::TitleText() const { return m_title->Text(); }
QString TAudPlay::LengthText() const { return m_length->Text(); }
QString TAudPlay::PositionText() const { return m_position->Text(); }
QString TAudPlay::FolderText() const { return m_folder->Text(); }
QString TAudPlay::LoopText() const { return m_loop->text(); }
int TAudPlay::SliderValue() const { return m_slider->value(); }
void TAudPlay::SetSliderValue(int value) { m_slider->setValue(value); }

ObButton* TAudPlay::ButtonFor(const QString& label) const {
    // Matches the visible text or the image name, and the first match wins.
    for (ObButton* b : m_panel->findChildren<ObButton*>())
        if (b->text() == label || b->objectName() == label) return b;
    return nullptr;
}

QRect TAudPlay::Rect() const {
    // While open, the rect is given in the owner's coordinates, as Open and SetRect take it.
    // Otherwise it is placed at the origin.
    if (m_owner && m_open) return QRect(m_owner->mapFromGlobal(geometry().topLeft()), size());
    return QRect(QPoint(0, 0), size());
}

void TAudPlay::Open(QWidget* owner, const QRect& rect) {
    m_owner = owner;
    m_open = true;
    SetRect(rect);
}

void TAudPlay::SetRect(const QRect& rect) {
    // The rect is relative to the owner and is mapped to screen coordinates for setGeometry.
    const QPoint at = m_owner ? m_owner->mapToGlobal(rect.topLeft()) : rect.topLeft();
    setGeometry(QRect(at, rect.size()));
}

void TAudPlay::Close() {
    hide();
    m_open = false;
}

// Only hides. Unlike Close, it leaves m_open set, so Rect still maps to the owner.
void TAudPlay::HidePlayer() { hide(); }

void TAudPlay::ShowHelp() {
    if (m_core) m_core->ShowHelp(QStringLiteral("Aud000.htm"));
}

// The player reacts to no key: each one goes to the owner window as if pressed there.
void TAudPlay::keyPressEvent(QKeyEvent* e) {
    // Falls back to the core's owner when no window was given to Open.
    QWidget* target = m_owner ? m_owner.data() : (m_core ? m_core->Owner : nullptr);
    if (target) {
        QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                       e->nativeModifiers(), e->text(), e->isAutoRepeat(), e->count());
        QCoreApplication::sendEvent(target, &copy);
    }
    // The key is accepted even without a target, so it goes no further.
    e->accept();
}

// Releases are swallowed too.
void TAudPlay::keyReleaseEvent(QKeyEvent* e) { e->accept(); }

void TAudPlay::Rewind() {
    Stop();
    if (m_curFile.isEmpty()) return;
    ShowElapsed(0);
    if (m_playMode == 'C' && m_cd) {
        // A first press returns to the start of the track. A press with nothing elapsed searches
        // for the disc again and restarts it.
        if (m_trackElapsed > 0) {
            m_trackElapsed = 0;
            m_cd->Seek(m_trackStart);
        } else {
            PlayCD();
        }
        return;
    }
    // Media past position 1 is sent back to its start.
    if (m_media && m_media->Position() > 1) {
        m_media->Seek(0);
        return;
    }
    // Already at the start, so play goes back to the list's first entry, with remaining set to 0
    // so that random play begins a fresh round.
    Source src = CurrentSource();
    if (!src || src.files->empty()) return;
    *src.index = 0;
    *src.remaining = 0;
    if (m_randomOn) NextDirTrack();
    UseEntry((*src.files)[size_t(*src.index)]);
    OpenMedia();
}

void TAudPlay::SeekToSlider() {
    QueryState();
    // In state 'x' the slider goes back to 0 and no seek is made.
    if (m_playState == 'x') {
        m_slider->setValue(0);
        return;
    }
    const float fraction = float(m_slider->value()) * 0.005f;
    if (m_playMode == 'C') {
        if (m_cd) {
            const bool running = m_playState == 'r';
            // CD seeks are relative to the track start, using the slider fraction of the track
            // length in ms. Play is called again only if the drive was running before.
            m_cd->Seek(m_trackStart + uint32_t(float(m_lengthMs) * fraction));
            if (running) m_cd->Play();
        }
    } else if (m_media) {
        // Media seeks in the units of m_duration.
        m_media->Seek(int64_t(double(m_duration) * double(fraction)));
    }
    UpdateProgress();
}

