#pragma once
// "Animate Colors Options": edits the colour-animation options of the core and stores them as
// "AnClOpts" under the core's own key on Save. Until Save stores them, the core's colour-animation
// state is given back as it was when the dialog opened. A Save that cannot store them changes
// nothing outside the dialog, says why and leaves the dialog open.
#include <array>
#include <cstdint>
#include <vector>

#include "config/sub_dialog.h"

class ObButton;
class ObDrop;
class ObEditNo;
class ObPanel;
class ObSlider;
class ObText;
class ObTitleBox;
class TAppCore;

// Runs the dialog modally over the owner.
void RunAniColOpts(QWidget* owner, TAppCore& core);

class TAniColOpts : public SubDialog {
    Q_OBJECT
public:
    explicit TAniColOpts(TAppCore* core, QWidget* parent = nullptr);
    ~TAniColOpts() override;

    void FillColorSets();
    void ShowRate();
    void Save();
    void ShowHelp();

    ObPanel* UpperPanel = nullptr;
    ObPanel* LowerPanel = nullptr;
    ObTitleBox* ShiftsBox = nullptr;
    std::array<ObEditNo*, 3> ShiftFields{};  // red, green, blue
    ObDrop* StepsList = nullptr;
    ObSlider* RateSlider = nullptr;
    ObText* RateValue = nullptr;
    ObDrop* MethodList = nullptr;
    ObDrop* CycleList = nullptr;
    ObButton* SaveButton = nullptr;
    ObButton* CancelButton = nullptr;
    ObButton* HelpButton = nullptr;

private:
    // The part of the colour-animation state that the dialog edits.
    struct Values {
        int16_t steps = 0, curStep = 0;
        std::array<int16_t, 3> shifts{};
        uint8_t method = 0, cycle = 0;
    };
    Values FromCore() const;
    void ToCore(const Values& v) const;

    TAppCore* m_core;
    Values m_working, m_entry;
    bool m_saved = false;
    // The steps value behind each entry of the steps list, by position.
    std::vector<int16_t> m_steps{64, 128, 256};
};
