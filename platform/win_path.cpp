/*
 * Turns paths written on Windows into entries on this file system. ResolveExisting tries a path as
 * given and, when that does not exist, rebuilds it one component at a time, reading "\" as "/" and
 * replacing each missing component with a name from its folder's listing that matches without
 * regard to case. FindByTail hands ResolveExisting ever longer tails of a path under a base. No
 * state is kept between calls.
 */
#include "platform/win_path.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace platform {
namespace {

// Existence is checked first, so Any means only that something is there.
bool Fits(const QFileInfo& info, EntryKind kind) {
    if (!info.exists()) return false;
    switch (kind) {
        case EntryKind::Any: return true;
        case EntryKind::File: return info.isFile();
        case EntryKind::Folder: return info.isDir();
    }
    return false;
}

QString Join(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    // A folder that already ends in "/", such as the root, gets no second one: "/" and "a" give
    // "/a".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString WithoutTrailingSeparators(QString path) {
    while (path.size() > 1 && IsPathSeparator(path.back())) path.chop(1);
    return path;
}

// The entry of folder whose name equals name without regard to case; the first by name order
// when several do, so the choice does not depend on the file system's listing order.
QString MatchInFolder(const QString& folder, const QString& name) {
    // An empty folder means the working folder. Hidden and system entries are listed too, so they
    // can match.
    const QStringList names =
        QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& candidate : names)
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) return candidate;
    return {};
}

}  // namespace

bool HasDriveLetter(const QString& path) {
    if (path.size() < 2 || path[1] != ':') return false;
    const QChar d = path[0];
    const bool letter = (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z');
    // "C:" and "c:\x" count; "C:x" and "1:" do not.
    return letter && (path.size() == 2 || IsPathSeparator(path[2]));
}

void SplitLastComponent(const QString& path, QString& folder, QString& name) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (IsPathSeparator(path[i])) {
            folder = path.left(i);
            name = path.mid(i + 1);
            return;
        }
    }
    folder.clear();
    name = path;
}

QString LastComponent(const QString& path) {
    QString folder, name;
    SplitLastComponent(path, folder, name);
    return name;
}

QString ResolveExisting(const QString& path, EntryKind kind) {
    if (path.isEmpty() || HasDriveLetter(path)) return {};
    if (Fits(QFileInfo(path), kind)) return WithoutTrailingSeparators(path);

    QString unix = path;
    unix.replace('\\', '/');
    // SkipEmptyParts collapses doubled separators, and a leading "/" is kept apart on the next
    // line.
    const QStringList parts = unix.split('/', Qt::SkipEmptyParts);
    QString current = unix.startsWith('/') ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        QString next = Join(current, part);
        // A component that exists as written is kept, so a case-insensitive match is sought only
        // for one that does not.
        if (!QFileInfo::exists(next)) {
            // The listing leaves out "." and "..", so they could never match there.
            if (part == "." || part == "..") return {};
            const QString match = MatchInFolder(current, part);
            if (match.isEmpty()) return {};
            next = Join(current, match);
        }
        current = next;
    }
    if (current.isEmpty() || !Fits(QFileInfo(current), kind)) return {};
    return current;
}

bool FindByTail(QString& path, const QString& base, bool isFolder) {
    QString rest = path;
    const bool hadSeparator = !rest.isEmpty() && IsPathSeparator(rest.back());
    if (hadSeparator) rest.chop(1);
    QString tail;
    // Each step drops one component from rest, so the walk ends.
    for (;;) {
        QString folder, name;
        SplitLastComponent(rest, folder, name);
        // ".." would lead out of the base, and every longer tail holds it too; "." names nothing.
        if (name.isEmpty() || folder.isEmpty() || name == "..") return false;
        rest = folder;
        if (name == ".") continue;
        tail = tail.isEmpty() ? name : name + '/' + tail;
        // base is prefixed as it stands, with no separator added. With base "/m/" and path
        // "C:\A\b.mp3", the tries are "/m/b.mp3" and then "/m/A/b.mp3". The next split leaves "C:"
        // with an empty folder, which ends the walk.
        const QString found = ResolveExisting(base + tail, isFolder ? EntryKind::Folder : EntryKind::File);
        if (!found.isEmpty()) {
            // ResolveExisting drops trailing separators, so a folder gets its separator back here.
            path = (hadSeparator && isFolder && !found.endsWith('/')) ? found + '/' : found;
            return true;
        }
    }
}

}  // namespace platform
