/*
 * Edits the colour animation options: three shift fields, steps per cycle, shift rate, colorize
 * method and cycle type. The dialog works on m_working, a copy of the core's ColorState, and keeps
 * m_entry, the state at opening. Save validates the fields and builds a record only when something
 * differs from the core. It then stores that record under AnClOpts and writes the record, the
 * working values and a reset CurStep into the core. If no save succeeded, the destructor writes
 * m_entry back.
 */
#include "config/TAniColOpts.h"

#include <algorithm>

#include "core/TAppCore.h"
#include "config/one_save.h"
#include "core/option_records.h"
#include "platform/prompt.h"
#include "widgets/ObButton.h"
#include "widgets/ObDrop.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObLook.h"
#include "widgets/ObPanel.h"
#include "widgets/ObSlider.h"
#include "widgets/ObText.h"
#include "widgets/ObTitleBox.h"

namespace {

constexpr int kWidth = 218, kHeight = 304;
const QColor kListPaper(171, 171, 171);

ObText* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* t = new ObText(text, parent);
    t->SetBaseRect(x, y, w, h);
    return t;
}

// Shift fields accept 0..32.
ObEditNo* MakeShiftField(QWidget* parent, int y) {
    auto* f = new ObEditNo(parent);
    f->SetBaseRect(98, y, 28, 21);
    f->SetMinMax(0, 32);
    return f;
}

// Items get keys 0, 1, 2 and so on in the given order, so an item's key is also its position.
ObDrop* MakeList(QWidget* parent, const QRect& r, std::initializer_list<const char*> items) {
    auto* d = new ObDrop(parent);
    d->SetBaseRect(r.x(), r.y(), r.width(), r.height());
    int key = 0;
    for (const char* item : items) d->AddItem(key++, QString::fromLatin1(item));
    d->SetColors(Qt::black, kListPaper, ObLook().ObStdFont);
    d->SetFrame(ObFrame::Inset);
    return d;
}

}  // namespace

TAniColOpts::TAniColOpts(TAppCore* core, QWidget* parent) : SubDialog(parent), m_core(core) {
    // m_entry is the state written back if the dialog ends without a stored save.
    m_working = m_entry = FromCore();

    setWindowTitle(QStringLiteral("Animate Colors Options"));
    setFixedSize(kWidth, kHeight);

    UpperPanel = new ObPanel(this);
    UpperPanel->SetBaseRect(8, 8, 202, 256);
    LowerPanel = new ObPanel(this);
    LowerPanel->SetBaseRect(8, 274, 202, 22);

    ShiftsBox = new ObTitleBox(UpperPanel);
    ShiftsBox->SetBaseRect(26, 10, 148, 111);
    ShiftsBox->SetFrame(ObFrame::ThinInset);
    ShiftsBox->Bkg = ShiftsBox->DefBkg = QColor(11, 18, 26);
    ShiftsBox->SetTitle(QStringLiteral(" Color Shifts "), kListPaper, Qt::black, 100, 0);
    MakeLabel(UpperPanel, QStringLiteral("Steps Per Cycle"), 33, 135, 80, 15);
    StepsList = MakeList(UpperPanel, {115, 132, 50, 21}, {"64", "128", "256"});
    MakeLabel(UpperPanel, QStringLiteral("Shift Rate"), 16, 166, 50, 14);
    RateSlider = new ObSlider(UpperPanel);
    RateSlider->SetBaseRect(68, 164, 100, 18);
    RateSlider->setRange(1, 20);
    RateValue = MakeLabel(UpperPanel, QString(), 173, 165, 20, 16);
    MakeLabel(UpperPanel, QStringLiteral("Colorize Method"), 16, 195, 80, 15);
    MethodList = MakeList(UpperPanel, {99, 192, 86, 21}, {"Garish", "Iridescent", "Neonic", "Opalescent", "Contusive"});
    MakeLabel(UpperPanel, QStringLiteral("Cycle Type"), 16, 227, 56, 15);
    CycleList = MakeList(UpperPanel, {76, 224, 109, 21}, {"Switch Colors", "Forward/Reverse"});

    MakeLabel(ShiftsBox, QStringLiteral("Red Shift"), 20, 25, 48, 15)->SetInk(QColor(212, 101, 101));
    MakeLabel(ShiftsBox, QStringLiteral("Green Shift"), 20, 53, 57, 15)->SetInk(QColor(88, 181, 141));
    MakeLabel(ShiftsBox, QStringLiteral("Blue Shift"), 20, 81, 50, 15)->SetInk(QColor(55, 141, 181));
    // The fields sit at y 22, 50 and 78, three pixels above their labels at 25, 53 and 81.
    for (int i = 0; i < 3; ++i) ShiftFields[size_t(i)] = MakeShiftField(ShiftsBox, 22 + 28 * i);

    const QFont bold = ObStdFontStyled(true, false);
    RateValue->setFont(bold);
    SaveButton = MakeDialogButton(LowerPanel, QStringLiteral("Save"), {0, 0, 56, 22}, QColor(102, 136, 221), bold);
    CancelButton = MakeDialogButton(LowerPanel, QStringLiteral("Cancel"), {73, 0, 56, 22}, QColor(221, 102, 102), bold);
    HelpButton = MakeDialogButton(LowerPanel, QStringLiteral("Help"), {146, 0, 56, 22}, QColor(102, 221, 136), bold);

    const ObLookSettings& look = ObLook();
    if (look.ObSizeCh != 'n') {
        setFixedSize(ObScaleX(kWidth), ObScaleY(kHeight));
        // Scaling sets a larger fixed size, rescales the three panels' layouts and resets the
        // fonts at the scaled size.
        for (ObPanel* p : {UpperPanel, static_cast<ObPanel*>(ShiftsBox), LowerPanel}) p->ScaleLayout(true);
        for (QWidget* w : std::initializer_list<QWidget*>{RateValue, SaveButton, CancelButton, HelpButton})
            w->setFont(ObStdFontStyled(true, false));
    }
    if (look.ObLookCh == 'S') {
        Background = SColorPaper();
        UpperPanel->ApplyLookS(SColorFace());
        LowerPanel->ApplyLookS(SColorFace());
        ShiftsBox->ApplyLookS(SColorPaper());
    } else if (look.ObLookCh == 'C') {
        Background = look.ObLookColor3;
        UpperPanel->ApplyLookC(look.ObLookColor1);
        LowerPanel->ApplyLookC(look.ObLookColor1);
        ShiftsBox->ApplyLookC(look.ObLookColor3);
    }
    if (look.ObFrameOn) UpperPanel->SetFrame(ObFrame::ThinOutset);

    connect(RateSlider, &QSlider::valueChanged, this, &TAniColOpts::ShowRate);
    connect(SaveButton, &QAbstractButton::clicked, this, &TAniColOpts::Save);
    connect(CancelButton, &QAbstractButton::clicked, this, &SubDialog::Cancel);
    connect(HelpButton, &QAbstractButton::clicked, this, &TAniColOpts::ShowHelp);

    // The controls are filled last, once all of them exist.
    FillColorSets();
}

TAniColOpts::~TAniColOpts() {
    // Without a stored save, ColorState goes back to what it was at opening.
    if (!m_saved) ToCore(m_entry);
}

TAniColOpts::Values TAniColOpts::FromCore() const {
    const TColorAnimState& s = m_core->ColorState;
    Values v;
    v.steps = s.Steps;
    v.curStep = s.CurStep;
    for (size_t i = 0; i < 3; ++i) v.shifts[i] = s.Shifts[i];
    v.method = s.Method;
    v.cycle = s.CycleType;
    return v;
}

void TAniColOpts::ToCore(const Values& v) const {
    TColorAnimState& s = m_core->ColorState;
    s.Steps = v.steps;
    s.CurStep = v.curStep;
    for (size_t i = 0; i < 3; ++i) s.Shifts[i] = v.shifts[i];
    s.Method = v.method;
    s.CycleType = v.cycle;
}

void TAniColOpts::FillColorSets() {
    for (size_t i = 0; i < 3; ++i) ShiftFields[i]->SetValue(m_working.shifts[i]);

    // A steps value that the list does not offer (an older version's, another writer's) gets an
    // entry of its own.
    auto found = std::find(m_steps.begin(), m_steps.end(), m_working.steps);
    if (found == m_steps.end()) {
        // The new item's key is the list's count, which keeps each key equal to its index in
        // m_steps. With three items, a stored 100 gets key 3.
        StepsList->AddItem(StepsList->count(), QString::number(m_working.steps));
        m_steps.push_back(m_working.steps);
        found = m_steps.end() - 1;
    }
    StepsList->SetKey(int(found - m_steps.begin()));

    // The rate comes from the stored record, not from ColorState.
    RateSlider->setValue(m_core->AnClOpts.ShiftRate());
    RateValue->SetText(QString::number(m_core->AnClOpts.ShiftRate()));
    MethodList->SetKey(m_working.method);
    CycleList->SetKey(m_working.cycle);
}

void TAniColOpts::ShowRate() { RateValue->SetText(QString::number(RateSlider->value())); }

void TAniColOpts::Save() {
    // OneSave over m_saving makes a second Save, started while one is under way, return at once.
    const OneSave once(m_saving, m_core->Config());
    if (once.AlreadyUnderWay()) return;
    platform::Prompt& prompt = m_core->Prompts();
    for (size_t i = 0; i < 3; ++i) {
        const std::optional<int> v = ShiftFields[i]->Value();
        // The first field without a value stops the save: it shows the message, resets the field
        // to the working shift, gives it focus and leaves the dialog open.
        if (!v) {
            prompt.Info(QStringLiteral("Invalid Shift (0 - 32)!"));
            ShiftFields[i]->SetValue(m_working.shifts[i]);
            ShiftFields[i]->setFocus();
            return;
        }
        m_working.shifts[i] = int16_t(*v);
    }

    const int pos = StepsList->Key();
    // A key with no entry in m_steps falls back to 256.
    const int steps = pos >= 0 && size_t(pos) < m_steps.size() ? m_steps[size_t(pos)] : 256;
    if (steps < 1 || steps > 256) {
        prompt.Info(QStringLiteral("Invalid Color Set Steps (1 - 256)!"));
        StepsList->SetKey(m_working.steps);
        StepsList->setFocus();
        return;
    }
    m_working.steps = int16_t(steps);

    const Values now = FromCore();
    // The shifts are compared as whole arrays. Method and cycle are compared only after the lists'
    // keys have been taken into m_working.
    bool changed = m_working.shifts != now.shifts;
    // A stored value that no entry shows leaves the list without a selection; it is kept.
    if (MethodList->Key() >= 0) m_working.method = uint8_t(MethodList->Key());
    if (CycleList->Key() >= 0) m_working.cycle = uint8_t(CycleList->Key());
    changed = changed || m_working.steps != now.steps || m_working.method != now.method ||
              m_working.cycle != now.cycle;

    TAnClOptsRec rec = m_core->AnClOpts;
    const int rate = RateSlider->value();
    // The rate lives only in the record, so it is compared against the record.
    if (rate != rec.ShiftRate()) {
        rec.SetShiftRate(rate);
        changed = true;
    }
    // If nothing changed, nothing is stored and m_saved stays false, so the destructor writes back
    // the entry state.
    if (changed) {
        rec.SetSteps(m_working.steps);
        for (int i = 0; i < 3; ++i) rec.SetShift(i, m_working.shifts[size_t(i)]);
        rec.SetMethod(m_working.method);
        rec.SetCycleType(m_working.cycle);
        // Nothing outside the dialog changes until the record is stored.
        if (!StoreCoreRecord(*m_core, QStringLiteral("AnClOpts"), rec.ToBytes(),
                             QStringLiteral("The color animation options")))
            return;
        // The core takes the record and the working values only after the store succeeds. A failed
        // store returns with the dialog still open.
        m_core->AnClOpts = rec;
        ToCore(m_working);
        // The animation restarts from step 1 with the new settings.
        m_core->ColorState.CurStep = 1;
        m_saved = true;
    }
    End(kDialogAccept);
}

void RunAniColOpts(QWidget* owner, TAppCore& core) {
    TAniColOpts dialog(&core, owner);
    dialog.Execute();
}

void TAniColOpts::ShowHelp() {
    // Help is a convenience: whatever goes wrong in it must not end the dialog.
    try {
        m_core->ShowHelp(QStringLiteral("Vew600.htm"));
    } catch (...) {
    }
}
