// The music player against a media library in memory: transport, the end rules, sources, the
// CD, the window's controls and the messages.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <set>

#include "core/TAlbum.h"
#include "players/TAudPlay.h"
#include "players/TVidPlay.h"
#include "players/play_dir_scan.h"
#include "tests/players/fake_playback.h"
#include "tests/players/player_test_util.h"
#include "tests/support/test_core.h"
#include "tests/widgets/look_fixture.h"
#include "widgets/ObButton.h"

namespace {

// Lengths given to FakeMedia use these units, so Put's default 3 seconds stores 30'000'000.
constexpr int64_t kSecond = 10'000'000;  // 100 ns units

// Used after PlayDirectory and PlayCD before a test reads their result; a timeout fails the
// expectation, but the test goes on.
void WaitIdle(TAudPlay& p) { EXPECT_TRUE(playertest::WaitFor([&] { return !p.Busy(); })) << "the player is still busy"; }

// Each test gets a fresh TestCore, built from the `random` values (EndRules and RandomCycles pass
// their own), a music folder in its temporary directory, and a FakeMedia whose playback moves only
// when Poll advances it.
class AudPlayTest : public ::testing::Test {
protected:
    explicit AudPlayTest(std::vector<int> random = {0}) : t(std::move(random)) {}
    void SetUp() override {
        core = &t.Make();
        root = t.dir.path() + "/music/";
        QDir().mkpath(root);
    }

    // A file on disk (the player checks that it exists) that the fake library plays for `seconds`.
    QString Put(const QString& relative, double seconds = 3) {
        const QString path = root + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Keyed by path; a test that erases the entry makes the library refuse the file, and a
        // length of 0 gives a stream of unknown length.
        media.lengths[path] = int64_t(seconds * kSecond);
        return path;
    }
    std::unique_ptr<TAudPlay> Make(QStringList drives = {}, std::map<QString, platform::CdToc> tocs = {}) {
        // The drive names and tables of contents feed the fake CD; the scripted dialogs answer
        // Choose and Select without a real dialog.
        MusicBackend b = media.Backend(std::move(drives), std::move(tocs));
        b.dialogs = &dialogs;
        return std::make_unique<TAudPlay>(core, nullptr, b);
    }
    std::vector<QString> Messages() const { return playertest::Texts(t.prompt); }
    // Plays on until the player's own poll has run `polls` times.
    void Poll(TAudPlay& p, int polls = 1, int msEach = 500) {
        for (int i = 0; i < polls; ++i) {
            media.Advance(msEach);
            // UpdateProgress is the player's own poll step; with the default 500 ms, two polls
            // cover 1 s of playback.
            p.UpdateProgress();
        }
    }

    TestCore t;
    TAppCore* core = nullptr;
    QString root;
    FakeMedia media;
    OrbImgUt::ScriptedFileDialogs dialogs;
};

TEST(TimeText, MinutesAndTwoDigitSeconds) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0:00"}, {999, "0:00"}, {59'999, "0:59"}, {187'000, "3:07"}, {4'305'000, "71:45"}};
    // Seconds are cut down, not rounded: 999 ms is 0:00 and 59'999 ms is 0:59, and minutes do not
    // roll into hours, so 4'305'000 ms is 71 min 45 s.
    for (const auto& [ms, text] : cases) EXPECT_EQ(TimeText(ms), text) << ms;
}

TEST_F(AudPlayTest, TogglePlayPausesAndResumes) {
    auto p = Make();
    p->TogglePlay();  // nothing open: nothing happens
    // The states read in these tests are 'x' with nothing open, 'r' while playing and 'p' after a
    // pause.
    EXPECT_EQ(p->PlayState(), 'x');
    p->PlayFile(nullptr, QFile::encodeName(Put("a.wav")), true);
    p->QueryState();
    ASSERT_EQ(p->PlayState(), 'r');
    // Two 500 ms polls put the position at 1 s, which the pause and resume must keep.
    Poll(*p, 2);
    p->TogglePlay();
    p->QueryState();
    EXPECT_EQ(p->PlayState(), 'p');
    EXPECT_TRUE(p->ResumeWanted());
    EXPECT_FALSE(p->ProgressOn());
    p->TogglePlay();
    p->QueryState();
    EXPECT_EQ(p->PlayState(), 'r');
    EXPECT_FALSE(p->ResumeWanted());
    Poll(*p);
    EXPECT_EQ(p->PositionText(), "0:01");  // Stop kept the position
}

TEST_F(AudPlayTest, SameFileWithoutAlbumIsNotRestarted) {
    auto p = Make();
    const QString a = Put("a.wav");
    p->PlayFile(nullptr, QFile::encodeName(a), true);
    Poll(*p, 2);
    p->PlayFile(nullptr, QFile::encodeName(a), true);
    // Playing the file already open does not reopen it: FakeMedia records one open, and the 1000
    // ms already played stay.
    EXPECT_EQ(media.opened.size(), 1u);
    EXPECT_EQ(p->ElapsedMs(), 1000u);
}

// Where playback goes when an entry ends by itself.
struct EndCase {
    const char* name;
    char mode;  // 'F', 'L' or 'P'
    bool loop, random, lastEntry;
    bool continues;
    int nextIndex;  // for lists, -1 when the index stays
};

class EndRules : public AudPlayTest, public ::testing::WithParamInterface<EndCase> {
protected:
    EndRules() : AudPlayTest({1}) {}
};

TEST_P(EndRules, AfterTheEnd) {
    const EndCase& c = GetParam();
    auto p = Make();
    // Each file plays for 1 s, so the two 500 ms polls below reach its end.
    const QString files[] = {Put("d/1.wav", 1), Put("d/2.wav", 1), Put("d/3.wav", 1)};
    if (c.loop) p->ToggleLoop();
    if (c.mode == 'F') {
        p->PlayFile(nullptr, QFile::encodeName(files[0]), true);
    } else if (c.mode == 'L') {
        TAlbum album(core);
        for (const QString& f : files) p->AddToPlayList(&album, QFile::encodeName(f));
        if (c.random) p->ToggleRandom();
        p->SetPlayOnOpen(true);
        p->PlayList();
    } else {
        p->SetPlayDir(false, root + "d", c.random);
        p->PlayDirectory();
        WaitIdle(*p);
    }
    ASSERT_EQ(p->PlayMode(), c.mode);
    const auto index = [&] { return c.mode == 'L' ? p->ListIndex() : p->DirIndex(); };
    // The 'last' rows step until index 2, the third and last entry; 'F' has only its one file
    // anyway.
    if (c.mode != 'F' && c.lastEntry) {
        while (index() != 2) p->NextTrack();  // a running player keeps running
        p->QueryState();
        ASSERT_EQ(p->PlayState(), 'r');
    }
    const int before = index();
    Poll(*p, 2);  // 1 s: the entry ends
    p->QueryState();
    EXPECT_EQ(p->PlayState() == 'r', c.continues);
    EXPECT_EQ(p->ProgressOn(), c.continues);
    if (!c.continues) {
        // A stopped player shows the full 1 s and the slider at 200, the top of its 0 to 200
        // range.
        EXPECT_EQ(p->PositionText(), "0:01");
        EXPECT_EQ(p->SliderValue(), 200);
    }
    // A nextIndex of -1 means the index does not move.
    if (c.mode != 'F') EXPECT_EQ(index(), c.nextIndex < 0 ? before : c.nextIndex);
    if (c.continues) {
        Poll(*p);
        // After a loop or a step on, the next entry starts at 0, so one 500 ms poll shows 500 ms
        // elapsed.
        EXPECT_EQ(p->ElapsedMs(), 500u);  // from the start again
    }
}

// Test names come from each row's name field. list_last_random goes on where list_last stops: with
// random on, the end of the last entry does not stop the list.
INSTANTIATE_TEST_SUITE_P(
    ModeLoopRandomLast, EndRules,
    ::testing::Values(EndCase{"file", 'F', false, false, false, false, -1},
                      EndCase{"file_loop", 'F', true, false, false, true, -1},
                      EndCase{"list_more", 'L', false, false, false, true, 1},
                      EndCase{"list_last", 'L', false, false, true, false, -1},
                      EndCase{"list_last_loop", 'L', true, false, true, true, 0},
                      EndCase{"list_last_random", 'L', false, true, true, true, 0},
                      EndCase{"dir_more", 'P', false, false, false, true, 1},
                      EndCase{"dir_last", 'P', false, false, true, false, -1},
                      EndCase{"dir_last_loop", 'P', true, false, true, true, 0}),
    [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

TEST_F(AudPlayTest, UnknownLengthEndsOnlyAtTheEndOfTheStream) {
    auto p = Make();
    const QString a = Put("a.wav", 0);
    p->PlayFile(nullptr, QFile::encodeName(a), true);
    EXPECT_EQ(p->LengthText(), "0:00");
    // With length 0 the slider stays at 0 and no amount of time ends the entry; only EndStream on
    // every live playback does.
    Poll(*p, 3);
    p->QueryState();
    EXPECT_EQ(p->PlayState(), 'r');
    EXPECT_EQ(p->SliderValue(), 0);
    for (FakePlayback* fp : media.live) fp->EndStream();
    Poll(*p);
    EXPECT_FALSE(p->ProgressOn());
}

TEST_F(AudPlayTest, SliderIsRightForLongFiles) {
    auto p = Make();
    p->PlayFile(nullptr, QFile::encodeName(Put("long.wav", 7 * 3600)), true);
    p->SetSliderValue(186);  // 6 h 30 min 36 s of 7 h: elapsed x 200 does not fit in 32 bits
    p->SeekToSlider();
    // 186 of 200 on a 7 h file is 186 × 25'200 s / 200 = 23'436 s, shown as 390 minutes 36
    // seconds.
    EXPECT_EQ(p->PositionText(), "390:36");
    EXPECT_EQ(p->SliderValue(), 186);
    p->QueryState();
    EXPECT_EQ(p->PlayState(), 'r');  // a running file keeps running
}

TEST_F(AudPlayTest, SliderWithNothingOpenReturnsToZero) {
    auto p = Make();
    p->SetSliderValue(120);
    p->SeekToSlider();
    // With nothing open there is no length to scale by, so the slider falls back to 0.
    EXPECT_EQ(p->SliderValue(), 0);
}

TEST_F(AudPlayTest, AlbumNamesAreFoundUnderTheAudioFolder) {
    auto p = Make();
    TAlbum album(core);
    album.AudioDir = QFile::encodeName(root + "Album Music");
    const QString song = Put("Album Music/Sub/Song.mp3");
    const QString other = Put("elsewhere/x.wav");
    const std::pair<QByteArray, QString> cases[] = {
        {"Sub/Song.mp3", song},                         // relative
        {"sub\\SONG.MP3", song},                        // written on Windows, another case
        {"D:\\Old Disk\\Sub\\Song.mp3", song},          // a drive letter: found by its tail
        {QFile::encodeName(other), other},              // a full path stays
    };
    for (const auto& [name, expected] : cases) {
        // The last argument, false, opens each file without starting it; every name must resolve
        // under AudioDir to the expected path in mode 'F'.
        p->PlayFile(&album, name, false);
        EXPECT_EQ(p->CurFile(), expected) << name.constData();
        EXPECT_EQ(p->PlayMode(), 'F');
    }
    EXPECT_TRUE(Messages().empty());
    p->PlayFile(&album, "missing.mp3", false);
    ASSERT_EQ(Messages().size(), 1u);
    // The message gives the path the name resolved to under AudioDir, after the fixed text and a
    // spaced dash.
    EXPECT_EQ(Messages()[0], "Audio File does not exist!  -  " + root + "Album Music/missing.mp3");
    EXPECT_EQ(p->CurFile(), other);  // the previous file stays
    // Quiet holds this message back, unlike the open failures below.
    p->SetQuiet(true);
    p->PlayFile(&album, "missing.mp3", false);
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(AudPlayTest, EmptyNameOnlyTakesTheAlbumsPlayDirectory) {
    auto p = Make();
    TAlbum album(core);
    album.AudioDir = QFile::encodeName(root);
    album.AV.SetIncludeSubDirs(true);
    // An empty name with an album opens nothing: it only copies the album's AudioDir and its
    // subfolder setting into the player's play directory.
    p->PlayFile(&album, QByteArray(), true);
    EXPECT_EQ(p->PlayDir(), root);
    EXPECT_TRUE(p->IncludeSubDirs());
    EXPECT_TRUE(p->CurFile().isEmpty());
    EXPECT_TRUE(media.opened.empty());
}

TEST_F(AudPlayTest, OpenFailuresAreReportedEvenWhenQuiet) {
    auto p = Make();
    p->SetQuiet(true);
    const QString bad = Put("bad.mp3");
    // Without a length FakeMedia refuses the file, which gives the render failure; initFails then
    // makes the next open fail at init.
    media.lengths.erase(bad);
    p->PlayFile(nullptr, QFile::encodeName(bad), true);
    media.initFails = true;
    p->PlayFile(nullptr, QFile::encodeName(Put("good.mp3")), true);
    // The file is named after the message, since a show may hold many.
    EXPECT_EQ(Messages(), (std::vector<QString>{"Audio Render failed!\n" + bad, "Audio Init failed!"}));
    // The failed open leaves nothing playing, yet the title already shows the new file.
    p->QueryState();
    EXPECT_EQ(p->PlayState(), 'x');
    EXPECT_EQ(p->TitleText(), root + "good.mp3");
}

TEST(PlayDirScan, OrderExtensionsSubFoldersAndLinks) {
    QTemporaryDir dir;
    const QString r = dir.path() + "/";
    for (const char* f : {"B.mp3", "a.mp3", "SONG.MP3", "song.mp4", "song.m4a", "AB.ogg", "Ab.ogg", "A/b.wav",
                          "Sub/Deeper/x.mp3", "Sub/y.FLAC", "notes.txt"}) {
        QDir().mkpath(QFileInfo(r + f).path());
        QFile file(r + f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(r + "Sub", r + "Sub/Deeper/loop"));  // a link back up: a loop
    QDir().mkpath(r + "folder.mp3");                             // a folder is never a file

    // Without subfolders only the top level's audio files are taken, capitals before lower case.
    // The .mp4, .m4a and .txt files and the folder named folder.mp3 are left out.
    const PlayDirScan top = ScanPlayDir(r, false);
    EXPECT_TRUE(top.folderFound);
    EXPECT_EQ(top.files, (std::vector<QString>{"AB.ogg", "Ab.ogg", "B.mp3", "SONG.MP3", "a.mp3"}));

    // With subfolders, paths are relative to the root, extensions match in any case (y.FLAC), and
    // the loop link adds nothing beyond Sub's own files.
    const PlayDirScan all = ScanPlayDir(r, true);
    EXPECT_EQ(all.files, (std::vector<QString>{"AB.ogg", "A/b.wav", "Ab.ogg", "B.mp3", "SONG.MP3",
                                               "Sub/Deeper/x.mp3", "Sub/y.FLAC", "a.mp3"}));
    // folderFound tells a missing root apart from one that holds no audio files.
    EXPECT_FALSE(ScanPlayDir(r + "none", true).folderFound);
}

class RandomCycles : public AudPlayTest {
protected:
    // Whatever these values pick, each run of five steps must visit all five entries.
    RandomCycles() : AudPlayTest({4, 1, 2, 0, 3, 3, 0, 1, 2, 2, 0, 0}) {}
};

TEST_F(RandomCycles, EachEntryOncePerCycle) {
    auto p = Make();
    TAlbum album(core);
    for (int i = 0; i < 5; ++i) p->AddToPlayList(&album, QFile::encodeName(Put(QString("l/%1.wav").arg(i))));
    p->ToggleRandom();
    p->PlayList();
    // The first entry and 14 steps give 15 entries, three cycles of five.
    std::vector<int> order{p->ListIndex()};
    for (int i = 1; i < 15; ++i) {
        p->NextTrack();
        order.push_back(p->ListIndex());
    }
    for (int cycle = 0; cycle < 3; ++cycle) {
        const std::set<int> seen(order.begin() + cycle * 5, order.begin() + cycle * 5 + 5);
        EXPECT_EQ(seen.size(), 5u) << "cycle " << cycle;
    }
}

TEST_F(AudPlayTest, SequentialStepsWrap) {
    auto p = Make();
    for (const char* f : {"1.wav", "2.wav", "3.wav"}) Put(QString("w/") + f);
    p->SetPlayDir(false, root + "w", false);
    p->PlayDirectory();
    WaitIdle(*p);
    // The title gives the file name and its place among the folder's files.
    EXPECT_EQ(p->TitleText(), "1.wav  (1 of 3)");
    // Stepping back from the first entry wraps to the last; stepping on from the last wraps to the
    // first.
    p->PrevTrack();
    EXPECT_EQ(p->DirIndex(), 2);
    p->NextTrack();
    EXPECT_EQ(p->DirIndex(), 0);
    EXPECT_EQ(p->CurFile(), root + "w/1.wav");
}

TEST_F(AudPlayTest, EmptyPlayListEntriesAreDropped) {
    // The show's lists never hold an empty name, but an album without an audio folder turns an
    // empty name into an empty entry: a step that reaches it removes it and lands on its neighbour.
    auto p = Make();
    TAlbum album(core);
    const QString one = Put("1.wav"), two = Put("2.wav"), three = Put("3.wav");
    p->AddToPlayList(&album, QFile::encodeName(one));
    p->AddToPlayList(&album, QByteArray());
    p->AddToPlayList(&album, QFile::encodeName(two));
    p->AddToPlayList(&album, QByteArray());
    p->AddToPlayList(&album, QFile::encodeName(three));
    p->PlayList();
    EXPECT_EQ(p->CurFile(), one);
    p->NextTrack();
    EXPECT_EQ(p->CurFile(), two);
    EXPECT_EQ(p->ListIndex(), 1);
    p->PrevTrack();
    EXPECT_EQ(p->CurFile(), one);
    p->PrevTrack();  // back over the start to the last entry
    EXPECT_EQ(p->CurFile(), three);
    // The list is now 1, 2, empty, 3: the first step removed the first empty entry, and the second
    // is still there.
    EXPECT_EQ(p->ListIndex(), 3);
    p->PrevTrack();  // back over the second empty entry
    EXPECT_EQ(p->CurFile(), two);
    // That step removed the second empty entry, leaving 1, 2, 3.
    EXPECT_EQ(p->ListIndex(), 1);
    p->NextTrack();
    EXPECT_EQ(p->CurFile(), three);
    EXPECT_EQ(p->ListIndex(), 2);
    p->NextTrack();  // three entries are left: the step wraps to the first
    EXPECT_EQ(p->CurFile(), one);
    EXPECT_EQ(p->ListIndex(), 0);
    EXPECT_TRUE(Messages().empty());
    p->ClearPlayList();
    p->PlayList();  // empty: nothing changes
    // Clearing the list and playing it empty keeps mode 'L'.
    EXPECT_EQ(p->PlayMode(), 'L');
}

TEST_F(AudPlayTest, PlayDirectoryMessages) {
    auto p = Make();
    p->PlayDirectory();
    p->SetPlayDir(false, root + "nothing-here", false);
    p->PlayDirectory();  // the folder is not there: no word the first time
    WaitIdle(*p);
    // A second try at the missing folder is reported, with the same text as an empty folder.
    p->PlayDirectory();
    QDir().mkpath(root + "empty");
    p->SetPlayDir(false, root + "empty", false);
    p->PlayDirectory();
    WaitIdle(*p);
    EXPECT_EQ(Messages(), (std::vector<QString>{"Please choose a Play Directory",
                                                "No Audio Files were found in that Directory!",
                                                "No Audio Files were found in that Directory!"}));
    p->SetQuiet(true);
    // Quiet also holds back the request to choose a folder, so the count stays at three.
    p->SetPlayDir(false, QString(), false);
    p->PlayDirectory();
    EXPECT_EQ(Messages().size(), 3u);
}

TEST_F(AudPlayTest, ResetRewindsThenGoesToTheFirstEntry) {
    auto p = Make();
    for (const char* f : {"1.wav", "2.wav", "3.wav"}) Put(QString("r/") + f);
    p->SetPlayDir(false, root + "r", false);
    p->PlayDirectory();
    WaitIdle(*p);
    p->NextTrack();
    p->NextTrack();
    Poll(*p, 2);
    ASSERT_EQ(p->DirIndex(), 2);
    // The first Rewind, in the middle of an entry, goes back to its start and stops there; a
    // second one at 0:00 moves to the first entry.
    p->Rewind();
    EXPECT_EQ(p->DirIndex(), 2);
    EXPECT_EQ(p->PositionText(), "0:00");
    Poll(*p);
    EXPECT_EQ(p->ElapsedMs(), 0u);  // stopped at the start
    p->Rewind();
    EXPECT_EQ(p->DirIndex(), 0);
    p->QueryState();
    EXPECT_EQ(p->PlayState(), 'p');  // opened, not started
}

TEST_F(AudPlayTest, CdPlaysAcrossTracksAndStopsAfterTheLast) {
    platform::CdToc toc;
    toc.tracks = {{0, 1000, true}, {1000, 2000, true}};
    media.lengths[FakeMedia::TrackKey("disc", 1)] = 1 * kSecond;
    media.lengths[FakeMedia::TrackKey("disc", 2)] = 2 * kSecond;
    // The drive "nodisc" has no table of contents in the map; the player still ends up on "disc"
    // in mode 'C' without a message.
    auto p = Make({"nodisc", "disc"}, {{"disc", toc}});
    p->SetQuiet(true);
    p->PlayCD();
    WaitIdle(*p);
    ASSERT_EQ(p->PlayMode(), 'C');
    EXPECT_EQ(p->CurFile(), "CD");
    EXPECT_EQ(p->TitleText(), "CD - Track:  1 of 2");
    Poll(*p);
    Poll(*p);  // the first track's stream ends; the device moves on
    Poll(*p);
    EXPECT_EQ(p->TrackNo(), 2u);
    EXPECT_EQ(p->TitleText(), "CD - Track:  2 of 2");
    // Track lengths come from FakeMedia's entry for each TrackKey, so track 2 shows 0:02.
    EXPECT_EQ(p->LengthText(), "0:02");
    // Four more 500 ms polls, 2 s, run past the end of the last track.
    Poll(*p, 4);
    p->QueryState();
    EXPECT_NE(p->PlayState(), 'r');
    EXPECT_FALSE(p->ProgressOn());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AudPlayTest, CdStepsAndLoop) {
    platform::CdToc toc;
    toc.tracks = {{0, 1000, true}, {1000, 1000, true}, {2000, 1000, true}};
    for (int n = 1; n <= 3; ++n) media.lengths[FakeMedia::TrackKey("disc", n)] = kSecond;
    auto p = Make({"disc"}, {{"disc", toc}});
    p->PlayCD();
    WaitIdle(*p);
    // CD steps wrap too: back from track 1 is track 3, and on from 3 is 1.
    p->PrevTrack();
    EXPECT_EQ(p->TrackNo(), 3u);
    p->NextTrack();
    EXPECT_EQ(p->TrackNo(), 1u);
    p->PrevTrack();
    p->ToggleLoop();
    // The player is back on track 3 with Loop on; three 500 ms polls end that 1 s track, and the
    // disc starts again at track 1.
    Poll(*p, 3);
    WaitIdle(*p);  // the disc starts again
    EXPECT_EQ(p->TrackNo(), 1u);
    p->QueryState();
    EXPECT_EQ(p->PlayState(), 'r');
}

TEST_F(AudPlayTest, CdRandomWithOneTrackStaysOnIt) {
    platform::CdToc toc;
    toc.tracks = {{0, 1000, true}};
    media.lengths[FakeMedia::TrackKey("disc", 1)] = kSecond;
    auto p = Make({"disc"}, {{"disc", toc}});
    p->PlayCD();
    WaitIdle(*p);
    // With one track, Random turns on CDRandom rather than RandomOn, and a step stays on track 1.
    p->ToggleRandom();
    EXPECT_TRUE(p->CDRandom());
    EXPECT_FALSE(p->RandomOn());
    p->NextTrack();
    EXPECT_EQ(p->TrackNo(), 1u);
}

TEST_F(AudPlayTest, NoDiscIsReportedEvenWhenQuiet) {
    // The drive's only track has its third field false; playing it gives a message even when quiet
    // and leaves the mode at 'F'.
    auto p = Make({"data"}, {{"data", platform::CdToc{{{0, 1000, false}}}}});
    p->SetQuiet(true);
    p->PlayCD();
    WaitIdle(*p);
    EXPECT_EQ(Messages(), std::vector<QString>{"Audio CD could not be opened!"});
    EXPECT_EQ(p->PlayMode(), 'F');
}

TEST_F(AudPlayTest, WindowControls) {
    auto p = Make();
    EXPECT_EQ(p->size(), QSize(432, 62));
    EXPECT_EQ(p->LoopText(), "Loop");
    // Loop shows its state in its text, =Loop= when on; Random shows its state by underlining its
    // font.
    p->ButtonFor("Loop")->click();
    EXPECT_EQ(p->LoopText(), "=Loop=");
    EXPECT_TRUE(p->LoopOn());
    p->ButtonFor("Random")->click();
    EXPECT_TRUE(p->ButtonFor("Random")->font().underline());
    p->ButtonFor("Random")->click();
    EXPECT_FALSE(p->ButtonFor("Random")->font().underline());
    p->SetPlayDir(false, root, false);
    EXPECT_EQ(p->FolderText(), root);
    EXPECT_EQ(p->TitleInk(), QColor(191, 191, 88));
}

TEST_F(AudPlayTest, KeysGoToTheOwnerWindow) {
    struct Owner : QWidget {
        std::vector<int> keys;
        void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
    } owner;
    auto p = Make();
    // Keys are passed to the owner window: space and escape must reach it and must not toggle
    // Loop.
    p->Open(&owner, QRect(0, 0, 432, 62));
    EXPECT_TRUE(p->IsOpen());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(p.get(), &space);
    QCoreApplication::sendEvent(p.get(), &escape);
    EXPECT_EQ(owner.keys, (std::vector<int>{Qt::Key_Space, Qt::Key_Escape}));
    EXPECT_FALSE(p->LoopOn());
}

TEST_F(AudPlayTest, ChooseAndSelectGoThroughTheDialogs) {
    auto p = Make();
    const QString song = Put("pick/song.ogg");
    // Scripted answers: first the folder with subfolders on, then the song. InputOn is set before
    // the clicks and must still be on after the dialogs.
    dialogs.AnswerFolder(root + "pick", true);
    dialogs.AnswerFile(song);
    core->InputOn = true;
    p->ButtonFor("Choose")->click();
    ASSERT_EQ(dialogs.folderAsks.size(), 1u);
    EXPECT_EQ(dialogs.folderAsks[0].title, "Audio Play Directory");
    EXPECT_TRUE(dialogs.folderAsks[0].showSubDirsOption);
    EXPECT_EQ(p->PlayDir(), root + "pick");
    EXPECT_TRUE(p->IncludeSubDirs());
    p->ButtonFor("Select")->click();
    ASSERT_EQ(dialogs.openFileAsks.size(), 1u);
    EXPECT_EQ(dialogs.openFileAsks[0].title, "Select Audio File");
    EXPECT_EQ(dialogs.openFileAsks[0].filterDesc, "Audio Files");
    EXPECT_EQ(dialogs.openFileAsks[0].folder, root + "pick");
    EXPECT_EQ(p->CurFile(), song);
    p->QueryState();
    EXPECT_EQ(p->PlayState(), 'r');
    EXPECT_TRUE(core->InputOn);
}

TEST_F(AudPlayTest, LengthThatIsKnownOnlyWhilePlayingIsTaken) {
    const QString mp3 = Put("cbr.mp3", 65);
    media.lengthLate.insert(mp3);
    auto p = Make();
    // lengthLate makes FakeMedia report the length only while playing, so it reads 0:00 until Play
    // and one poll.
    p->PlayFile(nullptr, QFile::encodeName(mp3), false);
    EXPECT_EQ(p->LengthText(), "0:00");
    p->Play();
    Poll(*p);
    EXPECT_EQ(p->LengthText(), "1:05");
    EXPECT_EQ(p->LengthMs(), 65'000u);
    // 500 ms × 200 / 65'000 ms is 1.54, shown as 1.
    EXPECT_EQ(p->SliderValue(), 1);  // 0.5 s of 65 s
}

}  // namespace

namespace {

class PlayerLooks : public LookTest {
protected:
    TestCore t;
};

TEST_F(PlayerLooks, LargestSizeScalesBothWindows) {
    // Look 'C', 'c' on a 3840 × 2160 screen: the audio window is three times its 432 × 62 size,
    // 1296 × 186.
    SetLook('C', 'c');
    TAppCore& core = t.Make();
    core.ScreenW = 3840;
    core.ScreenH = 2160;
    FakeMedia media;
    TAudPlay audio(&core, nullptr, media.Backend());
    EXPECT_EQ(audio.size(), QSize(1296, 186));
    // At this size the button fonts grow to ObFontHt + 7 and turn bold.
    EXPECT_EQ(audio.ButtonFor("?")->font().pixelSize(), ObLook().ObFontHt + 7);
    EXPECT_TRUE(audio.ButtonFor("?")->font().bold());

    VideoBackend none;
    TVidPlay video(&core, nullptr, QByteArray(), false, false, true, none);
    EXPECT_EQ(video.size(), QSize(1236, 1038));
    // The video window is centred: (3840 − 1236) / 2 = 1302 across, (2160 − 1038) / 2 = 561 down.
    EXPECT_EQ(video.pos(), QPoint((3840 - 1236) / 2, (2160 - 1038) / 2));
}
}  // namespace
