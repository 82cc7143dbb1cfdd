/*
 * Runs a function in a forked child and brings back the text it returned through a pipe; the
 * parent reads until end of file and then reaps the child. It also detaches the calling process
 * into mounts of its own, using a new user namespace that maps the caller to root when it is not
 * root.
 */
#include "tests/support/child_process.h"

#include <QFile>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace childproc {

std::string InChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "skip: no pipe";
    const pid_t pid = fork();
    if (pid < 0) return "skip: no child process";
    if (pid == 0) {
        close(fds[0]);
        const std::string text = body();
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = write(fds[1], text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        // _exit leaves without running the exit handlers and destructors of the state copied from
        // the parent.
        _exit(0);
    }
    // The parent closes its copy of the write end, so the read sees end of file once the child has
    // gone.
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) text += "(child killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    return text;
}

namespace {

bool WriteText(const char* path, const std::string& text) {
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::WriteOnly) && f.write(text.data(), qint64(text.size())) == qint64(text.size());
}

}  // namespace

bool PrivateMounts() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        // Denying setgroups must come before an unprivileged process may write its gid_map.
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    } else if (unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    // Marks every mount private, recursively, so that mounts made here do not spread back to the
    // parent namespace.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace childproc
