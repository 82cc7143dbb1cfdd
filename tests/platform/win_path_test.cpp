// Paths written on Windows resolved against folders here.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/win_path.h"

namespace {

using platform::EntryKind;

class WinPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The trailing "/" lets helpers and expectations append relative paths directly.
        base = dir.path() + "/";
    }
    void File(const QString& rel) {
        // Creates an empty file, making its parent folders first.
        QDir().mkpath(QFileInfo(base + rel).path());
        QFile f(base + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void Folder(const QString& rel) { ASSERT_TRUE(QDir().mkpath(base + rel)); }

    QTemporaryDir dir;
    QString base;
};

TEST(WinPathParts, DriveLettersAndComponents) {
    // A drive letter is a letter, a colon, then the end or either separator. The drive-relative
    // "C:x" and a digit are refused.
    EXPECT_TRUE(platform::HasDriveLetter("C:"));
    EXPECT_TRUE(platform::HasDriveLetter("d:\\x"));
    EXPECT_TRUE(platform::HasDriveLetter("E:/x"));
    EXPECT_FALSE(platform::HasDriveLetter("C:x"));
    EXPECT_FALSE(platform::HasDriveLetter("1:\\x"));
    EXPECT_FALSE(platform::HasDriveLetter("/home/x"));
    // Both separators split components, so a trailing separator leaves an empty last component.
    EXPECT_EQ(platform::LastComponent("C:\\Trips\\2019\\img.jpg"), "img.jpg");
    EXPECT_EQ(platform::LastComponent("/a/b\\c.jpg"), "c.jpg");
    EXPECT_EQ(platform::LastComponent("C:\\Trips\\"), "");
    EXPECT_EQ(platform::LastComponent("img.jpg"), "img.jpg");
}

TEST_F(WinPath, ResolvesSeparatorsAndCase) {
    File("Photos/Trip 2019/IMG_01.JPG");
    const QString real = base + "Photos/Trip 2019/IMG_01.JPG";
    EXPECT_EQ(platform::ResolveExisting(real, EntryKind::File), real);
    // Each component is expected to match regardless of case, with backslashes read as separators.
    EXPECT_EQ(platform::ResolveExisting(base + "photos\\trip 2019\\img_01.jpg", EntryKind::File), real);
    // A folder's trailing separator is dropped in the result.
    EXPECT_EQ(platform::ResolveExisting(base + "PHOTOS/TRIP 2019/", EntryKind::Folder), base + "Photos/Trip 2019");
    EXPECT_EQ(platform::ResolveExisting(base + "photos\\trip 2019\\img_01.jpg", EntryKind::Any), real);
    // A kind that does not match, a missing component, a drive-letter path or an empty path all
    // give "".
    EXPECT_EQ(platform::ResolveExisting(base + "photos/trip 2019/img_01.jpg", EntryKind::Folder), "");
    EXPECT_EQ(platform::ResolveExisting(base + "photos/trip 2019", EntryKind::File), "");
    EXPECT_EQ(platform::ResolveExisting(base + "photos/trip 2020/img_01.jpg", EntryKind::Any), "");
    EXPECT_EQ(platform::ResolveExisting("C:\\Photos\\Trip 2019\\IMG_01.JPG", EntryKind::Any), "");
    EXPECT_EQ(platform::ResolveExisting("", EntryKind::Any), "");
}

TEST_F(WinPath, CaseTwinsResolveToTheFirstByName) {
    File("a/Pic.jpg");
    File("a/pic.JPG");
    // Two names differing only in case resolve to the one that sorts first by bytes: 'P' (0x50)
    // comes before 'p' (0x70).
    EXPECT_EQ(platform::ResolveExisting(base + "a/PIC.jpg", EntryKind::File), base + "a/Pic.jpg");
}

struct TailCase {
    const char* name;
    std::vector<const char*> files;    // made below the base
    std::vector<const char*> folders;
    const char* path;
    bool isFolder;
    // A match keeps the stored tail's own spelling and its trailing separator.
    const char* found;                 // relative to the base; nullptr when nothing is found
};

class FindByTailCases : public WinPath, public ::testing::WithParamInterface<TailCase> {};

TEST_P(FindByTailCases, TriesShortestTailFirst) {
    const TailCase& c = GetParam();
    for (const char* f : c.files) File(f);
    for (const char* f : c.folders) Folder(f);
    QString path = c.path;
    // On success, path is expected to become the full match; on failure, it must stay exactly as
    // stored.
    const bool ok = platform::FindByTail(path, base, c.isFolder);
    if (c.found) {
        ASSERT_TRUE(ok);
        EXPECT_EQ(path, base + c.found);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(path, c.path);
    }
}

// Tails are tried from the last component outward, so the file img.jpg beats 2019/img.jpg. The
// drive is never part of a tail. A bare name has no tail to try, and a path starting with '/'
// finds nothing even when its components exist below the base. Folders and files match only their
// own kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindByTailCases,
    ::testing::Values(
        TailCase{"last_component", {"img.jpg"}, {}, "D:\\Trips\\2019\\img.jpg", false, "img.jpg"},
        TailCase{"two_components", {"2019/img.jpg"}, {}, "D:\\Trips\\2019\\img.jpg", false, "2019/img.jpg"},
        TailCase{"three_components", {"Trips/2019/img.jpg"}, {}, "D:\\Trips\\2019\\img.jpg", false,
                 "Trips/2019/img.jpg"},
        TailCase{"shortest_wins", {"img.jpg", "2019/img.jpg"}, {}, "D:\\Trips\\2019\\img.jpg", false, "img.jpg"},
        TailCase{"other_case", {"trips/2019/IMG.JPG"}, {}, "D:\\Trips\\2019\\img.jpg", false, "trips/2019/IMG.JPG"},
        TailCase{"never_the_drive", {"D:/img.jpg"}, {}, "D:\\img.jpg", false, nullptr},
        TailCase{"no_folder_part", {"img.jpg"}, {}, "img.jpg", false, nullptr},
        TailCase{"root_never_in_tail", {"home/img.jpg"}, {}, "/home/img.jpg", false, nullptr},
        TailCase{"folder_keeps_its_separator", {}, {"2019"}, "D:\\Trips\\2019\\", true, "2019/"},
        TailCase{"folder_without_separator", {}, {"2019"}, "D:\\Trips\\2019", true, "2019"},
        TailCase{"file_is_no_folder", {"2019"}, {}, "D:\\Trips\\2019\\", true, nullptr},
        TailCase{"folder_is_no_file", {}, {"img.jpg"}, "D:\\Trips\\img.jpg", false, nullptr}),
    [](const ::testing::TestParamInfo<TailCase>& i) { return std::string(i.param.name); });

// ".." in a stored path names no folder to look in: a tail with it would reach out of the base.
TEST_F(WinPath, TailsNeverLeaveTheBase) {
    // The base is album/, so outside/secret.jpg sits beside the base, not under it.
    File("outside/secret.jpg");
    File("album/Trips/img.jpg");
    Folder("album/sub");
    for (const QString& stored : {QStringLiteral("D:\\Old\\..\\outside\\secret.jpg"),
                                  QStringLiteral("D:\\a\\b\\..\\..\\outside\\secret.jpg"),
                                  QStringLiteral("D:\\Old\\sub\\..\\..\\outside\\")}) {
        SCOPED_TRACE(stored.toStdString());
        QString path = stored;
        // A trailing backslash marks the stored path as a folder. Each of these paths is expected
        // to be refused and left unchanged.
        EXPECT_FALSE(platform::FindByTail(path, base + "album/", stored.endsWith('\\')));
        EXPECT_EQ(path.toStdString(), stored.toStdString());
    }
    // A tail that is only "." would be the base itself.
    QString dot = "D:\\Old\\.";
    // This would resolve to the base itself, so it must be refused.
    EXPECT_FALSE(platform::FindByTail(dot, base + "album/", true));

    // These rows expect a ".." to end the tail before it, and a "." to be skipped: Trips\.\img.jpg
    // finds Trips/img.jpg.
    const struct {
        const char* stored;
        bool isFolder;
        const char* found;
    } found[] = {
        {"D:\\Old\\..\\Trips\\img.jpg", false, "album/Trips/img.jpg"},
        {"D:\\Old\\Trips\\.\\img.jpg", false, "album/Trips/img.jpg"},
        {"D:\\Old\\Trips\\.", true, "album/Trips"},
    };
    for (const auto& c : found) {
        SCOPED_TRACE(c.stored);
        QString path = c.stored;
        ASSERT_TRUE(platform::FindByTail(path, base + "album/", c.isFolder));
        EXPECT_EQ(path.toStdString(), (base + c.found).toStdString());
    }
}

}  // namespace
