/*
 * Runs the folder-selection dialog on a small tree made under the fixture's files (Music with
 * Jazz/Live, Jazz/Studio and Rock, plus two plain files) and checks what it lists, selects and
 * hands back. Click moves the list's current item without opening it, Key sends a single key
 * press, and Listed reads the names under the list's root from the dialog's model. The listing
 * fills in later, so checks on it wait with WaitFor. Each test runs the dialog through RunModal,
 * with a script acting on the open dialog and a lambda calling Execute with the in-out folder. The
 * last test goes through QtFileDialogs and reaches the dialog via a queued timer.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

#include <set>

#include "imglib/TSelDirDlg.h"
#include "imglib/qt_file_dialogs.h"
#include "tests/imglib/dialog_test_util.h"

using OrbImgUt::TImgCtx;
using OrbImgUt::TSelDirDlg;
using dialogtest::RunModal;
using dialogtest::Touch;
using dialogtest::WaitFor;

namespace {

class SelectFolder : public ::testing::Test, public dialogtest::CtxFixture {
protected:
    // mkpath also creates Music and Music/Jazz; the two files give the listing something it must
    // leave out.
    SelectFolder() {
        for (const char* sub : {"Music/Jazz/Live", "Music/Jazz/Studio", "Music/Rock"}) QDir(Files()).mkpath(sub);
        Touch(File("Music/notes.txt"));
        Touch(File("Music/Jazz/cover.jpg"));
    }
    QString Music() const { return File("Music"); }

    // A click on an item of the list, without opening it.
    static void Click(TSelDirDlg& dlg, const QString& path) {
        // ClearAndSelect moves the current item, which the selection text follows, but sends no
        // activation, so the folder is not opened.
        dlg.List->selectionModel()->setCurrentIndex(dlg.Model->index(path), QItemSelectionModel::ClearAndSelect);
    }
    static void Key(QWidget* w, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent delivers the press at once to that widget, whatever has focus.
        QApplication::sendEvent(w, &press);
    }
    static std::set<QString> Listed(TSelDirDlg& dlg) {
        std::set<QString> names;
        const QModelIndex root = dlg.List->rootIndex();
        // Only direct children of the root index are counted; rows appear as the model loads,
        // hence WaitFor around every use.
        for (int r = 0; r < dlg.Model->rowCount(root); ++r) names.insert(dlg.Model->index(r, 0, root).data().toString());
        return names;
    }
};

TEST_F(SelectFolder, FollowsNavigationAndClicksAndReturnsTheSelection) {
    TSelDirDlg dlg(nullptr, ctx.get());
    QString folder = Music();
    const bool ok = RunModal(dlg, [&] {
        EXPECT_EQ(dlg.SelectionText(), Music()) << "the start folder is the selection before any click";
        // Folders only: the file in Music is not listed.
        EXPECT_TRUE(WaitFor([&] { return Listed(dlg) == std::set<QString>{"Jazz", "Rock"}; }));
        Click(dlg, File("Music/Jazz"));
        EXPECT_EQ(dlg.SelectionText(), File("Music/Jazz"));
        // Return in the list opens the current item, which then becomes both the shown folder and
        // the selection.
        Key(dlg.List, Qt::Key_Return);  // opens it
        EXPECT_EQ(dlg.CurrentFolder(), File("Music/Jazz"));
        EXPECT_EQ(dlg.SelectionText(), File("Music/Jazz"));
        EXPECT_TRUE(WaitFor([&] { return Listed(dlg) == std::set<QString>{"Live", "Studio"}; }));
        Click(dlg, File("Music/Jazz/Live"));
        EXPECT_EQ(dlg.SelectionText(), File("Music/Jazz/Live"));
        EXPECT_TRUE(dlg.isVisible()) << "a click selects without ending the dialog";
        dlg.SelectButton->click();
    }, [&] { return dlg.Execute(folder, "Audio Play Directory", false, nullptr); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(folder, File("Music/Jazz/Live"));
}

TEST_F(SelectFolder, TypedNameAndEnterReturnTheSelectionNotTheName) {
    TSelDirDlg dlg(nullptr, ctx.get());
    QString folder = Music();
    const bool ok = RunModal(dlg, [&] {
        Click(dlg, File("Music/Rock"));
        dlg.NameBox->setText("notes.txt");
        dlg.NameBox->setFocus();
        // Return in the name box ends the dialog with the clicked folder; the typed file name is
        // not returned.
        Key(dlg.NameBox, Qt::Key_Return);
    }, [&] { return dlg.Execute(folder, "Audio Play Directory", false, nullptr); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(folder, File("Music/Rock"));
}

TEST_F(SelectFolder, OpeningAnotherFolderSelectsIt) {
    TSelDirDlg dlg(nullptr, ctx.get());
    QString folder = File("Music/Jazz");
    RunModal(dlg, [&] {
        dlg.OpenFolder(Music());
        dlg.accept();
    }, [&] { return dlg.Execute(folder, "Audio Play Directory", false, nullptr); });
    EXPECT_EQ(folder, Music());
}

// The script never ends the dialog with a choice, so the caller's folder keeps the missing path
// even though the selection shows another one.
TEST_F(SelectFolder, AMissingStartFolderGivesWayToTheFolderShown) {
    TSelDirDlg dlg(nullptr, ctx.get());
    const QString gone = File("Gone");
    QString folder = gone;
    RunModal(dlg, [&] {
        EXPECT_NE(dlg.SelectionText(), gone) << "the listed folder is a real one and replaces it";
        EXPECT_TRUE(TImgCtx::DirFound(dlg.SelectionText()));
    }, [&] { return dlg.Execute(folder, "Audio Play Directory", false, nullptr); });
    EXPECT_EQ(folder, gone);
}

// The box, the caller's flag and how the dialog ends.
TEST_F(SelectFolder, SubDirectoryBoxAndFlag) {
    // Worked rows: Select and Clear end with true and Cancel with false; Clear empties the folder.
    // The box starts ticked from the flag only when shown; the flag takes the box's state on
    // Select or Clear when the box is shown, and keeps its value when the box is hidden or on
    // Cancel.
    enum class End { Select, Clear, Cancel };
    const struct {
        const char* name;
        bool option;
        bool flagIn;
        bool tick;  // toggle the box while the dialog is open
        End end;
        bool visible;
        bool startsTicked;
        bool result;
        QString folder;  // what the caller's folder holds afterwards ("Music" relative to the files)
        bool flagOut;
    } cases[] = {
        {"hidden_select", false, true, false, End::Select, false, false, true, "Music", true},
        {"hidden_clear", false, false, false, End::Clear, false, false, true, "", false},
        {"shown_ticked", true, true, false, End::Select, true, true, true, "Music", true},
        {"shown_toggled_select", true, false, true, End::Select, true, false, true, "Music", true},
        {"shown_toggled_clear", true, false, true, End::Clear, true, false, true, "", true},
        {"shown_toggled_cancel", true, false, true, End::Cancel, true, false, false, "Music", false},
        {"shown_unticked_cancel", true, true, true, End::Cancel, true, true, false, "Music", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSelDirDlg dlg(nullptr, ctx.get());
        QString folder = Music();
        // Passed by pointer, so the check inside the script sees whether the dialog writes it
        // early.
        bool flag = c.flagIn;
        const bool ok = RunModal(dlg, [&] {
            EXPECT_EQ(dlg.SubDirsBox->isVisible(), c.visible);
            EXPECT_EQ(dlg.SubDirsBox->isChecked(), c.startsTicked);
            if (c.tick) dlg.SubDirsBox->click();
            EXPECT_EQ(flag, c.flagIn) << "the flag waits for the dialog's end";
            switch (c.end) {
            case End::Select: dlg.SelectButton->click(); break;
            case End::Clear:
                dlg.ClearButton->click();
                EXPECT_EQ(dlg.SelectionText(), "");
                break;
            case End::Cancel: dlg.CancelButton->click(); break;
            }
            EXPECT_FALSE(dlg.isVisible()) << "the dialog ends at once";
        }, [&] { return dlg.Execute(folder, "Audio Play Directory", c.option, &flag); });
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ(folder, c.folder.isEmpty() ? QString() : File(c.folder));
        EXPECT_EQ(flag, c.flagOut);
    }
}

// A path of thousands of characters, deeper than any real one, neither widens the dialog nor hides
// the chosen folder's own name: both paths are shortened, keeping their ends.
TEST_F(SelectFolder, LongPathsKeepTheDialogsSizeAndShowTheFolderName) {
    // Segments of 200 letters, a different letter each, are added until the path reaches 2900
    // characters, then a final name with a non-ASCII letter is added.
    QString deep = Files();
    for (int i = 0; deep.size() < 2900; ++i) deep += '/' + QString(200, QChar('a' + i % 26));
    deep += QString::fromUtf8("/Konzert-Mitschnitte Grünewald");
    ASSERT_GE(deep.size(), 3000);
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QDir().mkpath(deep + "/Live"));

    // The size with a short path, box shown, is the reference the long-path dialog must match.
    QSize shortSize;
    {
        TSelDirDlg dlg(nullptr, ctx.get());
        QString folder = Music();
        RunModal(dlg, [&] { shortSize = dlg.size(); },
                 [&] { return dlg.Execute(folder, "Audio Play Directory", true, nullptr); });
    }
    TSelDirDlg dlg(nullptr, ctx.get());
    QString folder = deep;
    const bool ok = RunModal(dlg, [&] {
        EXPECT_EQ(dlg.size(), shortSize) << "the dialog keeps its own size";
        const QRect screen = dlg.screen()->availableGeometry();
        EXPECT_LE(dlg.frameGeometry().width(), screen.width());
        for (QPushButton* b : {dlg.SelectButton, dlg.CancelButton, dlg.ClearButton}) {
            EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
            EXPECT_TRUE(dlg.rect().contains(QRect(b->mapTo(&dlg, QPoint(0, 0)), b->size())))
                << b->text().toStdString();
        }
        for (const QString& shown : {dlg.SelectionText(), dlg.FolderText()}) {
            // Shortening keeps the first three characters and then an ellipsis, so both ends of
            // the path stay visible.
            EXPECT_TRUE(shown.startsWith(deep.left(3) + "...")) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QString::fromUtf8("/Konzert-Mitschnitte Grünewald"))) << shown.toStdString();
        }
        // A click on a sub-folder shows its name in turn.
        EXPECT_TRUE(WaitFor([&] { return Listed(dlg) == std::set<QString>{"Live"}; }));
        Click(dlg, deep + "/Live");
        // After the click the shortened text ends with the new sub-folder, its parent's name still
        // in view.
        EXPECT_TRUE(dlg.SelectionText().endsWith(QString::fromUtf8("Grünewald/Live"))) << dlg.SelectionText().toStdString();
        EXPECT_EQ(dlg.size(), shortSize);
        dlg.SelectButton->click();
    }, [&] { return dlg.Execute(folder, "Audio Play Directory", true, nullptr); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(folder, deep + "/Live") << "the whole path comes back, not the shortened one";
}

// After Clear has ended the dialog, a later OpenFolder must not bring back a selection, neither in
// the text nor in Selection.
TEST_F(SelectFolder, ClearedDialogIgnoresLaterNotifications) {
    TSelDirDlg dlg(nullptr, ctx.get());
    QString folder = Music();
    RunModal(dlg, [&] { dlg.ClearButton->click(); },
             [&] { return dlg.Execute(folder, "Audio Play Directory", false, nullptr); });
    dlg.OpenFolder(File("Music/Rock"));
    EXPECT_EQ(dlg.SelectionText(), "");
    EXPECT_TRUE(dlg.Selection.isEmpty());
}

}  // namespace

namespace {

// The interface the program's windows use runs the same dialog and hands back its answer.
TEST_F(SelectFolder, ThroughTheDialogInterface) {
    // The interface runs the same dialog on the fixture's context.
    OrbImgUt::QtFileDialogs dialogs(*ctx);
    const struct {
        bool tick;
        bool select;
        OrbImgUt::FolderChoice want;
    } cases[] = {
        {true, true, {true, File("Music/Rock"), true}},
        {true, false, {false, {}, false}},
    };
    for (const auto& c : cases) {
        // Queued before the blocking SelectFolder call, this runs once the modal dialog's event
        // loop starts and finds the dialog as the active modal widget; its ASSERT leaves only the
        // lambda.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TSelDirDlg*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dlg);
            Click(*dlg, File("Music/Rock"));
            if (c.tick) dlg->SubDirsBox->click();
            (c.select ? dlg->SelectButton : dlg->CancelButton)->click();
        });
        const OrbImgUt::FolderChoice got =
            dialogs.SelectFolder(nullptr, {Music(), "Audio Play Directory", true, false});
        EXPECT_EQ(got.ok, c.want.ok);
        // On cancel only ok is checked; the folder and flag are then not compared.
        if (got.ok) {
            EXPECT_EQ(got.folder, c.want.folder);
            EXPECT_EQ(got.includeSubDirs, c.want.includeSubDirs);
        }
    }
}

}  // namespace
