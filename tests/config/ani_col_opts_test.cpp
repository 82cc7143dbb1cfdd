/*
 * Tests the Animate Colors Options dialog against a TestCore whose config store and prompt keep
 * what the dialog writes and says. Core loads a stored record into the core's AnClOpts and its
 * color state, then sets the cycle's current step to 7. A later CurStep of 1 therefore shows that
 * the cycle was restarted, and 7 shows it was left alone. Each test edits the dialog's fields,
 * calls Save or Cancel (directly or through the modal RunAniColOpts), then compares the binary
 * record stored under kSaverKey with the expected bytes, trailing bytes included. Parameterised
 * suites cover saves that fail on a blocked settings file, and shift values out of range.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include "config/TAniColOpts.h"
#include "tests/support/settings_faults.h"
#include "tests/support/test_core.h"
#include "widgets/ObButton.h"
#include "widgets/ObDrop.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObSlider.h"
#include "widgets/ObText.h"

namespace {

// The dialog must store the record under this key. One test checks that nothing lands under
// kProductKey instead.
const QString kSaverKey = QStringLiteral("software\\Orbanel\\TavroSS");

// The record as another writer left it: steps 128, shifts 5, 1, 3, rate 20, Iridescent, Switch
// Colors, and bytes after the named fields that nothing reads but that must survive a save.
QByteArray StoredRecord(int steps = 128) {
    TAnClOptsRec r = TAnClOptsRec::Defaults();
    r.SetSteps(steps);
    // Byte i becomes 0xA0 + i, so byte 12 holds 0xAC. Every trailing byte thus differs from a
    // plain default record, and a save that rebuilt them would show.
    for (size_t i = 12; i < TAnClOptsRec::kSize; ++i) r.data()[i] = uint8_t(0xA0 + i);
    return r.ToBytes();
}

class AniColOptsTest : public ::testing::Test {
protected:
    // The record is assigned and then loaded into the color state, so the dialog opens on the same
    // values the core holds.
    TAppCore& Core(const QByteArray& record = StoredRecord()) {
        TAppCore& core = t.Make();
        EXPECT_TRUE(core.AnClOpts.Assign(record));
        core.ColorState.LoadFrom(core.AnClOpts);
        core.ColorState.CurStep = 7;  // a cycle under way
        return core;
    }
    // Empty when nothing was stored, which is how tests show that Save or Cancel wrote nothing.
    std::optional<QByteArray> Written() const {
        return t.config.QueryBinary(platform::Hive::CurrentUser, kSaverKey, "AnClOpts", 32);
    }
    // The stored record; an empty one when nothing was stored (the test has failed then).
    TAnClOptsRec WrittenRecord() const {
        TAnClOptsRec rec;
        const std::optional<QByteArray> bytes = Written();
        // Fails both when nothing was stored and when the stored bytes cannot be assigned.
        EXPECT_TRUE(bytes && rec.Assign(*bytes));
        return rec;
    }
    // The texts of every prompt raised, in the order they came.
    QStringList Messages() const {
        QStringList out;
        for (const auto& c : t.prompt.calls) out << c.text;
        return out;
    }

    TestCore t;
};

TEST_F(AniColOptsTest, ShowsTheOptions) {
    TAppCore& core = Core();
    TAniColOpts dlg(&core);
    EXPECT_EQ(dlg.windowTitle(), "Animate Colors Options");
    EXPECT_EQ(dlg.size(), QSize(218, 304));
    EXPECT_EQ(dlg.ShiftFields[0]->text(), "5");
    EXPECT_EQ(dlg.ShiftFields[1]->text(), "1");
    EXPECT_EQ(dlg.ShiftFields[2]->text(), "3");
    EXPECT_EQ(dlg.StepsList->count(), 3);
    EXPECT_EQ(dlg.StepsList->currentText(), "128");
    EXPECT_EQ(dlg.RateSlider->value(), 20);
    EXPECT_EQ(dlg.RateValue->Text(), "20");
    EXPECT_EQ(dlg.MethodList->currentText(), "Iridescent");
    EXPECT_EQ(dlg.CycleList->currentText(), "Switch Colors");
    dlg.RateSlider->setValue(7);
    EXPECT_EQ(dlg.RateValue->Text(), "7");
}

TEST_F(AniColOptsTest, ChangedRateStoresTheWholeRecordAndRestartsTheCycle) {
    TAppCore& core = Core();
    {
        TAniColOpts dlg(&core);
        dlg.RateSlider->setValue(5);
        dlg.Save();
        EXPECT_EQ(dlg.result(), kDialogAccept);
    }
    // The expected record is the stored one with only the rate changed. Equal bytes therefore
    // prove that every other field and every trailing byte survived the save.
    TAnClOptsRec expected;
    ASSERT_TRUE(expected.Assign(StoredRecord()));
    expected.SetShiftRate(5);
    ASSERT_TRUE(Written());
    EXPECT_EQ(*Written(), expected.ToBytes());
    EXPECT_EQ(core.AnClOpts.ToBytes(), expected.ToBytes());
    // The save puts the cycle back from step 7 to 1.
    EXPECT_EQ(core.ColorState.CurStep, 1);
    // Under the key named after the core, never the product's.
    EXPECT_FALSE(t.config.Query(platform::Hive::CurrentUser, kProductKey, "AnClOpts"));
}

TEST_F(AniColOptsTest, EditedValuesReachTheRecordAndTheState) {
    TAppCore& core = Core();
    {
        TAniColOpts dlg(&core);
        dlg.ShiftFields[0]->setText("32");
        dlg.ShiftFields[2]->setText("0");
        // List index 2 is 256 Steps, method index 4 is stored as 4, and cycle index 1 as 1.
        dlg.StepsList->setCurrentIndex(2);
        dlg.MethodList->setCurrentIndex(4);
        dlg.CycleList->setCurrentIndex(1);
        dlg.Save();
    }
    const TAnClOptsRec out = WrittenRecord();
    EXPECT_EQ(out.Steps(), 256);
    EXPECT_EQ(out.Shift(0), 32);
    EXPECT_EQ(out.Shift(1), 1);
    EXPECT_EQ(out.Shift(2), 0);
    EXPECT_EQ(out.ShiftRate(), 20);
    EXPECT_EQ(out.Method(), 4);
    EXPECT_EQ(out.CycleType(), 1);
    // Edits to the named fields leave every byte from 12 on as the stored record had them.
    EXPECT_EQ(out.ToBytes().mid(12), StoredRecord().mid(12));
    const TColorAnimState& s = core.ColorState;
    EXPECT_EQ(s.Steps, 256);
    EXPECT_EQ(s.CurStep, 1);
    EXPECT_EQ(s.Shifts[0], 32);
    EXPECT_EQ(s.Shifts[2], 0);
    EXPECT_EQ(s.Method, 4);
    EXPECT_EQ(s.CycleType, 1);
}

class AniColOptsFailedSave : public AniColOptsTest, public ::testing::WithParamInterface<AfterFailure> {};

// A Save that cannot store the options says why and leaves the dialog open with what was entered,
// with nothing outside it changed: Save then stores them once the settings can be written, and
// Cancel leaves everything as it was.
TEST_P(AniColOptsFailedSave, KeepsTheDialogOpenWithItsChanges) {
    TAppCore& core = Core();
    const QByteArray record = core.AnClOpts.ToBytes();
    // Writes to the user's settings file fail while this is held. Blocked() is checked first, so a
    // failure below is the dialog's.
    SettingsFileBlocked blocked(t.config.Paths().userFile);
    ASSERT_TRUE(blocked.Blocked());
    QWidget owner;
    FailSaveThen<TAniColOpts>(
        blocked, GetParam(), [&] { RunAniColOpts(&owner, core); },
        [](TAniColOpts& dlg) {
            dlg.RateSlider->setValue(5);
            dlg.ShiftFields[0]->setText("9");
        },
        [&](TAniColOpts& dlg) {
            // After the failed save the dialog still shows what was entered, while the core's
            // record and its step 7 stay untouched.
            EXPECT_EQ(dlg.RateSlider->value(), 5);
            EXPECT_EQ(dlg.ShiftFields[0]->text(), "9");
            EXPECT_EQ(core.AnClOpts.ToBytes(), record);
            EXPECT_EQ(core.ColorState.CurStep, 7);
        });

    // One message only: the failure's. A retry that succeeds adds none.
    ASSERT_EQ(t.prompt.calls.size(), 1u);
    EXPECT_EQ(t.prompt.calls[0].kind, platform::RecordingPrompt::Kind::Exclamation);
    const QString said = t.prompt.calls[0].text;
    EXPECT_TRUE(said.startsWith("The color animation options could not be saved: ")) << said.toStdString();
    // The message names the file that could not be written.
    EXPECT_TRUE(said.contains(t.config.Paths().userFile)) << said.toStdString();
    if (GetParam() == AfterFailure::Cancel) {
        EXPECT_FALSE(Written());
        EXPECT_EQ(core.AnClOpts.ToBytes(), record);
        EXPECT_EQ(core.ColorState.CurStep, 7);
        return;
    }
    // Saving again once the file is free stores both edits, and restarts the cycle at step 1.
    const TAnClOptsRec out = WrittenRecord();
    EXPECT_EQ(out.ShiftRate(), 5);
    EXPECT_EQ(out.Shift(0), 9);
    EXPECT_EQ(core.AnClOpts.ToBytes(), out.ToBytes());
    EXPECT_EQ(core.ColorState.Shifts[0], 9);
    EXPECT_EQ(core.ColorState.CurStep, 1);
}
INSTANTIATE_TEST_SUITE_P(Then, AniColOptsFailedSave, ::testing::Values(AfterFailure::SaveAgain, AfterFailure::Cancel),
                         [](const ::testing::TestParamInfo<AfterFailure>& i) { return std::string(NameOf(i.param)); });

// While another writer holds the settings lock, the dialog keeps being painted and the test's
// timer keeps running; a second Save meanwhile does nothing, and the first stores the options
// once the lock is released.
TEST_F(AniColOptsTest, WaitingForTheLockKeepsTheDialogPaintedAndSavesOnce) {
    TAppCore& core = Core();
    t.config.SetLockWait(std::chrono::minutes(1));  // far more than the test needs: only a guard
    HeldSettingsLock lock(t.config.Paths().userFile);
    ASSERT_TRUE(lock.Held());
    QWidget owner;
    const LockedSaveSeen seen = SaveModalWhileLocked<TAniColOpts>(
        lock, [&] { RunAniColOpts(&owner, core); }, [](TAniColOpts& dlg) { dlg.RateSlider->setValue(5); });
    ExpectPaintedWhileWaitingAndSavedOnce(seen);
    // Waiting for the lock is not a failure, so the user is told nothing.
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    EXPECT_EQ(WrittenRecord().ShiftRate(), 5);
}

TEST_F(AniColOptsTest, SaveWithoutChangeWritesNothing) {
    TAppCore& core = Core();
    {
        TAniColOpts dlg(&core);
        dlg.Save();
        EXPECT_EQ(dlg.result(), kDialogAccept);
    }
    // With nothing changed the dialog still accepts, but stores nothing and leaves the cycle at
    // step 7.
    EXPECT_FALSE(Written());
    EXPECT_EQ(core.ColorState.CurStep, 7);
    EXPECT_TRUE(t.prompt.calls.empty());
}

TEST_F(AniColOptsTest, CancelLeavesStoreAndStateAsTheyWere) {
    TAppCore& core = Core();
    {
        TAniColOpts dlg(&core);
        dlg.ShiftFields[0]->setText("9");
        // Something else moves the cycle while the dialog is open; closing without a store puts
        // back what the dialog found.
        core.ColorState.CurStep = 40;
        core.ColorState.Shifts[1] = 17;
        dlg.Cancel();
        EXPECT_EQ(dlg.result(), kDialogCancel);
    }
    EXPECT_FALSE(Written());
    EXPECT_EQ(core.ColorState.CurStep, 7);
    // Cancel restores the state the dialog found when it opened: shift 1 from the stored record,
    // not the 17 set meanwhile.
    EXPECT_EQ(core.ColorState.Shifts[1], 1);
}

TEST_F(AniColOptsTest, UnlistedStepsValueGetsItsOwnEntry) {
    TAppCore& core = Core(StoredRecord(100));
    {
        TAniColOpts dlg(&core);
        // 100 is not among the three listed values, so it is added as a fourth entry and selected.
        ASSERT_EQ(dlg.StepsList->count(), 4);
        EXPECT_EQ(dlg.StepsList->currentText(), "100");
        dlg.ShiftFields[1]->setText("2");  // a change, so the record is stored
        dlg.Save();
    }
    const TAnClOptsRec out = WrittenRecord();
    EXPECT_EQ(out.Steps(), 100);
    EXPECT_EQ(out.Shift(1), 2);
}

TEST_F(AniColOptsTest, StepsOutOfRangeAreRefusedThenAnEmptySelectionTakes256) {
    TAppCore& core = Core();
    core.ColorState.Steps = 300;  // as a state that no reader checked would hold it
    TAniColOpts dlg(&core);
    // 300 is added as a fourth entry in the same way as 100.
    ASSERT_EQ(dlg.StepsList->count(), 4);
    EXPECT_EQ(dlg.StepsList->currentText(), "300");
    // The first Save refuses 300 as outside 1 to 256, clears the selection to -1 and focuses the
    // list. The second Save, finding no selection, takes 256 and accepts.
    dlg.Save();
    EXPECT_EQ(Messages(), QStringList{"Invalid Color Set Steps (1 - 256)!"});
    EXPECT_EQ(dlg.StepsList->currentIndex(), -1);
    EXPECT_EQ(dlg.focusWidget(), dlg.StepsList);
    EXPECT_NE(dlg.result(), kDialogAccept);
    EXPECT_FALSE(Written());

    dlg.Save();
    EXPECT_EQ(dlg.result(), kDialogAccept);
    const TAnClOptsRec out = WrittenRecord();
    EXPECT_EQ(out.Steps(), 256);
}

// One row per case: the texts typed into the red, green and blue fields.
struct ShiftCase {
    const char* name;
    const char* red;
    const char* green;
    const char* blue;
    int refused;  // the field focused again, -1 for none
};

class AniColOptsShifts : public AniColOptsTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(AniColOptsShifts, OutOfRangeIsRefusedWithTheFieldFocusedAgain) {
    const ShiftCase& c = GetParam();
    TAppCore& core = Core();
    TAniColOpts dlg(&core);
    const char* typed[3] = {c.red, c.green, c.blue};
    for (size_t i = 0; i < 3; ++i) dlg.ShiftFields[i]->setText(QString::fromLatin1(typed[i]));
    dlg.Save();
    if (c.refused < 0) {
        EXPECT_TRUE(t.prompt.calls.empty());
        EXPECT_EQ(dlg.result(), kDialogAccept);
        return;
    }
    EXPECT_EQ(Messages(), QStringList{"Invalid Shift (0 - 32)!"});
    EXPECT_NE(dlg.result(), kDialogAccept);
    EXPECT_FALSE(Written());
    ObEditNo* field = dlg.ShiftFields[size_t(c.refused)];
    EXPECT_EQ(dlg.focusWidget(), field);
    // The refused field gets back the value the color state holds. In red_33, field 0 returns to
    // "5" from the stored record.
    EXPECT_EQ(field->text(), QString::number(core.ColorState.Shifts[c.refused]));
}

// An empty field counts as out of range. When several fields are out of range, only the first,
// green here, is refused and focused, with a single message.
INSTANTIATE_TEST_SUITE_P(
    Fields, AniColOptsShifts,
    ::testing::Values(ShiftCase{"all_in_range", "32", "0", "7", -1}, ShiftCase{"red_33", "33", "1", "3", 0},
                      ShiftCase{"green_empty", "5", "", "3", 1}, ShiftCase{"blue_negative", "5", "1", "-1", 2},
                      ShiftCase{"first_refused_wins", "5", "40", "50", 1}),
    [](const ::testing::TestParamInfo<ShiftCase>& i) { return std::string(i.param.name); });

TEST_F(AniColOptsTest, RunsModallyOverItsOwner) {
    TAppCore& core = Core();
    QWidget owner;
    // This runs inside RunAniColOpts's modal loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TAniColOpts*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->RateSlider->setValue(3);
        dlg->SaveButton->click();
    });
    RunAniColOpts(&owner, core);
    EXPECT_EQ(WrittenRecord().ShiftRate(), 3);
}

TEST_F(AniColOptsTest, HelpShowsItsOwnPage) {
    // The help page exists in the resources, so a failure below is the dialog's.
    ASSERT_TRUE(QFile::exists(":/help/Vew600.htm"));
    TAppCore& core = Core();
    TAniColOpts dlg(&core);
    dlg.ShowHelp();
    ASSERT_TRUE(t.help.Window());
    EXPECT_EQ(t.help.Window()->windowTitle(), "Animate Colors Options");
    // The page's own text, not only its title, must come from the dialog's help.
    EXPECT_TRUE(t.help.Window()->toPlainText().contains("Steps Per Cycle"));
}

}  // namespace
