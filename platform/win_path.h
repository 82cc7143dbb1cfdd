#pragma once
// Paths as albums written on Windows store them: either separator, an optional drive letter,
// names in another case than on disk. The one place that turns such a path into an entry here.
#include <QString>

namespace platform {

inline bool IsPathSeparator(QChar c) { return c == '/' || c == '\\'; }

// "X:" at the start, alone or followed by a separator.
bool HasDriveLetter(const QString& path);

// Splits off the last component: folder gets everything before the last separator, name what
// follows it. Without a separator the folder is empty and the whole path is the name.
void SplitLastComponent(const QString& path, QString& folder, QString& name);

// The component after the last separator (empty when the path ends in one).
QString LastComponent(const QString& path);

enum class EntryKind { Any, File, Folder };

// The existing entry that the path names here: the path as given when it exists, else the same
// path with "\" read as "/" and each component matched against the names on disk without regard
// to case. Empty when there is none; a path with a drive letter never names anything here.
// The result has no trailing separator (except the root "/").
QString ResolveExisting(const QString& path, EntryKind kind);

// Tries base + the last component, base + the last two, ... of path (never the drive or root
// part, never a path without a folder part, never a tail with ".."; "." components are passed
// over). On the first candidate that exists (as a folder
// when isFolder, else as a file) path becomes that entry, with a trailing "/" when path ended in
// a separator, and the result is true.
bool FindByTail(QString& path, const QString& base, bool isFolder);

}  // namespace platform
