/*
 * Tests that platform::SaveAtomically replaces a file whole, and that when a file size limit, a
 * full disk or a read-only folder stops the save, it reports the system's reason with the path and
 * leaves the old file and folder as they were. Each failure case runs its set-up and save in a
 * child process, so limits, mounts and dropped root never reach the test process.
 */
#include "platform/atomic_save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "tests/support/child_process.h"

namespace {

const QByteArray kOld = "the old contents\n";
// At 200 KiB the new contents exceed both the 64 KiB file size limit and the 64k tmpfs, so each of
// those cases must refuse them.
const QByteArray kNew(200 * 1024, 'n');

QByteArray Read(const QString& path) {
    QFile f(path);
    // A file that cannot be opened yields a marker text rather than an empty array, so it can
    // never pass for either contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// What one failed save leaves behind: its reason, the old file, and the folder's entries.
struct Outcome {
    bool saved = false;
    QString error;
    QByteArray old;
    QStringList entries;
};

Outcome SaveOverOld(const QString& folder) {
    const QString path = folder + "/photo.bmp";
    Outcome out;
    out.saved = platform::SaveAtomically(path, kNew, &out.error);
    out.old = Read(path);
    // Listing the folder's files shows any temporary file a failed save left beside the photo.
    out.entries = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    return out;
}

// Flattens an outcome into one string, the form in which the child hands its result back to the
// parent.
std::string Describe(const Outcome& o) {
    return (o.saved ? "saved" : o.error.toStdString()) + "|" + o.old.toStdString() + "|" +
           o.entries.join(',').toStdString();
}

TEST(AtomicSave, ReplacesTheFileWhole) {
    QTemporaryDir dir;
    QFile(dir.filePath("photo.bmp")).open(QIODevice::WriteOnly);
    const Outcome o = SaveOverOld(dir.path());
    EXPECT_TRUE(o.saved) << o.error.toStdString();
    EXPECT_EQ(o.old, kNew);
    EXPECT_EQ(o.entries, QStringList{"photo.bmp"});
}

// Whatever stops a save, the caller hears the system's reason with the file's name, and the old
// file stays whole with no temporary file beside it.
TEST(AtomicSave, AFailedSaveSaysWhyAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString old = dir.filePath("photo.bmp");
    const struct {
        const char* name;
        std::function<bool()> setUp;  // in the child, before the save; false: the case cannot run here
        const char* reason;
    } cases[] = {
        {"file_size_limit",
         [] {
             // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing
             // the child.
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{64 * 1024, RLIM_INFINITY};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         "File too large"},
        {"full_disk",
         [&] {
             // The tmpfs mounted over the test folder hides the parent's photo.bmp, so the old
             // file is written again on it before the filler takes up the remaining room.
             if (!childproc::PrivateMounts() || mount("tmpfs", qPrintable(dir.path()), "tmpfs", 0, "size=64k") != 0) return false;
             QFile oldFile(old);
             if (!oldFile.open(QIODevice::WriteOnly) || oldFile.write(kOld) != kOld.size()) return false;
             oldFile.close();
             QFile filler(dir.filePath("filler"));
             if (!filler.open(QIODevice::WriteOnly)) return false;
             // Writes 4 KiB blocks until a write or flush fails, leaving the tmpfs full.
             while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
             }
             filler.close();
             return true;
         },
         "No space left on device"},
        {"read_only_folder",
         [&] {
             // Root writes anywhere: the child gives up root for a user the modes do bind.
             const auto all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                              QFile::ExeGroup | QFile::ExeOther;
             if (!QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                 QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther) ||
                 !QFile::setPermissions(dir.path(), all))
                 return false;
             // The group is dropped before the user, because once the process is no longer root it
             // cannot change its group.
             return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0);
         },
         "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(old);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kOld);
        }
        const std::string got = childproc::InChild([&] {
            if (!c.setUp()) return std::string("skip");
            return Describe(SaveOverOld(dir.path()));
        });
        // Gives the owner access again, so the next case can rewrite the old file and the
        // temporary folder can be removed.
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (got == "skip") {
            std::printf("[ skipped  ] %s: cannot be set up here\n", c.name);
            continue;
        }
        // In the full_disk case the filler stays in the folder, listed before photo.bmp.
        const QString name = QStringLiteral("full_disk") == c.name ? "filler,photo.bmp" : "photo.bmp";
        EXPECT_EQ(got, "cannot write " + old.toStdString() + ": " + c.reason + "|" + kOld.toStdString() + "|" +
                           name.toStdString());
    }
}

}  // namespace
