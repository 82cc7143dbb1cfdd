/*
 * Tests for the gallery options dialog, `TGalOpts`, run against a `TestCore` whose gallery record
 * has every field changed and an album whose surfaces, frame, door and border choices are set in
 * `SetUp`. Each test opens the dialog with a scripted colour picker and scripted file dialogs,
 * drives its controls or its stepper methods, then saves or cancels. It then checks three things:
 * the record bytes written under the saver key, the core's copy of the record, and the album's
 * options and `Modified` flag. Pattern pictures decode on workers, so tests call `Settle` before
 * looking at a preview that depends on one. Other tests cover failed and lock-delayed saves, the
 * look-driven sizes and colours, the modal entry point and help.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include "config/TGalOpts.h"
#include "config/spin_img_box.h"
#include "core/TAlbum.h"
#include "imglib/TDibImg.h"
#include "imglib/file_dialogs.h"
#include "tests/support/event_wait.h"
#include "tests/support/settings_faults.h"
#include "tests/support/test_core.h"
#include "widgets/ObButton.h"
#include "widgets/ObDrop.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObImgBox.h"
#include "widgets/ObLook.h"
#include "widgets/ObOpt.h"
#include "widgets/ObPanel.h"
#include "widgets/ObSlider.h"
#include "widgets/ObText.h"
#include "widgets/ObTitleBox.h"

namespace {

using OrbImgUt::TDibImg;

// Registry path under the current-user hive where a dialog save stores the "GalOpts" binary value
// that `Written` reads back.
const QString kSaverKey = QStringLiteral("software\\Orbanel\\TavroSS");

// A record as a save leaves it, with every field off its default and bytes that nothing reads.
TGalOptsRec SavedRecord() {
    // Starts from the defaults and changes each field, so a control that wrote back a value of its
    // own instead of the stored one would change the bytes.
    TGalOptsRec r = TGalOptsRec::Defaults();
    r.SetEngine('O');
    r.SetEngineCopy('O');
    r.SetMotionSmoothness(17);
    r.SetFieldOfView(30.0f);
    r.SetTexSize(512);
    r.SetHalfTexSize(256);
    r.SetQuality(2);
    r.SetTiling('r');
    r.SetVersion(440);
    r.SetTileDensity(11);
    r.SetMaxPhotos(18);
    r.SetHideNavBar(true);
    r.SetStyleEnabled(2, false);
    r.SetStyleEnabled(4, false);
    r.SetStyleEnabled(6, false);
    r.SetRelVelocity(3);
    r.SetViewSecs(9);
    // The slider position 7 is stored as 7 * 0.4 + 1 = 3.8; the dialog shows it again as 7 on
    // `ViewDistance`.
    r.SetViewDistance(float(7) * 0.4f + 1.0f);
    r.SetViewFromCenter(true);
    r.SetLookAt('f');
    r.SetViewPhotos(false);
    r.SetSoundEffects(true);
    r.SetHideTitles(false);
    r.SetSequence(1);
    // Bytes 59 and 64 onward are set to values no setter produces, so a save that rebuilt the
    // record from fields instead of keeping it would show up as a byte difference.
    r.data()[59] = 0x5A;
    // Each trailing byte gets its own value, 0xB0 plus its index kept to eight bits, so a shifted
    // or truncated copy also differs.
    for (size_t i = 64; i < TGalOptsRec::kSize; ++i) r.data()[i] = uint8_t(0xB0 + i);
    return r;
}

// Writes a w x h picture of one colour as PNG and returns its path.
QString WritePicture(const QString& path, int w, int h, const QColor& c) {
    // A 32-bit RGB image filled with one colour; the tests compare only sizes and presence, so the
    // colour just tells the files apart.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    EXPECT_TRUE(img.save(path, "PNG"));
    return path;
}

// Fixture with one core, one album and one set of scripted file dialogs per test; `t` owns the
// settings store, the temp folder, the prompt recorder and the help window the tests inspect.
class GalOptsTest : public ::testing::Test {
protected:
    // The core's record becomes `SavedRecord()`. The album gets surface colours 0x101010, 0x202020
    // and 0x303030 for ceiling, walls and floor, with no patterns, frame choice 'y', door 4 and
    // border 'o'.
    void SetUp() override {
        core = &t.Make();
        core->GalOpts = SavedRecord();
        album = std::make_unique<TAlbum>(core);
        album->Reset();
        TAlbumOpts& o = album->Opts;
        // Index i is the surface `Surface(i)`, matching `SurfPreviews[i]` in the dialog; turning
        // patterns and album use off makes every preview start on its plain colour.
        for (int i = 0; i < 3; ++i) {
            const auto surface = TAlbumOpts::Surface(i);
            o.SetSurfColor(surface, 0x101010u * uint32_t(i + 1));
            o.SetSurfPattern(surface, false);
            o.SetSurfUseAlbum(surface, false);
        }
        // 'y' shows as "Vary By Photo", door 4 as `DoorStep` 4 and 'o' as the border's "Random
        // Image", as `ControlsShowTheRecordAndTheAlbum` checks.
        o.SetFrameChoice('y');
        o.SetFrameColor(0x00336699);
        o.SetFrameWidth(7);
        o.SetDoorChoice(4);
        o.SetBorderChoice('o');
        o.SetBordersColor(0x00224466);
        o.SetShowFrames(true);
        o.SetShowBorders(false);
        o.SetAlternate(true);
    }

    // Builds the dialog directly, without the modal runner, so a test can call its methods and
    // read its controls before saving or cancelling.
    std::unique_ptr<TGalOpts> Open(TGalOpts::ColorPicker picker = {}) {
        // Without a picker given, every colour request answers "no colour", which is how a
        // cancelled picker reports.
        if (!picker) picker = [](QWidget*, const QColor&) { return std::optional<QColor>(); };
        auto dlg = std::make_unique<TGalOpts>(core, album.get(), files, picker);
        Settle(*dlg);
        return dlg;
    }
    // The surfaces' patterns decode on workers and come in through the event loop.
    static void Settle(const TGalOpts& dlg) {
        // Returns once no decode is pending; the label names what was awaited if the wait gives
        // up.
        TurnEventsUntil([&] { return !dlg.PatternsPending(); }, "the surfaces' patterns");
    }
    // Empty until a save succeeds, so tests use it to tell "nothing written" from "written".
    std::optional<QByteArray> Written() const {
        return t.config.QueryBinary(platform::Hive::CurrentUser, kSaverKey, "GalOpts", 80);
    }
    // Pictures go in the test's own temp folder, so names like "own.png" may repeat across tests.
    QString Picture(const QString& name, const QColor& c, int w = 40, int h = 30) {
        return WritePicture(t.dir.path() + "/" + name, w, h, c);
    }

    // Declared before `core` and `album` use it, and destroyed after them, since `core` points
    // into it.
    TestCore t;
    TAppCore* core = nullptr;
    std::unique_ptr<TAlbum> album;
    OrbImgUt::ScriptedFileDialogs files;
};

// Opening the dialog and saving without touching a control must reproduce the stored record byte
// for byte and leave the album alone.
TEST_F(GalOptsTest, RecordThroughTheControlsAndBackIsTheSameBytes) {
    const TAlbumOpts before = album->Opts;
    {
        auto dlg = Open();
        EXPECT_EQ(dlg->windowTitle(), "Gallery Options");
        // 688 x 515 is the unscaled size; the looks tests check that it scales under a larger
        // look.
        EXPECT_EQ(dlg->size(), QSize(688, 515));
        dlg->Save();
        EXPECT_EQ(dlg->result(), kDialogAccept);
    }
    ASSERT_TRUE(Written());
    // `Written()` runs the query again; the first call above only proves something was stored.
    EXPECT_EQ(*Written(), SavedRecord().ToBytes());
    // The core's in-memory record is updated along with the stored copy.
    EXPECT_EQ(core->GalOpts.ToBytes(), SavedRecord().ToBytes());
    // Nothing of the album changed: no companion file is due.
    EXPECT_FALSE(album->Modified);
    EXPECT_EQ(album->Opts.ToBytes(), before.ToBytes());
}

// Each control shows the value `SavedRecord` and `SetUp` put in.
TEST_F(GalOptsTest, ControlsShowTheRecordAndTheAlbum) {
    auto dlg = Open();
    // Engine 'O' checks OpenGL; the tiling 'r' below checks Repeat.
    EXPECT_TRUE(dlg->OpenGL->isChecked());
    EXPECT_FALSE(dlg->DirectX->isChecked());
    EXPECT_EQ(dlg->FieldOfView->currentText(), "30 Degrees");
    EXPECT_EQ(dlg->Resolution->currentText(), "Medium");
    // Quality 2 shows "Mediocre", sequence 1 "Sequential", and look-at 'f' "Motion Direction".
    EXPECT_EQ(dlg->Quality->currentText(), "Mediocre");
    EXPECT_EQ(dlg->Sequence->currentText(), "Sequential");
    EXPECT_EQ(dlg->MaxPhotos->currentText(), "18");
    EXPECT_EQ(dlg->TileDensity->currentText(), "11");
    EXPECT_EQ(dlg->LookAt->currentText(), "Motion Direction");
    EXPECT_TRUE(dlg->Repeat->isChecked());
    EXPECT_EQ(dlg->ViewSecs->text(), "9");
    // Distance 3.8 maps back to slider position 7, the inverse of `v * 0.4 + 1`.
    EXPECT_EQ(dlg->ViewDistance->value(), 7);
    EXPECT_EQ(dlg->ViewDistanceValue->Text(), "7");
    EXPECT_EQ(dlg->SmoothnessValue->Text(), "17");
    EXPECT_EQ(dlg->FrameWidthValue->Text(), "7");
    EXPECT_TRUE(dlg->Alternate->isChecked());
    // `Styles[i]` stands for style i + 1: style 2 was disabled, so `Styles[1]` is clear while
    // `Styles[0]` is set.
    EXPECT_TRUE(dlg->Styles[0]->isChecked());
    EXPECT_FALSE(dlg->Styles[1]->isChecked());
    EXPECT_EQ(dlg->FrameCaption->Text(), "Picture Frame Image");
    EXPECT_EQ(dlg->FrameBox->Name, "Vary By Photo");
    EXPECT_EQ(dlg->DoorStep, 4);
    EXPECT_EQ(dlg->BorderCaption->Text(), "Borders Image");
    EXPECT_EQ(dlg->BorderBox->Name, "Random Image");
    // Patterns are off for every surface, so each preview has no picture and shows the album
    // colour, 0x101010 times (i + 1).
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(dlg->SurfPreviews[size_t(i)]->Image());
        EXPECT_EQ(dlg->SurfPreviews[size_t(i)]->DefBkg, ColorFromRef(0x101010u * uint32_t(i + 1)));
    }
    // The value label follows the slider as it moves, not only at opening.
    dlg->Velocity->setValue(12);
    EXPECT_EQ(dlg->VelocityValue->Text(), "12");
}

// One drop-down case: a setter for the stored record, the dialog list to read through a pointer to
// member, and the entry it should show.
struct ListCase {
    const char* name;
    void (*set)(TGalOptsRec&);
    // A pointer to a `TGalOpts` member, so one test body can check any of the lists.
    ObDrop* TGalOpts::*list;
    const char* shown;  // empty: nothing selected
};

// Runs the fixture once for each `ListCase` below.
class GalOptsLists : public GalOptsTest, public ::testing::WithParamInterface<ListCase> {};

// A stored value with no exact entry selects a nearby one; a value that selects nothing must come
// back unchanged from a save.
TEST_P(GalOptsLists, StoredValueSelectsItsEntryAndSurvivesASave) {
    const ListCase& c = GetParam();
    c.set(core->GalOpts);
    const QByteArray stored = core->GalOpts.ToBytes();
    auto dlg = Open();
    EXPECT_EQ((dlg.get()->*c.list)->currentText(), QString::fromLatin1(c.shown));
    // Only the cases that show nothing go on to save: the stored value must survive, because no
    // entry was chosen to replace it.
    if (*c.shown) return;
    // An entry that shows nothing leaves the stored value alone.
    dlg->Save();
    ASSERT_TRUE(Written());
    EXPECT_EQ(*Written(), stored);
}

// Field of view picks 50 for 55, clamps 70 to 60 and 10 to 30. The maximum depends on the minimum:
// 20 shows "20" with the default minimum but "22" with a minimum of 10, and 21 shows "20".
// Out-of-range quality, sequence, density and maximum select nothing.
INSTANTIATE_TEST_SUITE_P(
    Values, GalOptsLists,
    ::testing::Values(
        ListCase{"fov_55", [](TGalOptsRec& r) { r.SetFieldOfView(55.0f); }, &TGalOpts::FieldOfView, "50 Degrees"},
        ListCase{"fov_70", [](TGalOptsRec& r) { r.SetFieldOfView(70.0f); }, &TGalOpts::FieldOfView, "60 Degrees"},
        ListCase{"fov_10", [](TGalOptsRec& r) { r.SetFieldOfView(10.0f); }, &TGalOpts::FieldOfView, "30 Degrees"},
        ListCase{"texture_700", [](TGalOptsRec& r) { r.SetTexSize(700); }, &TGalOpts::Resolution, "Medium"},
        ListCase{"texture_4096", [](TGalOptsRec& r) { r.SetTexSize(4096); }, &TGalOpts::Resolution, "High"},
        ListCase{"max_20_of_12", [](TGalOptsRec& r) { r.SetMaxPhotos(20); }, &TGalOpts::MaxPhotos, "20"},
        ListCase{"max_20_of_10",
                 [](TGalOptsRec& r) {
                     // The minimum is set before the maximum, so the maximum is checked against
                     // the new minimum.
                     r.SetMinPhotos(10);
                     r.SetMaxPhotos(20);
                 },
                 &TGalOpts::MaxPhotos, "22"},
        ListCase{"max_40", [](TGalOptsRec& r) { r.SetMaxPhotos(40); }, &TGalOpts::MaxPhotos, ""},
        ListCase{"max_odd", [](TGalOptsRec& r) { r.SetMaxPhotos(21); }, &TGalOpts::MaxPhotos, "20"},
        ListCase{"quality_0", [](TGalOptsRec& r) { r.SetQuality(0); }, &TGalOpts::Quality, ""},
        ListCase{"quality_9", [](TGalOptsRec& r) { r.SetQuality(9); }, &TGalOpts::Quality, ""},
        ListCase{"sequence_5", [](TGalOptsRec& r) { r.SetSequence(5); }, &TGalOpts::Sequence, ""},
        ListCase{"density_13", [](TGalOptsRec& r) { r.SetTileDensity(13); }, &TGalOpts::TileDensity, ""},
        ListCase{"look_at_other", [](TGalOptsRec& r) { r.SetLookAt('x'); }, &TGalOpts::LookAt, "Next Photo"}),
    [](const ::testing::TestParamInfo<ListCase>& i) { return std::string(i.param.name); });

// Changes every kind of control through clicks, keys, slider values and text, then checks what the
// saved record holds for each.
TEST_F(GalOptsTest, ChoicesReachTheRecord) {
    {
        auto dlg = Open();
        dlg->DirectX->click();
        EXPECT_TRUE(dlg->DirectX->isChecked());
        EXPECT_FALSE(dlg->OpenGL->isChecked());
        // The engine buttons act as radio buttons, so a second click leaves DirectX checked
        // instead of toggling it off.
        dlg->DirectX->click();  // the option already set stays set
        EXPECT_TRUE(dlg->DirectX->isChecked());
        // Same for tiling: Scale stays checked after two clicks, and Repeat is cleared.
        dlg->Scale->click();
        dlg->Scale->click();
        EXPECT_TRUE(dlg->Scale->isChecked());
        EXPECT_FALSE(dlg->Repeat->isChecked());
        // List keys are positions, not stored values: field of view key 2 saves 50, resolution key
        // 2 saves 1024/512, quality key 5 saves 6, max photos key 8 saves 28, density key 0 saves
        // 1, and look-at key 2 saves 'r'.
        dlg->FieldOfView->SetKey(2);
        dlg->Resolution->SetKey(2);
        dlg->Quality->SetKey(5);
        dlg->MaxPhotos->SetKey(8);
        dlg->TileDensity->SetKey(0);
        dlg->LookAt->SetKey(2);
        dlg->ViewDistance->setValue(11);
        dlg->Smoothness->setValue(1);
        dlg->ViewSecs->setText("25");
        dlg->Styles[5]->click();
        dlg->SaveButton->click();
        EXPECT_EQ(dlg->result(), kDialogAccept);
    }
    TGalOptsRec out;
    ASSERT_TRUE(Written() && out.Assign(*Written()));
    // DirectX saves as '9', and the engine copy follows the engine.
    EXPECT_EQ(out.Engine(), '9');
    EXPECT_EQ(out.EngineCopy(), '9');
    EXPECT_EQ(out.Tiling(), 's');
    EXPECT_EQ(out.FieldOfView(), 50.0f);
    EXPECT_EQ(out.TexSize(), 1024);
    EXPECT_EQ(out.HalfTexSize(), 512);
    EXPECT_EQ(out.Quality(), 6);
    EXPECT_EQ(out.MaxPhotos(), 28);
    EXPECT_EQ(out.TileDensity(), 1);
    EXPECT_EQ(out.LookAt(), 'r');
    // Slider position 11 is stored as 11 * 0.4 + 1 = 5.4, with the same float steps as the
    // expected value so exact equality holds.
    EXPECT_EQ(out.ViewDistance(), 11.0f * 0.4f + 1.0f);
    EXPECT_EQ(out.MotionSmoothness(), 1);
    EXPECT_EQ(out.ViewSecs(), 25);
    // Style 6 was disabled in `SavedRecord`; clicking `Styles[5]` turns it back on.
    EXPECT_TRUE(out.StyleEnabled(6));
    // The version is not a control and passes through unchanged.
    EXPECT_EQ(out.Version(), 440);
}

// A resolution left alone must not recompute the half size, and an emptied seconds field must not
// write zero.
TEST_F(GalOptsTest, UnchangedTextureAndEmptySecondsKeepTheStoredValues) {
    // 300 is deliberately not half of 512, so any recompute would show as 256.
    core->GalOpts.SetHalfTexSize(300);  // as another writer left it
    auto dlg = Open();
    // Empty text counts as "no value", keeping the stored 9 seconds.
    dlg->ViewSecs->clear();
    dlg->Save();
    TGalOptsRec out;
    ASSERT_TRUE(Written() && out.Assign(*Written()));
    EXPECT_EQ(out.TexSize(), 512);
    EXPECT_EQ(out.HalfTexSize(), 300);
    EXPECT_EQ(out.ViewSecs(), 9);
}

// Runs the failed-save test once for each way of going on after the failure.
class GalOptsFailedSave : public GalOptsTest, public ::testing::WithParamInterface<AfterFailure> {};

// A Save that cannot store the record says why and leaves the dialog open with its choices, the
// core's record and the album untouched: Save then stores the record and changes the album once
// the settings can be written, and Cancel leaves both as they were.
TEST_P(GalOptsFailedSave, KeepsTheDialogOpenWithItsChanges) {
    // Snapshots taken before the dialog opens, used to show the failed save left the core's record
    // and the album unchanged.
    const QByteArray record = core->GalOpts.ToBytes();
    const QByteArray opts = album->Opts.ToBytes();
    // Blocking the user settings file makes the first save fail; the blocker is passed on so the
    // helper can lift it before the second attempt.
    SettingsFileBlocked blocked(t.config.Paths().userFile);
    ASSERT_TRUE(blocked.Blocked());
    QWidget owner;
    // `RunGalOpts` shows the dialog modally, so the edits and checks run from inside that loop;
    // the second lambda runs once the failed save has returned to the still-open dialog.
    FailSaveThen<TGalOpts>(
        blocked, GetParam(), [&] { RunGalOpts(&owner, *core, *album, files); },
        [](TGalOpts& dlg) {
            dlg.DirectX->click();
            dlg.ShowBorders->click();
        },
        [&](TGalOpts& dlg) {
            EXPECT_TRUE(dlg.DirectX->isChecked());
            EXPECT_TRUE(dlg.ShowBorders->isChecked());
            EXPECT_EQ(core->GalOpts.ToBytes(), record);
            EXPECT_EQ(album->Opts.ToBytes(), opts);
            EXPECT_FALSE(album->Modified);
        });

    // One exclamation prompt names both the failure and the settings file that could not be
    // written.
    ASSERT_EQ(t.prompt.calls.size(), 1u);
    EXPECT_EQ(t.prompt.calls[0].kind, platform::RecordingPrompt::Kind::Exclamation);
    const QString said = t.prompt.calls[0].text;
    EXPECT_TRUE(said.startsWith("The gallery options could not be saved: ")) << said.toStdString();
    EXPECT_TRUE(said.contains(t.config.Paths().userFile)) << said.toStdString();
    // After Cancel nothing is stored, and the core's record and the album match the snapshots.
    if (GetParam() == AfterFailure::Cancel) {
        EXPECT_FALSE(Written());
        EXPECT_EQ(core->GalOpts.ToBytes(), record);
        EXPECT_EQ(album->Opts.ToBytes(), opts);
        EXPECT_FALSE(album->Modified);
        return;
    }
    // After Save again the DirectX choice made before the failure reaches the store and the core's
    // record, and the border change reaches the album.
    TGalOptsRec out;
    ASSERT_TRUE(Written() && out.Assign(*Written()));
    EXPECT_EQ(out.Engine(), '9');
    EXPECT_EQ(core->GalOpts.ToBytes(), out.ToBytes());
    EXPECT_TRUE(album->Opts.ShowBorders());
    EXPECT_TRUE(album->Modified);
}
// The test names come from `NameOf`, so each run is named after its follow-up step.
INSTANTIATE_TEST_SUITE_P(Then, GalOptsFailedSave, ::testing::Values(AfterFailure::SaveAgain, AfterFailure::Cancel),
                         [](const ::testing::TestParamInfo<AfterFailure>& i) { return std::string(NameOf(i.param)); });

// While another writer holds the settings lock the dialog keeps being painted; a second Save
// meanwhile does nothing, and the first goes through once the lock is released.
TEST_F(GalOptsTest, WaitingForTheLockKeepsTheDialogPaintedAndSavesOnce) {
    t.config.SetLockWait(std::chrono::minutes(1));  // far more than the test needs: only a guard
    // Holds the settings lock from outside the dialog, so the dialog's save has to wait for it.
    HeldSettingsLock lock(t.config.Paths().userFile);
    ASSERT_TRUE(lock.Held());
    QWidget owner;
    // The helper records what happened while the dialog waited; the only change is showing
    // borders, so the album result below proves which save went through.
    const LockedSaveSeen seen = SaveModalWhileLocked<TGalOpts>(
        lock, [&] { RunGalOpts(&owner, *core, *album, files); }, [](TGalOpts& dlg) { dlg.ShowBorders->click(); });
    // The dialog is repainted while it waits and the record is written once, with no prompt since
    // the wait ends in success.
    ExpectPaintedWhileWaitingAndSavedOnce(seen);
    EXPECT_TRUE(t.prompt.calls.empty());
    EXPECT_TRUE(Written());
    EXPECT_TRUE(album->Opts.ShowBorders());
}

// Cancel discards every kind of edit: an engine choice, a picked colour and a door step.
TEST_F(GalOptsTest, CancelWritesNothing) {
    const QByteArray record = core->GalOpts.ToBytes();
    const TAlbumOpts before = album->Opts;
    {
        // The picker answers red, so `PickColor(1)` really changes the dialog state before the
        // cancel.
        auto dlg = Open([](QWidget*, const QColor&) { return std::optional<QColor>(Qt::red); });
        dlg->DirectX->click();
        // Both the colour pick and the door step change only the dialog's copy until a save.
        dlg->PickColor(1);
        dlg->StepDoor(+1);
        dlg->CancelButton->click();
        EXPECT_EQ(dlg->result(), kDialogCancel);
    }
    EXPECT_FALSE(Written());
    EXPECT_EQ(core->GalOpts.ToBytes(), record);
    EXPECT_EQ(album->Opts.ToBytes(), before.ToBytes());
    EXPECT_FALSE(album->Modified);
}

// `DoorStep` -1 is "Black Doors", 0 "Random Image" with no picture, and 1 to 12 show the core's
// door images.
TEST_F(GalOptsTest, DoorStepperWalksFromBlackDoorsToDoorTwelveAndBack) {
    album->Opts.SetDoorChoice(0);
    auto dlg = Open();
    EXPECT_EQ(dlg->DoorBox->Name, "Black Doors");
    // A Down click moves the step one forward.
    dlg->DoorBox->Down->click();
    EXPECT_EQ(dlg->DoorBox->Name, "Random Image");
    EXPECT_FALSE(dlg->DoorBox->Image());
    // The preview is built from the core's door n, at the door's width and twice its height.
    for (int n = 1; n <= 12; ++n) {
        dlg->DoorBox->Down->click();
        ASSERT_EQ(dlg->DoorStep, n);
        const TDibImg* door = core->DoorImgs[size_t(n - 1)].get();
        ASSERT_TRUE(door) << n;
        const TDibImg* shown = dlg->DoorBox->Image();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(dlg->DoorBox->Name.isEmpty());
        ASSERT_EQ(shown->Width(), door->Width());
        // The top half is the door as it is, and the bottom half is it flipped: shown row h is the
        // door's last row, and shown row 2h - 1 its first.
        ASSERT_EQ(shown->Height(), 2 * door->Height());
        // The door on top, its mirror image below.
        const int h = door->Height(), rowBytes = 3 * door->Width();
        EXPECT_EQ(0, memcmp(shown->TopRow(0), door->TopRow(0), size_t(rowBytes))) << n;
        EXPECT_EQ(0, memcmp(shown->TopRow(2 * h - 1), door->TopRow(0), size_t(rowBytes))) << n;
        EXPECT_EQ(0, memcmp(shown->TopRow(h), door->TopRow(h - 1), size_t(rowBytes))) << n;
    }
    // 12 is the last door, so stepping on stays there.
    dlg->StepDoor(+1);
    EXPECT_EQ(dlg->DoorStep, 12);
    // More Up clicks than steps stop at -1 instead of wrapping.
    for (int i = 0; i < 20; ++i) dlg->DoorBox->Up->click();
    EXPECT_EQ(dlg->DoorStep, -1);
    EXPECT_EQ(dlg->DoorBox->Name, "Black Doors");
    EXPECT_FALSE(dlg->DoorBox->Image());

    // Step -1 saves as door choice 0.
    dlg->Save();
    EXPECT_EQ(album->Opts.DoorChoice(), 0);
}

// `BorderStep` -1 is "Borders Color", with the border colour as preview and no name; 0 is "Random
// Image"; and 1 to 9 are the core's border images.
TEST_F(GalOptsTest, BorderStepperWalksFromBorderColorToBorderNine) {
    album->Opts.SetBorderChoice(0);
    auto dlg = Open();
    EXPECT_EQ(dlg->BorderCaption->Text(), "Borders Color");
    EXPECT_TRUE(dlg->BorderBox->Name.isEmpty());
    EXPECT_EQ(dlg->BorderBox->DefBkg, ColorFromRef(0x00224466));
    // Already at -1, a step back stays there.
    dlg->StepBorder(-1);
    EXPECT_EQ(dlg->BorderStep, -1);
    // Stepping from the colour changes the caption to the image form.
    dlg->BorderBox->Down->click();
    EXPECT_EQ(dlg->BorderCaption->Text(), "Borders Image");
    EXPECT_EQ(dlg->BorderBox->Name, "Random Image");
    for (int n = 1; n <= 9; ++n) {
        dlg->BorderBox->Down->click();
        const TDibImg* border = core->BorderImgs[size_t(n - 1)].get();
        ASSERT_TRUE(border) << n;
        ASSERT_TRUE(dlg->BorderBox->Image());
        EXPECT_EQ(dlg->BorderBox->Image()->Width(), border->Width());
        EXPECT_EQ(0, memcmp(dlg->BorderBox->Image()->Pixels(), border->Pixels(), border->ImageBytes()));
    }
    // 9 is the last border, so the step stays at 9 and saves as choice 9.
    dlg->StepBorder(+1);
    EXPECT_EQ(dlg->BorderStep, 9);
    dlg->Save();
    EXPECT_EQ(album->Opts.BorderChoice(), 9);
    // Eleven steps back from 9 reach -1 and bring the colour caption back.
    for (int i = 0; i < 11; ++i) dlg->StepBorder(-1);
    EXPECT_EQ(dlg->BorderStep, -1);
    EXPECT_EQ(dlg->BorderCaption->Text(), "Borders Color");
}

// `FrameStep` 0 is "Solid Color", 1 "Vary By Gallery", 2 "Vary By Photo", and 3 to 15 frames 1 to
// 13.
TEST_F(GalOptsTest, FrameStepperWalksFromSolidColorToFrameThirteen) {
    album->Opts.SetFrameChoice(0);
    auto dlg = Open();
    EXPECT_EQ(dlg->FrameCaption->Text(), "Picture Frame Color");
    EXPECT_EQ(dlg->FrameBox->Name, "Solid Color");
    EXPECT_EQ(dlg->FrameBox->DefBkg, ColorFromRef(0x00336699));
    // Up at the first step stays at 0.
    dlg->FrameBox->Up->click();
    EXPECT_EQ(dlg->FrameStep, 0);
    // Leaving the colour shows black behind the name instead of the frame colour.
    dlg->FrameBox->Down->click();
    EXPECT_EQ(dlg->FrameCaption->Text(), "Picture Frame Image");
    EXPECT_EQ(dlg->FrameBox->Name, "Vary By Gallery");
    EXPECT_EQ(dlg->FrameBox->DefBkg, QColor(Qt::black));
    dlg->FrameBox->Down->click();
    EXPECT_EQ(dlg->FrameBox->Name, "Vary By Photo");
    // The preview is one strip of corner height: a square corner of h x h pixels, then the side
    // piece.
    for (int n = 1; n <= 13; ++n) {
        dlg->FrameBox->Down->click();
        const TDibImg* corner = core->FrameCorners[size_t(n - 1)].get();
        const TDibImg* side = core->FrameSides[size_t(n - 1)].get();
        ASSERT_TRUE(corner && side) << n;
        const TDibImg* shown = dlg->FrameBox->Image();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(dlg->FrameBox->Name.isEmpty());
        const int h = corner->Height();
        // The width checks let the row compares below read 3 bytes per pixel without running past
        // the end.
        ASSERT_EQ(shown->Width(), h + side->Width());
        ASSERT_EQ(shown->Height(), h);
        // Corner piece first, then the side piece.
        EXPECT_EQ(0, memcmp(shown->TopRow(0), corner->TopRow(0), size_t(3 * h))) << n;
        EXPECT_EQ(0, memcmp(shown->TopRow(0) + 3 * h, side->TopRow(0), size_t(3 * side->Width()))) << n;
    }
    // Frame 13 is the last: one step back shows frame 12 again.
    dlg->StepFrame(+1);
    // The step stays on frame 13 (step 15) and saves as choice 13; step 14 is frame 12.
    dlg->Save();
    EXPECT_EQ(album->Opts.FrameChoice(), 13);
    dlg->StepFrame(-1);
    EXPECT_EQ(dlg->FrameStep, 14);
    // Twenty steps back go past step 0 and stop at "Solid Color".
    for (int i = 0; i < 20; ++i) dlg->StepFrame(-1);
    EXPECT_EQ(dlg->FrameBox->Name, "Solid Color");
}

// A stored frame, door and border choice, the steps the dialog should open at, and the choices a
// save stores back.
struct ChoiceCase {
    const char* name;
    uint8_t frame, door, border;
    int frameStep, doorStep, borderStep;
    uint8_t frameSaved, doorSaved, borderSaved;
};

class GalOptsChoices : public GalOptsTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Maps stored choices to steps and back. `Modified` is set only when a saved choice differs from
// the stored one.
TEST_P(GalOptsChoices, StoredChoicesBecomeStepsAndGoBack) {
    const ChoiceCase& c = GetParam();
    album->Opts.SetFrameChoice(c.frame);
    album->Opts.SetDoorChoice(c.door);
    album->Opts.SetBorderChoice(c.border);
    auto dlg = Open();
    EXPECT_EQ(dlg->FrameStep, c.frameStep);
    EXPECT_EQ(dlg->DoorStep, c.doorStep);
    EXPECT_EQ(dlg->BorderStep, c.borderStep);
    dlg->Save();
    EXPECT_EQ(album->Opts.FrameChoice(), c.frameSaved);
    EXPECT_EQ(album->Opts.DoorChoice(), c.doorSaved);
    EXPECT_EQ(album->Opts.BorderChoice(), c.borderSaved);
    // Unknown choices are replaced on save, so only those cases mark the album modified.
    const bool same = c.frame == c.frameSaved && c.door == c.doorSaved && c.border == c.borderSaved;
    EXPECT_EQ(album->Modified, !same);
}

// Frame 'o' opens at step 1 and 'y' at 2, and an image choice n at n + 2. Door and border 'o' open
// at 0. Out-of-range values 14, 13 and 10 open on the vary or random step, and save 'y' for the
// frame and 'o' for the door and border.
INSTANTIATE_TEST_SUITE_P(
    Values, GalOptsChoices,
    ::testing::Values(ChoiceCase{"none", 0, 0, 0, 0, -1, -1, 0, 0, 0},
                      ChoiceCase{"vary_and_random", 'o', 'o', 'o', 1, 0, 0, 'o', 'o', 'o'},
                      ChoiceCase{"by_photo", 'y', 12, 9, 2, 12, 9, 'y', 12, 9},
                      ChoiceCase{"first_images", 1, 1, 1, 3, 1, 1, 1, 1, 1},
                      ChoiceCase{"last_frame", 13, 5, 5, 15, 5, 5, 13, 5, 5},
                      ChoiceCase{"unknown_values", 14, 13, 10, 2, 0, 0, 'y', 'o', 'o'}),
    [](const ::testing::TestParamInfo<ChoiceCase>& i) { return std::string(i.param.name); });

// Five colour requests are each answered "no colour", and none of them may change the frame, the
// border, the walls pattern or the album.
TEST_F(GalOptsTest, CancelledPickerChangesNothing) {
    const QString pattern = Picture("wall.png", Qt::green);
    album->Opts.SetSurfPattern(TAlbumOpts::kWalls, true);
    album->SurfPatterns[1] = pattern.toUtf8();
    album->Opts.SetFrameChoice(5);
    album->Opts.SetBorderChoice(3);
    int asked = 0;
    auto dlg = Open([&asked](QWidget*, const QColor&) {
        ++asked;
        return std::optional<QColor>();
    });
    ASSERT_TRUE(dlg->SurfPreviews[1]->Image());
    // Indices 0, 1, 2, 11 and 22 all reach the picker; frame 5 and border 3 stay on their image
    // steps (frame step 5 + 2 = 7).
    for (int i : {0, 1, 2, 11, 22}) dlg->PickColor(i);
    EXPECT_EQ(asked, 5);
    // The frame step derives as 5 + 2 = 7 from choice 5, as in `GalOptsChoices`.
    EXPECT_EQ(dlg->FrameStep, 7);
    EXPECT_EQ(dlg->FrameCaption->Text(), "Picture Frame Image");
    EXPECT_EQ(dlg->BorderStep, 3);
    EXPECT_EQ(dlg->BorderCaption->Text(), "Borders Image");
    EXPECT_TRUE(dlg->SurfPreviews[1]->Image());
    EXPECT_TRUE(dlg->SurfUsePattern[1]);
    dlg->Save();
    EXPECT_FALSE(album->Modified);
}

// A chosen colour switches the frame and border to their colour forms, and a surface from its
// pattern to the colour.
TEST_F(GalOptsTest, ChosenColorsReplaceFrameBorderAndPattern) {
    const QString pattern = Picture("floor.png", Qt::green);
    album->Opts.SetSurfPattern(TAlbumOpts::kFloor, true);
    album->SurfPatterns[2] = pattern.toUtf8();
    album->Opts.SetFrameChoice(5);
    album->Opts.SetBorderChoice(3);
    std::vector<QColor> starts;
    auto dlg = Open([&starts](QWidget*, const QColor& start) {
        starts.push_back(start);
        return std::optional<QColor>(QColor(10, 20, 30));
    });
    // Frame choice 5 gives way to "Solid Color" with the picked colour behind it.
    dlg->FrameColorButton->click();
    EXPECT_EQ(dlg->FrameCaption->Text(), "Picture Frame Color");
    EXPECT_EQ(dlg->FrameBox->Name, "Solid Color");
    EXPECT_EQ(dlg->FrameBox->DefBkg, QColor(10, 20, 30));
    // One step on from the colour goes to "Vary By Gallery", which saves as 'o'.
    dlg->FrameBox->Down->click();
    EXPECT_EQ(dlg->FrameBox->Name, "Vary By Gallery");
    dlg->BorderColorButton->click();
    EXPECT_EQ(dlg->BorderCaption->Text(), "Borders Color");
    EXPECT_EQ(dlg->BorderBox->DefBkg, QColor(10, 20, 30));
    dlg->SurfColorButtons[2]->click();
    EXPECT_FALSE(dlg->SurfPreviews[2]->Image());
    EXPECT_EQ(dlg->SurfPreviews[2]->DefBkg, QColor(10, 20, 30));
    EXPECT_FALSE(dlg->UseAlbumPattern[2]->isChecked());
    // Index 3 answers no control, so the picker is not called and `starts` keeps three entries.
    dlg->PickColor(3);  // no such target
    ASSERT_EQ(starts.size(), 3u);
    // Each picker opens on the current colour of its target: the frame, the border and the floor's
    // 0x303030.
    EXPECT_EQ(starts[0], ColorFromRef(0x00336699));
    EXPECT_EQ(starts[1], ColorFromRef(0x00224466));
    EXPECT_EQ(starts[2], ColorFromRef(0x303030));

    // The same chosen colour lands in all three targets, and border choice 0 means the colour
    // form.
    dlg->Save();
    const uint32_t chosen = ColorToRef(QColor(10, 20, 30));
    EXPECT_TRUE(album->Modified);
    EXPECT_EQ(album->Opts.FrameColor(), chosen);
    EXPECT_EQ(album->Opts.FrameChoice(), 'o');
    EXPECT_EQ(album->Opts.BordersColor(), chosen);
    EXPECT_EQ(album->Opts.BorderChoice(), 0);
    EXPECT_EQ(album->Opts.SurfColor(TAlbumOpts::kFloor), chosen);
    EXPECT_FALSE(album->Opts.SurfPattern(TAlbumOpts::kFloor));
    // The pattern file stays named; the surface only stops showing it.
    EXPECT_EQ(album->SurfPatterns[2], pattern.toUtf8());
}

// Each surface starts from its own source: its own file at full size, the album background, or its
// colour when the file cannot be read.
TEST_F(GalOptsTest, SurfacePatternsAtStart) {
    const QString own = Picture("own.png", Qt::blue, 20, 10);
    auto bkg = std::make_unique<TDibImg>();
    // An 8 x 6 background makes the walls preview width tell the album's picture from the 20-pixel
    // own file.
    ASSERT_TRUE(bkg->CreateDib(8, 6, 0, 0));
    album->BkgImg = std::move(bkg);
    album->Opts.SetSurfPattern(TAlbumOpts::kCeiling, true);  // own pattern file
    album->SurfPatterns[0] = own.toUtf8();
    album->Opts.SetSurfPattern(TAlbumOpts::kWalls, true);  // the album's pattern
    album->Opts.SetSurfUseAlbum(TAlbumOpts::kWalls, true);
    album->Opts.SetSurfPattern(TAlbumOpts::kFloor, true);  // a file that cannot be read
    album->SurfPatterns[2] = (t.dir.path() + "/missing.png").toUtf8();
    auto dlg = Open();
    ASSERT_TRUE(dlg->SurfPreviews[0]->Image());
    // A 20-pixel file stays at 20, so small pictures keep their size.
    EXPECT_EQ(dlg->SurfPreviews[0]->Image()->Width(), 20);  // not reduced
    EXPECT_FALSE(dlg->UseAlbumPattern[0]->isChecked());
    ASSERT_TRUE(dlg->SurfPreviews[1]->Image());
    EXPECT_EQ(dlg->SurfPreviews[1]->Image()->Width(), 8);
    EXPECT_TRUE(dlg->UseAlbumPattern[1]->isChecked());
    EXPECT_FALSE(dlg->SurfPreviews[2]->Image());
    EXPECT_EQ(dlg->SurfPreviews[2]->DefBkg, ColorFromRef(0x303030));
}

// With no album background, "Use Album Pattern" cannot stay checked: the surface shows its colour,
// and the save clears both pattern flags.
TEST_F(GalOptsTest, AlbumPatternWithoutBackgroundShowsTheColorAndStaysClear) {
    album->Opts.SetSurfPattern(TAlbumOpts::kCeiling, true);
    album->Opts.SetSurfUseAlbum(TAlbumOpts::kCeiling, true);
    auto dlg = Open();
    EXPECT_FALSE(dlg->SurfPreviews[0]->Image());
    EXPECT_FALSE(dlg->UseAlbumPattern[0]->isChecked());

    // Clicking it with no background leaves the box clear and shows no picture.
    dlg->UseAlbumPattern[0]->click();
    EXPECT_FALSE(dlg->UseAlbumPattern[0]->isChecked());
    EXPECT_FALSE(dlg->SurfPreviews[0]->Image());

    // With its own pattern the surface falls back to that.
    const QString own = Picture("own.png", Qt::blue);
    // The dialog's own file list is set directly, so unchecking on the walls has a file to fall
    // back on.
    dlg->SurfPatterns[1] = own.toUtf8();
    dlg->UseAlbumPattern[1]->click();
    Settle(*dlg);
    EXPECT_FALSE(dlg->UseAlbumPattern[1]->isChecked());
    EXPECT_TRUE(dlg->SurfPreviews[1]->Image());
    EXPECT_TRUE(dlg->SurfUsePattern[1]);

    dlg->Save();
    EXPECT_FALSE(album->Opts.SurfUseAlbum(TAlbumOpts::kCeiling));
    EXPECT_FALSE(album->Opts.SurfPattern(TAlbumOpts::kCeiling));
    EXPECT_TRUE(album->Modified);
}

// Turning "Use Album Pattern" on shows the album background at once, and the save drops the
// surface picture loaded earlier.
TEST_F(GalOptsTest, UseAlbumPatternTakesTheBackgroundAndSaveDropsTheOldPicture) {
    auto bkg = std::make_unique<TDibImg>();
    ASSERT_TRUE(bkg->CreateDib(8, 6, 0, 0));
    album->BkgImg = std::move(bkg);
    // An empty image stands for an earlier load; after the save it must be gone.
    album->SurfImgs[2] = std::make_unique<TDibImg>();  // what a show had loaded for the floor
    auto dlg = Open();
    dlg->UseAlbumPattern[2]->click();
    EXPECT_TRUE(dlg->UseAlbumPattern[2]->isChecked());
    ASSERT_TRUE(dlg->SurfPreviews[2]->Image());
    EXPECT_EQ(dlg->SurfPreviews[2]->Image()->Width(), 8);
    dlg->Save();
    EXPECT_TRUE(album->Opts.SurfUseAlbum(TAlbumOpts::kFloor));
    EXPECT_TRUE(album->Opts.SurfPattern(TAlbumOpts::kFloor));
    // The old picture came from the old source, so it is cleared for a later load from the album
    // background.
    EXPECT_FALSE(album->SurfImgs[2]);
    EXPECT_TRUE(album->Modified);
}

// "Use Album Pattern" cleared falls back to the surface's own file, which shows as a pattern only
// if it reads. A Save while its decode is on its way stores what the decode says, not a pattern
// for a file that may not read; Cancel meanwhile stores nothing.
TEST_F(GalOptsTest, SaveWhileTheOwnPatternDecodesWaitsForItsOutcome) {
    // Three runs of one setup on a fresh dialog: an unreadable file, a readable one, and a Save
    // followed by Cancel while the decode is pending.
    const QString good = Picture("own.png", Qt::green, 60, 40);
    QFile broken(t.dir.path() + "/broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    struct Case {
        const char* name;
        QString file;
        bool cancel;
        bool pattern;  // stored
    };
    // `pattern` is the walls' pattern flag after the dialog closes: only a file that reads stays a
    // pattern; the cancelled case keeps the flags it started with.
    const Case cases[] = {
        {"unreadable", broken.fileName(), false, false},
        {"readable", good, false, true},
        {"cancelled", broken.fileName(), true, true},
    };
    // Each run first restores the album's walls settings and clears `Modified`, since the run
    // before may have saved over them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bkg = std::make_unique<TDibImg>();
        ASSERT_TRUE(bkg->CreateDib(8, 6, 0, 0));
        album->BkgImg = std::move(bkg);
        album->Opts.SetSurfPattern(TAlbumOpts::kWalls, true);
        album->Opts.SetSurfUseAlbum(TAlbumOpts::kWalls, true);
        album->SurfPatterns[1] = c.file.toUtf8();
        // Cleared, so each run's `Modified` check reflects only its own dialog.
        album->Modified = false;
        auto dlg = Open();
        ASSERT_TRUE(dlg->UseAlbumPattern[1]->isChecked());
        dlg->UseAlbumPattern[1]->click();
        // Unchecking starts a decode of the own file; until it reports, whether the walls use a
        // pattern is not known.
        ASSERT_TRUE(dlg->PatternUseUndecided());
        if (c.cancel) {
            // A Save while the decode is pending is held, and the Cancel that follows wins over
            // it.
            dlg->Save();
            dlg->CancelButton->click();
        } else {
            dlg->SaveButton->click();
        }
        // A held save leaves `result()` at 0 and the album unchanged until the decode reports.
        EXPECT_EQ(dlg->result(), c.cancel ? kDialogCancel : 0) << "saved before the decode said";
        EXPECT_FALSE(album->Modified);
        // `Settle` waits for the decode; the extra event turn lets the held save finish and close
        // the dialog.
        Settle(*dlg);
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg->result(), c.cancel ? kDialogCancel : kDialogAccept);
        EXPECT_EQ(album->Opts.SurfPattern(TAlbumOpts::kWalls), c.pattern);
        EXPECT_EQ(album->Opts.SurfUseAlbum(TAlbumOpts::kWalls), c.cancel);
        EXPECT_EQ(album->Modified, !c.cancel);
    }
}

// A pattern file comes from the open-image dialog, which opens in the shared "Patterns" folder the
// first time and at the last chosen file after that.
TEST_F(GalOptsTest, SelectPatternAsksAndShowsThePicture) {
    const QString chosen = Picture("tiles.png", Qt::yellow, 300, 280);
    // Answers are used in order: the first request is cancelled, the second returns the picture.
    files.AnswerCancel();
    files.AnswerFile(chosen);
    album->SurfImgs[0] = std::make_unique<TDibImg>();
    auto dlg = Open();
    // A cancelled choice leaves the ceiling without a picture.
    dlg->SurfPatternButtons[0]->click();  // cancelled
    ASSERT_EQ(files.openImageAsks.size(), 1u);
    EXPECT_EQ(files.openImageAsks[0].title, "Select Pattern Image");
    EXPECT_EQ(files.openImageAsks[0].folder, core->CommonDir + "Patterns");
    EXPECT_TRUE(files.openImageAsks[0].file.isEmpty());
    EXPECT_FALSE(dlg->SurfPreviews[0]->Image());

    // Choosing a file clears a checked "Use Album Pattern": the chosen file takes over.
    dlg->UseAlbumPattern[0]->setChecked(true);
    dlg->SelectPattern(0);
    Settle(*dlg);
    ASSERT_EQ(files.openImageAsks.size(), 2u);
    ASSERT_TRUE(dlg->SurfPreviews[0]->Image());
    EXPECT_EQ(dlg->SurfPreviews[0]->Image()->Width(), 300);
    EXPECT_FALSE(dlg->UseAlbumPattern[0]->isChecked());

    // The next choice starts at the file just chosen.
    dlg->SelectPattern(0);
    // The third request uses the file chosen before as its start and the temp folder as its
    // folder.
    ASSERT_EQ(files.openImageAsks.size(), 3u);
    EXPECT_EQ(files.openImageAsks[2].file, chosen);
    EXPECT_EQ(files.openImageAsks[2].folder, t.dir.path());

    dlg->Save();
    EXPECT_EQ(album->SurfPatterns[0], chosen.toUtf8());
    EXPECT_TRUE(album->Opts.SurfPattern(TAlbumOpts::kCeiling));
    EXPECT_FALSE(album->SurfImgs[0]);  // loaded from the old file
    EXPECT_TRUE(album->Modified);
}

// With no pattern file for the surface, the open-image dialog starts at the album background's
// file, in that file's folder.
TEST_F(GalOptsTest, SelectPatternStartsAtTheAlbumBackground) {
    // The path only sets where the dialog starts; no file is made for it.
    album->BkgPattern = (t.dir.path() + "/bkg/stone.png").toUtf8();
    auto dlg = Open();
    dlg->SelectPattern(1);
    ASSERT_EQ(files.openImageAsks.size(), 1u);
    EXPECT_EQ(files.openImageAsks[0].file, t.dir.path() + "/bkg/stone.png");
    EXPECT_EQ(files.openImageAsks[0].folder, t.dir.path() + "/bkg");
}

// A chosen path that cannot be decoded drops the earlier picture and shows the walls colour
// 0x202020.
TEST_F(GalOptsTest, AnUnreadablePatternLeavesTheSurfaceOnItsColor) {
    const QString good = Picture("good.png", Qt::cyan);
    files.AnswerFile(good);
    // No file is written at this path, so its decode fails.
    files.AnswerFile(t.dir.path() + "/broken.png");
    auto dlg = Open();
    dlg->SelectPattern(1);
    Settle(*dlg);
    ASSERT_TRUE(dlg->SurfPreviews[1]->Image());
    dlg->SelectPattern(1);
    Settle(*dlg);
    // A failed decode clears the surface's picture instead of keeping the previous one.
    EXPECT_FALSE(dlg->SurfPreviews[1]->Image());
    EXPECT_EQ(dlg->SurfPreviews[1]->DefBkg, ColorFromRef(0x202020));
}

// A photo taken as a pattern would hold the dialog while it decodes: the picture comes from a
// worker, the surface shows its colour until then, a colour picked meanwhile stays, and a dialog
// closed meanwhile does not wait for it.
TEST_F(GalOptsTest, SurfacePatternDecodesOnAWorkerAndAColourPickedMeanwhileStays) {
    // Three choices of the same large picture: one decodes, one is overtaken by a colour, and one
    // is still pending when the dialog is destroyed.
    const QString pattern = Picture("tiles.png", Qt::yellow, 300, 280);
    for (int i = 0; i < 3; ++i) files.AnswerFile(pattern);
    auto dlg = Open([](QWidget*, const QColor&) { return std::optional<QColor>(QColor(10, 20, 30)); });
    dlg->SelectPattern(1);
    // The decode has not ended when the choice returns, so the preview is still empty.
    EXPECT_TRUE(dlg->PatternsPending()) << "decoded before the choice returned";
    EXPECT_FALSE(dlg->SurfPreviews[1]->Image());
    Settle(*dlg);
    ASSERT_TRUE(dlg->SurfPreviews[1]->Image());

    dlg->SelectPattern(1);
    ASSERT_TRUE(dlg->PatternsPending());
    // Picking a colour while the decode is pending ends the wait at once.
    dlg->SurfColorButtons[1]->click();
    EXPECT_FALSE(dlg->PatternsPending());
    // Any result that arrives late is still ignored: the colour stays and the surface does not use
    // a pattern.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg->SurfPreviews[1]->Image());
    EXPECT_FALSE(dlg->SurfUsePattern[1]);
    EXPECT_EQ(dlg->SurfPreviews[1]->DefBkg, QColor(10, 20, 30));

    dlg->SelectPattern(1);
    ASSERT_TRUE(dlg->PatternsPending());
    // Destroying the dialog while a decode is pending must not wait for it.
    dlg.reset();
}

// Sets a look for one test; `TearDown` puts back 'W' at size 'n', so sizes and colours do not
// carry over to later tests.
class GalOptsLooks : public GalOptsTest {
protected:
    void TearDown() override { SetLook('W', 'n'); }
    static void SetLook(char look, char size) {
        // Every look test uses the same three colours, so only the look and size letters differ.
        ObSetLook(look, size, false, true, QColor(0x83, 0x83, 0x83), Qt::black, QColor(0xAB, 0xAB, 0xAB));
    }
};

// Under a larger size every box takes its `BaseRect` scaled by the look, and the captions and
// buttons stay bold.
TEST_F(GalOptsLooks, LargerSizeScalesEveryBoxAndKeepsTheBoldFonts) {
    SetLook('S', 'l');
    ASSERT_NE(ObLook().ObScaleX, 1.0f);
    auto dlg = Open();
    // The dialog's 688 x 515 is scaled the same way as its children.
    EXPECT_EQ(dlg->size(), QSize(ObScaleX(688), ObScaleY(515)));
    // The list covers panels, previews, steppers, a check box, a drop-down and a button, so each
    // kind of widget is checked.
    for (QWidget* w : std::initializer_list<QWidget*>{dlg->StructureBox, dlg->StylesBox, dlg->SurfBoxes[2],
                                                      dlg->DoorsBox, dlg->ButtonPanel, dlg->SurfPreviews[1],
                                                      dlg->DoorBox, dlg->Styles[3], dlg->LookAt, dlg->SaveButton})
        EXPECT_EQ(w->geometry(), ObScaleRect(dynamic_cast<ObWidget*>(w)->BaseRect)) << w->metaObject()->className();
    EXPECT_TRUE(dlg->SaveButton->font().bold());
    EXPECT_TRUE(dlg->VelocityValue->font().bold());
    EXPECT_FALSE(dlg->Styles[0]->font().bold());
    // The spin buttons keep to the right edge, the picture to the rest.
    EXPECT_EQ(dlg->DoorBox->Down->geometry().right(), dlg->DoorBox->width() - 2);
    EXPECT_EQ(dlg->DoorBox->ShownSize().width(), dlg->DoorBox->width() - 2 - ObScaleX(12));

    EXPECT_EQ(dlg->Background, SColorPaper());
    EXPECT_EQ(dlg->StructureBox->Bkg, SColorFace());
    EXPECT_EQ(dlg->StylesBox->Bkg, SColorPaper());
    EXPECT_EQ(dlg->StylesBox->Caption().Paper(), SColorFace());
    ASSERT_EQ(dlg->ExploreBox->Frames().size(), 1u);
    EXPECT_EQ(dlg->ExploreBox->Frames()[0], ObFrame::ThinOutset);
}

// Look 'C' at normal size keeps 688 x 515 and takes its colours from `ObLook()`: colour 3 for the
// background and the box bodies, colour 1 for the button panel and captions.
TEST_F(GalOptsLooks, AlbumLookTakesItsColors) {
    SetLook('C', 'n');
    auto dlg = Open();
    EXPECT_EQ(dlg->size(), QSize(688, 515));
    EXPECT_EQ(dlg->Background, ObLook().ObLookColor3);
    EXPECT_EQ(dlg->ButtonPanel->Bkg, ObLook().ObLookColor1);
    EXPECT_EQ(dlg->TilingBox->Bkg, ObLook().ObLookColor3);
    EXPECT_EQ(dlg->TilingBox->Caption().Paper(), ObLook().ObLookColor1);
}

// `RunGalOpts` returns only when its modal loop ends, so the edits are queued to run once that
// loop starts.
TEST_F(GalOptsTest, RunsModallyOverItsOwnerAndSaves) {
    QWidget owner;
    // A zero-delay timer fires from inside the modal loop, where the dialog is the active modal
    // widget.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TGalOpts*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        // Frames were shown in `SetUp`, so this click hides them, and the save must carry that to
        // the album.
        dlg->ShowFrames->click();
        dlg->SaveButton->click();
    });
    RunGalOpts(&owner, *core, *album, files);
    EXPECT_TRUE(Written());
    EXPECT_FALSE(album->Opts.ShowFrames());
    EXPECT_TRUE(album->Modified);
}

// The Help button opens its page in the core's help window under the dialog's title.
TEST_F(GalOptsTest, HelpShowsItsOwnPage) {
    // The page is read from the built-in resources; the check stops the test early if it is
    // missing.
    ASSERT_TRUE(QFile::exists(":/help/Gal800.htm"));
    auto dlg = Open();
    dlg->HelpButton->click();
    ASSERT_TRUE(t.help.Window());
    EXPECT_EQ(t.help.Window()->windowTitle(), "Gallery Options");
    EXPECT_TRUE(t.help.Window()->toPlainText().contains("Use Album Pattern"));
}

}  // namespace
