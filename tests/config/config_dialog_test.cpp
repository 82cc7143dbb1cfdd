/*
 * Tests for the screensaver configuration window TTavSSCfg: stored records and albums must show in
 * its controls, edited controls must become the stored bytes, a Save must keep the settings file
 * whole when the store fails part-way, and the layout must fit every look and screen size.
 * ConfigDialogTest builds each window from a TestCore (settings store, prompt, help, temporary
 * folder) and from TCfgDialogs factories whose file and colour dialogs answer from a script.
 * Values must be stored before Make, because the window reads them when it is built. Make then
 * waits on Settle until the pattern preview's worker is done, and the helpers read back what Save
 * wrote.
 */
#include "config/TTavSSCfg.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <deque>
#include <QFile>
#include <QImage>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>

#include "config/TGalOpts.h"
#include "core/TAlbum.h"
#include "core/TSaverSettings.h"
#include "imglib/TDibImg.h"
#include "imglib/file_dialogs.h"
#include "tests/support/event_wait.h"
#include "tests/support/album_file.h"
#include "tests/support/child_process.h"
#include "tests/support/settings_faults.h"
#include "tests/support/test_core.h"
#include "tools/lib/album_writer.h"
#include "widgets/ObButton.h"
#include "widgets/ObDrop.h"
#include "widgets/ObEditNo.h"
#include "widgets/ObLook.h"
#include "widgets/ObOpt.h"
#include "widgets/ObPanel.h"
#include "widgets/ObText.h"
#include "widgets/ObTitleBox.h"

using platform::Hive;

namespace {

// Screen sizes handed to the window through its environment; LookAndSize expects a 510 x 540
// window for the first and 1020 x 1114 for the second.
constexpr QSize kSmallScreen(800, 600);    // size class 'n'
constexpr QSize kLargeScreen(1700, 1400);  // size class 'e'

// Each test gets a fresh TestCore, so stored values, prompts and files never carry over from one
// test to the next.
class ConfigDialogTest : public ::testing::Test {
protected:
    // The colour picker answers from colourAnswers (cancelled when empty) and records its start.
    void SetUp() override {
        // Each new window calls this factory once; files is repointed at the set just made, so
        // after Make it scripts the answers of the current window only.
        dialogs.fileDialogs = [this](TAppCore&) {
            auto scripted = std::make_unique<OrbImgUt::ScriptedFileDialogs>();
            files = scripted.get();
            return scripted;
        };
        // The start colour is recorded before the answer is chosen, so offered also counts
        // openings that end in a cancel.
        dialogs.pickColor = [this](QWidget*, const QColor& start) {
            offered.push_back(start);
            if (colourAnswers.empty()) return std::optional<QColor>();
            const std::optional<QColor> answer = colourAnswers.front();
            colourAnswers.pop_front();
            return answer;
        };
    }
    // The window is destroyed before the global look is reset, so a test that changed the look
    // (LookAndSize, LooksColourTheGroups) cannot leak it into the next.
    void TearDown() override {
        dialog.reset();
        ObSetLook('W', 'n', false, true, QColor(0x83, 0x83, 0x83), Qt::black, QColor(0xAB, 0xAB, 0xAB));
    }

    // Any earlier window is destroyed first, so at most one exists and files never points into a
    // dead window; the screen lambda is what the window sees as the screen size.
    TTavSSCfg& Make(QSize screen = kSmallScreen) {
        dialog.reset();
        dialog = std::make_unique<TTavSSCfg>(
            TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, [screen] { return std::optional(screen); }},
            dialogs);
        Settle();
        return *dialog;
    }
    // The pattern's preview decodes on a worker and comes in through the event loop.
    void Settle() {
        // Turns the event loop until the window has no preview pending, so tests see the decoded
        // pattern rather than a half-done state.
        TurnEventsUntil([&] { return !dialog->PreviewPending(); }, "the pattern's preview");
    }
    const TTavSSCfg::Controls& C() const { return dialog->Ctl(); }

    // Writes a test album into the temporary folder and returns its path, which tests store as
    // "TavrFile".
    QString Album(const QString& name, const albumfile::AlbumDesc& desc = {}) {
        return WriteTestAlbum(t.dir.filePath(name), desc);
    }
    // ASSERT inside a void helper ends only the helper, not the calling test.
    void Store(const char* name, const QByteArray& bytes) { ASSERT_TRUE(t.config.SetBinary(kSaverKey, name, bytes)); }
    void StoreText(const char* name, const QString& text) { ASSERT_TRUE(t.config.SetString(kSaverKey, name, text)); }
    // A missing value reads as an empty array, which is how SaveWithoutChangeWritesNothing tells
    // that no record was written.
    QByteArray Stored(const char* name, int size) const {
        return t.config.QueryBinary(Hive::CurrentUser, kSaverKey, name, size).value_or(QByteArray());
    }
    QString StoredText(const char* name) const {
        return t.config.QueryString(Hive::CurrentUser, kSaverKey, name).value_or(QString());
    }
    // An empty result means the file could not be opened, as when a folder has taken its place.
    QByteArray UserFile() const {
        QFile f(t.config.Paths().userFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A pattern file whose column x has red x and whose row y has green y.
    QString Pattern(const QString& name, int w, int h) {
        // Every pixel records its own position: pixel (95, 0) is qRgb(95, 0, 99), which lets
        // PatternPreviewIsTiledCentred tell which tile column lands at each canvas point.
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x, y, 99));
        const QString path = t.dir.filePath(name);
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    // Texts of every prompt the window showed, in the order shown.
    std::vector<QString> Messages() const {
        std::vector<QString> texts;
        for (const auto& c : t.prompt.calls) texts.push_back(c.text);
        return texts;
    }

    TestCore t;
    OrbImgUt::ScriptedFileDialogs* files = nullptr;  // the window's, made with it
    TCfgDialogs dialogs;
    // Answered from the front, one per opening; a std::nullopt entry is an explicit cancel, and an
    // empty deque also cancels.
    std::deque<std::optional<QColor>> colourAnswers;
    // The start colour of every picker opening, in order.
    std::vector<QColor> offered;
    std::unique_ptr<TTavSSCfg> dialog;
};

// Space-separated hex makes a failed comparison show which byte differs.
std::string Hex(const QByteArray& b) { return b.toHex(' ').toStdString(); }

TEST_F(ConfigDialogTest, StoredRecordsShowInTheControls) {
    // Both records are built with the same setters the window stores with, and each value is then
    // checked in its control; IncludeSubDirs has no control and shows in d.SubDirs.
    TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(440);
    cfg.SetShowType(2);
    cfg.SetSequence(1);
    cfg.SetShowSecs(9);
    cfg.SetShowTitles(true);
    cfg.SetAnimImage(true);
    cfg.SetColorSecs(30);
    Store("TavSSCfg", cfg.ToBytes());
    TTavAVCfgRec av = TTavAVCfgRec::Defaults();
    av.SetPlayAudio(false);
    av.SetLoop(true);
    av.SetShowAudioPlayer(true);
    av.SetAudioSource('C');
    av.SetAudioTiming('C');
    av.SetRandomSeq(false);
    av.SetPlayVideos(false);
    av.SetShowVideoControls(true);
    av.SetIncludeSubDirs(true);
    Store("TavAVCfg", av.ToBytes());

    TTavSSCfg& d = Make();
    EXPECT_FALSE(C().albumPages->isChecked());
    EXPECT_FALSE(C().individualPhotos->isChecked());
    EXPECT_TRUE(C().exploreGalleries->isChecked());
    EXPECT_EQ(C().sequence->currentText(), "Sequential - Begin Random");
    EXPECT_EQ(C().showSecs->text(), "9");
    EXPECT_TRUE(C().showTitles->isChecked());
    EXPECT_TRUE(C().imageColors->isChecked());
    EXPECT_FALSE(C().backgroundColors->isChecked());
    EXPECT_EQ(C().colorSecs->text(), "30");

    EXPECT_FALSE(C().playAudio->isChecked());
    EXPECT_TRUE(C().loop->isChecked());
    EXPECT_TRUE(C().showAudioPlayer->isChecked());
    EXPECT_FALSE(C().albumAudios->isChecked());
    EXPECT_TRUE(C().audioCd->isChecked());
    EXPECT_FALSE(C().playDirectory->isChecked());
    EXPECT_FALSE(C().playWithPhotos->isChecked());
    EXPECT_TRUE(C().playContinuously->isChecked());
    EXPECT_FALSE(C().randomSequence->isChecked());
    EXPECT_FALSE(C().playVideos->isChecked());
    EXPECT_TRUE(C().showVideoControls->isChecked());
    EXPECT_TRUE(d.SubDirs);
}

struct TypeCase {
    int stored;
    // Stored values outside 0..2 still check exactly one option: -1 shows Individual Photos and 3
    // shows Explore Galleries.
    int shownIndex;  // 0 Album Pages, 1 Individual Photos, 2 Explore Galleries
};
class StoredShowType : public ConfigDialogTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(StoredShowType, SetsExactlyOneOption) {
    TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(440);
    cfg.SetShowType(GetParam().stored);
    Store("TavSSCfg", cfg.ToBytes());
    Make();
    const ObOpt* opts[] = {C().albumPages, C().individualPhotos, C().exploreGalleries};
    // Exactly the expected one of the three options is checked, the rest clear.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(opts[i]->isChecked(), i == GetParam().shownIndex) << i;
}
INSTANTIATE_TEST_SUITE_P(Types, StoredShowType,
                         ::testing::Values(TypeCase{0, 0}, TypeCase{1, 1}, TypeCase{-1, 1}, TypeCase{2, 2},
                                           TypeCase{3, 2}));

TEST_F(ConfigDialogTest, AudioSourceLettersAndPlayModes) {
    struct Row {
        char source, timing;
        int sourceIndex;
        bool continuous;
    };
    // Source 'P' checks Play Directory and 'C' Audio CD, while any other letter falls back to
    // Album Audios; timing 'C' means Play Continuously, any other letter Play With Photos.
    for (const Row r : {Row{'P', 'P', 2, false}, Row{'C', 'C', 1, true}, Row{'F', 'x', 0, false},
                        Row{'x', 'C', 0, true}}) {
        TTavAVCfgRec av = TTavAVCfgRec::Defaults();
        av.SetAudioSource(r.source);
        av.SetAudioTiming(r.timing);
        Store("TavAVCfg", av.ToBytes());
        // Each Make replaces the previous window, so every row reads its own stored record.
        Make();
        const ObOpt* sources[] = {C().albumAudios, C().audioCd, C().playDirectory};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(sources[i]->isChecked(), i == r.sourceIndex) << r.source << i;
        EXPECT_EQ(C().playContinuously->isChecked(), r.continuous) << r.timing;
        EXPECT_EQ(C().playWithPhotos->isChecked(), !r.continuous) << r.timing;
    }
}

TEST_F(ConfigDialogTest, ControlsBecomeTheStoredBytes) {
    const QString playDir = t.dir.filePath("music");
    ASSERT_TRUE(QDir().mkpath(playDir));
    Store("TavSSCfg", TTavSSCfgRec::Defaults(440).ToBytes());
    Store("TavAVCfg", TTavAVCfgRec::Defaults().ToBytes());
    Make();
    C().individualPhotos->click();
    C().sequence->SetKey(2);
    C().showSecs->setText("12");
    C().showTitles->click();
    C().backgroundColors->click();
    C().colorSecs->setText("45");
    C().loop->click();
    C().showAudioPlayer->click();
    C().playContinuously->click();
    C().randomSequence->click();
    C().playVideos->click();
    C().showVideoControls->click();
    // The expected record below has SetAudioSource('P') and SetIncludeSubDirs(true), so taking
    // this folder with the sub-folder choice set also switches the source and keeps that choice.
    files->AnswerFolder(playDir, true);
    C().selectPlayDir->click();
    C().save->click();

    // The expected records start from the defaults stored above and apply one setter per control
    // changed, so any extra byte the window writes shows in the hex comparison.
    TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(440);
    cfg.SetShowType(1);
    cfg.SetSequence(2);
    cfg.SetShowSecs(12);
    cfg.SetShowTitles(true);
    cfg.SetAnimBkg(true);
    cfg.SetColorSecs(45);
    // 28 and 16 are the sizes asked for when reading the two records back.
    EXPECT_EQ(Hex(Stored("TavSSCfg", 28)), Hex(cfg.ToBytes()));
    TTavAVCfgRec av = TTavAVCfgRec::Defaults();
    av.SetLoop(true);
    av.SetShowAudioPlayer(true);
    av.SetAudioTiming('C');
    av.SetRandomSeq(false);
    av.SetPlayVideos(false);
    av.SetShowVideoControls(true);
    av.SetAudioSource('P');
    av.SetIncludeSubDirs(true);
    EXPECT_EQ(Hex(Stored("TavAVCfg", 16)), Hex(av.ToBytes()));
    EXPECT_EQ(StoredText("AudPlayDir"), playDir);
    // Exit code 1 after a good Save, and the window hides.
    EXPECT_EQ(dialog->ExitCode(), 1);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ConfigDialogTest, AFailedWriteIsReportedAndTheDialogStaysOpenToRetry) {
    // A settings file to start from: the dialog's start writes none.
    StoreText("TavrFile", Album("One.tvb"));
    Make();
    const QString file = t.config.Paths().userFile;
    const QByteArray good = UserFile();
    // A folder where the settings file belongs can be neither read nor replaced.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    C().exploreGalleries->click();
    C().save->click();
    // Exit code 0 after the failed Save: the window stays open, and exactly one message names the
    // file.
    EXPECT_EQ(dialog->ExitCode(), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].startsWith("The settings could not be saved to \"" + file + "\""))
        << Messages()[0].toStdString();

    // Putting the old bytes back in place of the folder lets the second Save go through without
    // reopening the window.
    ASSERT_TRUE(QDir().rmdir(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(good);
    f.close();
    C().save->click();
    EXPECT_EQ(dialog->ExitCode(), 1);
    // The first four bytes are checked against 2, the value Explore Galleries is stored as (see
    // TypeCase), so the retried Save wrote the new choice.
    EXPECT_EQ(Stored("TavSSCfg", 28).left(4), QByteArray("\2\0\0\0", 4));
}

// While another writer holds the settings lock the window keeps being painted; a second Save
// meanwhile neither saves nor ends the window, and the first goes through once the lock is released.
TEST_F(ConfigDialogTest, WaitingForTheLockKeepsTheWindowPaintedAndSavesOnce) {
    Make();
    dialog->show();
    // The lock wait only bounds the test; the helper releases the lock long before a minute has
    // passed.
    t.config.SetLockWait(std::chrono::minutes(1));  // far more than the test needs: only a guard
    HeldSettingsLock lock(t.config.Paths().userFile);
    ASSERT_TRUE(lock.Held());
    C().exploreGalleries->click();
    // SaveWhileLocked and ExpectPaintedWhileWaitingAndSavedOnce carry out the sequence described
    // above; afterwards no message may have been shown and the record must hold the new show type.
    ExpectPaintedWhileWaitingAndSavedOnce(SaveWhileLocked(*dialog, *C().save, lock));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(dialog->ExitCode(), 1);
    EXPECT_EQ(Stored("TavSSCfg", 28).left(4), QByteArray("\2\0\0\0", 4));
}

// One Save against a store that fails part-way: the settings file holds either its old bytes
// exactly or every new value, and the message gives the system's reason with the folder's or
// file's name. Each case runs in a child process, whose limits, user and mounts die with it.
struct SaveCase {
    const char* name;
    // Run in the child before Save; an empty answer or "skip: why".
    std::function<std::string(const QString& folder, const QString& file, const QByteArray& old)> setUp;
    // The system's text expected after ": " in the message, such as "Permission denied".
    const char* reason;  // nullptr: the Save succeeds
};
// Makes gtest print the case's name instead of raw bytes for a struct that holds a std::function.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// The same text serves as both the mount's source and its file system type, for example "tmpfs",
// mounted over the folder.
bool Mount(const QString& folder, const char* type, unsigned long flags, const char* options) {
    return mount(type, QFile::encodeName(folder).constData(), type, flags, options) == 0;
}

// Rewrites the old settings file onto the freshly mounted folder; a short write skips the case
// rather than failing it.
std::string PutBack(const QString& file, const QByteArray& old) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(old) == old.size() ? "" : "skip: cannot write the old file";
}

// Every case except room_enough leaves the store failing in one way; the expected reason is
// matched against the system's text in the message.
const SaveCase kSaveCases[] = {
    {"room_enough", [](const QString&, const QString&, const QByteArray&) { return std::string(); }, nullptr},
    // The old file fits in the first of two pages, the new one does not.
    {"disk_fills_part_way",
     [](const QString& folder, const QString& file, const QByteArray& old) {
         // Private mounts keep the tmpfs inside the child, so it vanishes when the child ends.
         if (!childproc::PrivateMounts()) return std::string("skip: no private mounts here");
         // size=8k gives the mount two 4 KiB pages; the old file, asserted under 4096 bytes, fits
         // in the first.
         if (!Mount(folder, "tmpfs", 0, "size=8k")) return std::string("skip: cannot mount an 8 KiB tmpfs");
         return PutBack(file, old);
     },
     "No space left on device"},
    {"read_only_mount",
     [](const QString& folder, const QString&, const QByteArray&) {
         if (!childproc::PrivateMounts()) return std::string("skip: no private mounts here");
         const QByteArray at = QFile::encodeName(folder);
         // A bind mount cannot be made read-only in one call: the folder is first bound onto
         // itself, then remounted with MS_RDONLY.
         if (mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0 ||
             mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
             return std::string("skip: cannot mount the folder read-only");
         return std::string();
     },
     "Read-only file system"},
    {"read_only_folder",
     [](const QString& folder, const QString& file, const QByteArray&) {
         // The file stays writable by its owner while the folder loses every write bit, so the
         // failure comes from the folder, whose name the message must then carry.
         const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
         const auto enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
         if (!QFile::setPermissions(file, readable | QFile::WriteOwner) ||
             !QFile::setPermissions(folder, readable | enterable))
             return std::string("skip: cannot change the folder's mode");
         // Root writes anywhere: the child gives up root for a user the modes do bind.
         if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
             return std::string("skip: running as root and cannot become another user");
         return std::string();
     },
     "Permission denied"},
    {"file_size_limit",
     [](const QString&, const QString&, const QByteArray&) {
         // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
         // child.
         signal(SIGXFSZ, SIG_IGN);
         // Soft limit 4096 bytes, hard limit unlimited: the old file is under the limit, only the
         // new one crosses it.
         const rlimit limit{4096, RLIM_INFINITY};
         return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? std::string() : std::string("skip: cannot limit file sizes");
     },
     "File too large"},
};

class SaveUnderFailure : public ConfigDialogTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveUnderFailure, LeavesTheOldBytesOrAllNewValuesAndSaysWhy) {
    const SaveCase& c = GetParam();
    // A settings file to start from: the dialog's start writes none.
    StoreText("TavrFile", Album("One.tvb"));
    Make();
    const QString file = t.config.Paths().userFile;
    // The folder is taken from the file's path because several cases change the folder itself, not
    // the file.
    const QString folder = QFileInfo(file).absolutePath();
    const QByteArray old = UserFile();
    ASSERT_FALSE(old.isEmpty());
    ASSERT_LT(old.size(), 4096) << "the old file must fit where the new one does not";
    // Long enough that the new file outgrows one page and the size limit.
    const QString playDir = "/music/" + QString(6000, 'p');
    // The lambda's returned string is what the child sends back; the store changes made inside the
    // child stay out of the parent process.
    const std::string got = childproc::InChild([&] {
        // A setUp that returns text ends the child early with that text, "skip: ..." or an error.
        if (std::string why = c.setUp(folder, file, old); !why.empty()) return why;
        C().exploreGalleries->click();
        C().showSecs->setText("77");
        // Setting PlayDir directly gives the 6000-character path without going through a folder
        // dialog.
        dialog->PlayDir = playDir;
        C().save->click();
        const QByteArray now = UserFile();
        TTavSSCfgRec cfg;
        const bool allNew = cfg.Assign(Stored("TavSSCfg", 28)) && cfg.ShowType() == 2 && cfg.ShowSecs() == 77 &&
                            StoredText("AudPlayDir") == playDir;
        // "old bytes" when the file is unchanged, "new set" when the record and the play path both
        // hold the new values, "torn" for anything in between.
        const std::string verdict = now == old ? "old bytes" : allNew ? "new set" : "torn";
        std::string said;
        for (const QString& m : Messages()) said += m.toStdString() + "\n";
        // The child's answer reads verdict|exit code|messages, each message ending in a newline; a
        // clean Save gives "new set|1|".
        return verdict + "|" + std::to_string(dialog->ExitCode()) + "|" + said;
    });
    // Folder modes are stored on disk, not in the child, so the parent restores them to let the
    // temporary folder be cleaned up.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (got.rfind("skip: ", 0) == 0) GTEST_SKIP() << got.substr(6);
    if (!c.reason) {
        EXPECT_EQ(got, "new set|1|");
        return;
    }
    const std::string prefix = "old bytes|0|The settings could not be saved to \"" + file.toStdString() + "\": ";
    // A failing Save must leave the old bytes, keep the window open with exit code 0 and start its
    // message with the file's name.
    ASSERT_EQ(got.rfind(prefix, 0), 0u) << got;
    const std::string why = got.substr(prefix.size());
    // The rest must name the folder, contain ": " plus the expected reason at the end of a line,
    // and never speak of a lock.
    EXPECT_NE(why.find(folder.toStdString()), std::string::npos) << why;
    EXPECT_NE(why.find(std::string(": ") + c.reason + "\n"), std::string::npos) << why;
    EXPECT_EQ(why.find("locked"), std::string::npos) << why;
}
INSTANTIATE_TEST_SUITE_P(Stores, SaveUnderFailure, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& i) { return std::string(i.param.name); });

// Options act like radio buttons: clicking the checked one again keeps it checked and the others
// clear.
TEST_F(ConfigDialogTest, ClickingTheSetOptionLeavesItSet) {
    Make();
    C().albumPages->click();
    ASSERT_TRUE(C().albumPages->isChecked());
    C().albumPages->click();
    EXPECT_TRUE(C().albumPages->isChecked());
    EXPECT_FALSE(C().individualPhotos->isChecked());
    EXPECT_FALSE(C().exploreGalleries->isChecked());
    C().audioCd->click();
    C().audioCd->click();
    EXPECT_TRUE(C().audioCd->isChecked());
    EXPECT_FALSE(C().albumAudios->isChecked());
}

// A Save that changes nothing leaves the settings file byte for byte and creates no TavSSCfg
// record, yet still exits with 1.
TEST_F(ConfigDialogTest, SaveWithoutChangeWritesNothing) {
    const QString album = Album("One.tvb");
    StoreText("TavrFile", album);
    Make();
    const QByteArray before = UserFile();
    ASSERT_FALSE(before.isEmpty());
    C().save->click();
    EXPECT_EQ(UserFile(), before);
    EXPECT_EQ(dialog->ExitCode(), 1);
    EXPECT_TRUE(Stored("TavSSCfg", 28).isEmpty());
}

// Exit code 2 after Cancel; the changed controls and the picked colour reach nothing on disk.
TEST_F(ConfigDialogTest, CancelWritesNothingAfterChanges) {
    Make();
    const QByteArray before = UserFile();
    C().exploreGalleries->click();
    C().showSecs->setText("77");
    colourAnswers.push_back(QColor(1, 2, 3));
    C().selectColor->click();
    C().cancel->click();
    EXPECT_EQ(dialog->ExitCode(), 2);
    EXPECT_EQ(UserFile(), before);
}

TEST_F(ConfigDialogTest, AnotherAlbumIsShownAndAlwaysSaved) {
    albumfile::AlbumDesc desc;
    albumfile::Put32(&desc.opts[TAlbumOpts::kShowType], 0);
    albumfile::Put32(&desc.opts[TAlbumOpts::kShowSecs], 21);
    albumfile::Put32(&desc.opts[TAlbumOpts::kBkgColor], 0x123456);
    desc.av[5] = 'C';
    const QString first = Album("First.tvb");
    const QString second = Album("Second.tvb", desc);
    StoreText("TavrFile", first);
    Make();

    // Answering with the album already open changes nothing, but the ask is recorded with its
    // title and filter.
    files->AnswerFile(first);  // the same album again: nothing happens
    C().selectAlbum->click();
    EXPECT_EQ(dialog->AlbumPath, first);
    ASSERT_EQ(files->openFileAsks.size(), 1u);
    EXPECT_EQ(files->openFileAsks[0].title, "Select Tavro Album");
    EXPECT_EQ(files->openFileAsks[0].filterPat, "*.tvb");

    // The second album's options show in the controls: show type 0 checks Album Pages, 21 fills
    // the seconds, and byte 5 of its AV block, 'C', checks Audio CD.
    files->AnswerFile(second);
    C().selectAlbum->click();
    EXPECT_EQ(dialog->AlbumPath, second);
    EXPECT_EQ(dialog->Album->Path, second);
    EXPECT_TRUE(C().albumPages->isChecked());
    EXPECT_EQ(C().showSecs->text(), "21");
    EXPECT_TRUE(C().audioCd->isChecked());
    EXPECT_EQ(dialog->Core->AlbumOpts.ShowSecs(), 21);
    EXPECT_EQ(dialog->BkgColor, 0x123456u);
    EXPECT_FALSE(dialog->OwnBkg);
    EXPECT_EQ(dialog->Settings->AlbumPath, first);  // only Save changes the holder's path

    // Save stores the new album path and a record even though the controls only mirror the album.
    C().save->click();
    EXPECT_EQ(StoredText("TavrFile"), second);
    EXPECT_FALSE(Stored("TavSSCfg", 28).isEmpty());
}

// A file that is not an album is still remembered as the chosen path, but the window's album opens
// empty and is the one its Settings holds.
TEST_F(ConfigDialogTest, AnAlbumThatCannotOpenBecomesAnEmptyOne) {
    QFile bad(t.dir.filePath("Bad.tvb"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an album");
    bad.close();
    Make();
    files->AnswerFile(bad.fileName());
    C().selectAlbum->click();
    EXPECT_EQ(dialog->AlbumPath, bad.fileName());
    EXPECT_TRUE(dialog->Album->Path.isEmpty());
    EXPECT_EQ(dialog->Album, dialog->Settings->Album.get());
}

// Each cancelled dialog leaves its value untouched; the asks are still recorded, with the pattern
// ask opening in CommonDir + "Patterns" and the folder ask offering the sub-folder option.
TEST_F(ConfigDialogTest, CancelledFileAndFolderDialogsChangeNothing) {
    const QString album = Album("One.tvb");
    StoreText("TavrFile", album);
    Make();
    const QString playDir = dialog->PlayDir;
    const bool sourceDir = C().playDirectory->isChecked();
    files->AnswerCancel();
    C().selectAlbum->click();
    files->AnswerCancel();
    C().selectPattern->click();
    files->AnswerFolderCancel();
    C().selectPlayDir->click();
    EXPECT_EQ(dialog->AlbumPath, album);
    EXPECT_EQ(dialog->PlayDir, playDir);
    EXPECT_TRUE(dialog->BkgPattern.isEmpty());
    EXPECT_FALSE(dialog->OwnBkg);
    EXPECT_EQ(C().playDirectory->isChecked(), sourceDir);
    ASSERT_EQ(files->openImageAsks.size(), 1u);
    EXPECT_EQ(files->openImageAsks[0].title, "Select Pattern Image");
    EXPECT_EQ(files->openImageAsks[0].folder, dialog->Core->CommonDir + "Patterns");
    ASSERT_EQ(files->folderAsks.size(), 1u);
    EXPECT_EQ(files->folderAsks[0].title, "Audio Play Directory");
    EXPECT_TRUE(files->folderAsks[0].showSubDirsOption);
}

TEST_F(ConfigDialogTest, PatternPreviewIsTiledCentred) {
    const QString pattern = Pattern("tile.png", 100, 60);
    Make();
    files->AnswerFile(pattern);
    C().selectPattern->click();
    Settle();
    ASSERT_TRUE(dialog->BkgImg);
    EXPECT_TRUE(dialog->OwnBkg);
    const QImage& canvas = dialog->Canvas();
    ASSERT_EQ(canvas.size(), QSize(510, 540));
    // 510 = 5 x 100 + 10: the first column shows the tile's last 5 pixels; 540 = 9 x 60.
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(95, 0, 99));
    EXPECT_EQ(canvas.pixel(4, 59), qRgb(99, 59, 99));
    EXPECT_EQ(canvas.pixel(5, 60), qRgb(0, 0, 99));
    EXPECT_EQ(canvas.pixel(509, 539), qRgb(4, 59, 99));
}

TEST_F(ConfigDialogTest, CancelledPickerKeepsThePatternAndAPickedColourReplacesIt) {
    Store("TavSSCfg", TTavSSCfgRec::Defaults(440).ToBytes());
    Make();
    files->AnswerFile(Pattern("tile.png", 40, 40));
    C().selectPattern->click();
    Settle();
    ASSERT_TRUE(dialog->BkgImg);

    // A cancelled picker leaves both the decoded image and the pattern path.
    colourAnswers.push_back(std::nullopt);
    C().selectColor->click();
    // One entry in offered shows the picker opened exactly once.
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(dialog->BkgImg);
    EXPECT_FALSE(dialog->BkgPattern.isEmpty());

    // A picked colour drops the pattern image and path, and the canvas centre takes the colour.
    colourAnswers.push_back(QColor(10, 20, 30));
    C().selectColor->click();
    EXPECT_FALSE(dialog->BkgImg);
    EXPECT_TRUE(dialog->BkgPattern.isEmpty());
    EXPECT_EQ(dialog->Canvas().pixel(255, 270), qRgb(10, 20, 30));
    C().save->click();
    TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(440);
    cfg.SetOwnBkg(true);
    // 0x1E140A is QColor(10, 20, 30) with blue in the high byte: 30 = 0x1E, 20 = 0x14, 10 = 0x0A.
    cfg.SetBkgColor(0x1E140A);
    EXPECT_EQ(Hex(Stored("TavSSCfg", 28)), Hex(cfg.ToBytes()));
    EXPECT_EQ(StoredText("BkgPFile"), "");
}

// A photo taken as the pattern would hold the dialog while it decodes: the picture comes from a
// worker, a colour picked before it is in stays, and a dialog closed meanwhile does not wait for it.
TEST_F(ConfigDialogTest, PatternDecodesOnAWorkerAndAColourPickedMeanwhileStays) {
    Make();
    const QString pattern = Pattern("tile.png", 40, 40);
    files->AnswerFile(pattern);
    C().selectPattern->click();
    // The click returns before decoding, so a slow image cannot hold the window.
    EXPECT_TRUE(dialog->PreviewPending()) << "decoded before the click returned";
    Settle();
    ASSERT_TRUE(dialog->BkgImg);

    files->AnswerFile(pattern);
    C().selectPattern->click();
    ASSERT_TRUE(dialog->PreviewPending());
    colourAnswers.push_back(QColor(10, 20, 30));
    C().selectColor->click();
    // Picking a colour while the decode is pending ends the pending state at once.
    EXPECT_FALSE(dialog->PreviewPending());
    // Turning events lets any late decode result arrive; it must not bring the pattern back.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->BkgImg);
    EXPECT_EQ(dialog->Canvas().pixel(255, 270), qRgb(10, 20, 30));

    files->AnswerFile(pattern);
    C().selectPattern->click();
    ASSERT_TRUE(dialog->PreviewPending());
    // Destroying the window while a decode is pending is the last step; the test ends there.
    dialog.reset();
}

TEST_F(ConfigDialogTest, RevertTakesTheAlbumBackgroundAndClearsTheOwnFlag) {
    albumfile::AlbumDesc desc;
    albumfile::Put32(&desc.opts[TAlbumOpts::kBkgColor], 0x00FF00);
    StoreText("TavrFile", Album("One.tvb", desc));
    TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(440);
    cfg.SetOwnBkg(true);
    cfg.SetBkgColor(0x0000FF);
    Store("TavSSCfg", cfg.ToBytes());
    Make();
    // The own colour 0x0000FF shows as red and the album's 0x00FF00 as green, so stored colours
    // hold blue in the high byte.
    EXPECT_EQ(dialog->Canvas().pixel(0, 0), qRgb(255, 0, 0));
    C().revert->click();
    EXPECT_FALSE(dialog->OwnBkg);
    EXPECT_EQ(dialog->Canvas().pixel(0, 0), qRgb(0, 255, 0));
    C().save->click();
    // The test reads byte 15 of the record as the own-background flag, cleared by Revert.
    EXPECT_EQ(Stored("TavSSCfg", 28).at(15), 0);
}

TEST_F(ConfigDialogTest, SecondsFieldsAndSequenceKeepWhatCannotBeShownOrStored) {
    TTavSSCfgRec cfg = TTavSSCfgRec::Defaults(440);
    cfg.SetSequence(5);
    cfg.SetShowSecs(8);
    Store("TavSSCfg", cfg.ToBytes());
    Make();
    // Sequence 5 has no entry in the list, so nothing is selected, yet the value is kept.
    EXPECT_EQ(C().sequence->currentIndex(), -1);
    C().showSecs->setText("");
    C().save->click();
    // An emptied seconds field keeps the stored 8, so the record is unchanged.
    EXPECT_EQ(Hex(Stored("TavSSCfg", 28)), Hex(cfg.ToBytes())) << "nothing changed, nothing written";

    Make();
    C().colorSecs->setText("40000");
    C().showSecs->setText("-3");
    C().save->click();
    const QByteArray stored = Stored("TavSSCfg", 28);
    TTavSSCfgRec saved;
    ASSERT_TRUE(saved.Assign(stored));
    // 40000 seconds is clamped to 32767, while -3 and the unshowable sequence 5 are kept as they
    // are.
    EXPECT_EQ(saved.ColorSecs(), 32767);
    EXPECT_EQ(saved.ShowSecs(), -3);  // stored as entered
    EXPECT_EQ(saved.Sequence(), 5);
}

TEST_F(ConfigDialogTest, GalleryOptionsSeeThePreviewAndTheirChangesReachTheCompanion) {
    const QString album = Album("Gal.tvb");
    StoreText("TavrFile", album);
    int runs = 0;
    // The callback sees the album carrying the preview's pattern, 30 pixels wide, and marks it
    // modified with a new door choice.
    dialogs.galleryOptions = [&runs](QWidget*, TAppCore&, TAlbum& a, OrbImgUt::FileDialogs&) {
        ++runs;
        ASSERT_TRUE(a.BkgImg);
        EXPECT_EQ(a.BkgImg->Width(), 30);
        a.Opts.SetDoorChoice(3);
        a.Modified = true;
    };
    TTavSSCfg& d = Make();
    files->AnswerFile(Pattern("tile.png", 30, 20));
    C().selectPattern->click();
    Settle();
    C().galleryOptions->click();
    EXPECT_EQ(runs, 1);
    // Afterwards the album's pattern is dropped and Modified cleared, and re-reading the album
    // file shows the door choice was written.
    EXPECT_FALSE(d.Album->BkgImg);
    EXPECT_FALSE(d.Album->Modified);
    TAlbum reread(d.Core, 0);
    ASSERT_TRUE(reread.Open(album));
    EXPECT_EQ(reread.Opts.DoorChoice(), 3);
}

TEST_F(ConfigDialogTest, ACompanionThatCannotBeWrittenIsReported) {
    const QString album = Album("NoExtension.album");
    StoreText("TavrFile", album);
    // Only marking the album modified is enough to make the window write it.
    dialogs.galleryOptions = [](QWidget*, TAppCore&, TAlbum& a, OrbImgUt::FileDialogs&) {
        a.Modified = true;
    };
    Make();
    ASSERT_EQ(dialog->Album->Path, album);
    C().galleryOptions->click();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "The gallery options could not be saved to \"" + album + "\".");
}

// A fresh install has no album, so no companion file: Save stores the record and says nothing,
// whether or not the album's part of the options changed.
TEST_F(ConfigDialogTest, GalleryOptionsSavedWithoutAnAlbumStoreTheRecordQuietly) {
    // The real gallery options dialog runs; the single-shot timer acts inside its modal run.
    dialogs.galleryOptions = RunGalOpts;
    Make();
    ASSERT_TRUE(dialog->Album->Path.isEmpty());
    for (const bool changeDoors : {false, true}) {
        SCOPED_TRACE(changeDoors ? "doors changed" : "nothing changed");
        // Deleting the record first proves that each round writes it again.
        ASSERT_TRUE(t.config.DeleteValue(kSaverKey, "GalOpts"));
        bool saved = false;
        QTimer::singleShot(0, [&saved, changeDoors] {
            auto* opts = qobject_cast<TGalOpts*>(QApplication::activeModalWidget());
            ASSERT_TRUE(opts);
            if (changeDoors) opts->StepDoor(+1);
            opts->Save();
            saved = true;
        });
        C().galleryOptions->click();
        EXPECT_TRUE(saved);
        EXPECT_TRUE(t.prompt.calls.empty()) << t.prompt.calls.front().text.toStdString();
        EXPECT_EQ(Stored("GalOpts", int(TGalOptsRec::kSize)).size(), qsizetype(TGalOptsRec::kSize));
    }
}

TEST_F(ConfigDialogTest, DialogsStillToComeSaySo) {
    // With every factory empty, each button shows its own message, in the order clicked.
    dialogs = {};
    Make();
    C().galleryOptions->click();
    C().animOptions->click();
    C().about->click();
    C().selectColor->click();
    C().selectAlbum->click();
    EXPECT_EQ(Messages(), (std::vector<QString>{"The gallery options are not available yet.",
                                                "The colour animation options are not available yet.",
                                                "The about box is not available yet.",
                                                "The colour picker is not available yet.",
                                                "The file dialogs are not available yet."}));
}

// Help opens the help window on the configuration dialog's page.
TEST_F(ConfigDialogTest, HelpOpensTheDialogsPage) {
    Make();
    C().help->click();
    ASSERT_TRUE(t.help.Window());
    EXPECT_EQ(t.help.Window()->documentTitle(), "Tavro Screensaver Configuration");
}

// Every control lies inside its container and no two controls of one container overlap.
void ExpectNoOverlaps(const QWidget* container) {
    // Only direct ObWidget children are checked; nested panels are checked by the recursion below.
    std::vector<const QWidget*> kids;
    for (const QWidget* w : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (dynamic_cast<const ObWidget*>(w)) kids.push_back(w);
    const auto name = [](const QWidget* w) {
        const auto* b = qobject_cast<const QAbstractButton*>(w);
        const auto* t = dynamic_cast<const ObText*>(w);
        // Failure messages name a control by its button text, its ObText text or, failing both,
        // its class name.
        return (b ? b->text() : t ? t->Text() : QString(w->metaObject()->className())).toStdString();
    };
    for (size_t i = 0; i < kids.size(); ++i) {
        const QRect a = kids[i]->geometry();
        EXPECT_TRUE(container->rect().contains(a)) << name(kids[i]) << " leaves its container";
        for (size_t j = i + 1; j < kids.size(); ++j) {
            const auto* da = dynamic_cast<const ObWidget*>(kids[i]);
            const auto* db = dynamic_cast<const ObWidget*>(kids[j]);
            // Design rectangles must never meet, even where scaled geometry is allowed to share a
            // row.
            EXPECT_FALSE(da->BaseRect.intersects(db->BaseRect)) << name(kids[i]) << " meets " << name(kids[j]);
            // Design rectangles that touch may share one pixel row or column once scaled and rounded.
            const QRect common = a.intersected(kids[j]->geometry());
            EXPECT_TRUE(common.isEmpty() || common.width() == 1 || common.height() == 1)
                << name(kids[i]) << " covers " << name(kids[j]);
        }
        // Panels are containers of their own, so their children are checked against the panel.
        if (dynamic_cast<const ObPanel*>(kids[i])) ExpectNoOverlaps(kids[i]);
    }
}

struct LayoutCase {
    char look;
    QSize screen;
    QSize window;
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.look << " " << c.window.width() << "x" << c.window.height();
}
class LookAndSize : public ConfigDialogTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LookAndSize, ControlsDoNotOverlapAndPaintCoversTheWindow) {
    albumfile::AlbumDesc desc;
    // The album's look letter sets the global look the window is built with.
    desc.opts[TAlbumOpts::kLookLetter] = uint8_t(GetParam().look);
    StoreText("TavrFile", Album("Look.tvb", desc));
    TTavSSCfg& d = Make(GetParam().screen);
    EXPECT_EQ(ObLook().ObLookCh, GetParam().look);
    EXPECT_EQ(d.size(), GetParam().window);
    EXPECT_EQ(d.Canvas().size(), GetParam().window);
    ExpectNoOverlaps(&d);
    EXPECT_TRUE(C().save->font().bold());
    // The colour button's font is bold only in the small window.
    EXPECT_EQ(C().selectColor->font().bold(), GetParam().window == QSize(510, 540));
}
INSTANTIATE_TEST_SUITE_P(Variants, LookAndSize,
                         ::testing::Values(LayoutCase{'W', kSmallScreen, {510, 540}},
                                           LayoutCase{'S', kSmallScreen, {510, 540}},
                                           LayoutCase{'C', kSmallScreen, {510, 540}},
                                           LayoutCase{'W', kLargeScreen, {1020, 1114}},
                                           LayoutCase{'S', kLargeScreen, {1020, 1114}},
                                           LayoutCase{'C', kLargeScreen, {1020, 1114}}));

TEST_F(ConfigDialogTest, LooksColourTheGroups) {
    albumfile::AlbumDesc desc;
    desc.opts[TAlbumOpts::kLookLetter] = 'C';
    albumfile::Put32(&desc.opts[TAlbumOpts::kLookColor1], 0x112233);
    albumfile::Put32(&desc.opts[TAlbumOpts::kLookColor3], 0x445566);
    StoreText("TavrFile", Album("Look.tvb", desc));
    Make();
    // ColorFromRef reads the album's colour refs; the caption of the source box takes the first
    // colour while its body takes the third.
    EXPECT_EQ(C().typeBox->Bkg, ColorFromRef(0x112233));
    EXPECT_EQ(C().buttonPanel->Bkg, ColorFromRef(0x112233));
    EXPECT_EQ(C().sourceBox->Bkg, ColorFromRef(0x445566));
    EXPECT_EQ(C().sourceBox->Caption().Paper(), ColorFromRef(0x112233));
    EXPECT_EQ(C().typeBox->Frames(), std::vector<ObFrame>{ObFrame::ThinOutset});
    EXPECT_EQ(C().sourceBox->Frames(), std::vector<ObFrame>{ObFrame::ThinInset});
    EXPECT_TRUE(C().titlesPanel->Frames().empty());
}

}  // namespace
