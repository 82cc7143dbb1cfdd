#include "platform/atomic_save.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>

namespace {

const QByteArray kOld = "the old contents\n";
const QByteArray kNew(200 * 1024, 'n');

QByteArray Read(const QString& path) {
    QFile f(path);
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
    out.entries = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    return out;
}

// Runs `body` in a child process, whose limits and mounts go with it, and returns what it wrote
// to the pipe; "skip: ..." when the child could not set itself up.
std::string InChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "skip: no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string text = body();
        [[maybe_unused]] const ssize_t n = write(fds[1], text.data(), text.size());
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

std::string Describe(const Outcome& o) {
    return (o.saved ? "saved" : o.error.toStdString()) + "|" + o.old.toStdString() + "|" +
           o.entries.join(',').toStdString();
}

bool WriteText(const char* path, const std::string& text) {
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::WriteOnly) && f.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// A private mount namespace (with a user namespace when not root), so the child can mount a
// filesystem of its own that nobody else sees.
bool PrivateMounts() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    } else if (unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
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
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{64 * 1024, RLIM_INFINITY};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         "File too large"},
        {"full_disk",
         [&] {
             if (!PrivateMounts() || mount("tmpfs", qPrintable(dir.path()), "tmpfs", 0, "size=64k") != 0) return false;
             QFile oldFile(old);
             if (!oldFile.open(QIODevice::WriteOnly) || oldFile.write(kOld) != kOld.size()) return false;
             oldFile.close();
             QFile filler(dir.filePath("filler"));
             if (!filler.open(QIODevice::WriteOnly)) return false;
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
        const std::string got = InChild([&] {
            if (!c.setUp()) return std::string("skip");
            return Describe(SaveOverOld(dir.path()));
        });
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (got == "skip") {
            std::printf("[ skipped  ] %s: cannot be set up here\n", c.name);
            continue;
        }
        const QString name = QStringLiteral("full_disk") == c.name ? "filler,photo.bmp" : "photo.bmp";
        EXPECT_EQ(got, "cannot write " + old.toStdString() + ": " + c.reason + "|" + kOld.toStdString() + "|" +
                           name.toStdString());
    }
}

}  // namespace
