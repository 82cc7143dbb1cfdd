#pragma once
// The machine's folders, in place of the shell's known folders. Empty means "not available".
#include <QString>

namespace platform {

struct SystemFolders {
    QString commonAppData;  // shared application data (first XDG data dir)
    QString userAppData;    // per-user application data (XDG data home)
    QString temp;           // the temporary folder
    QString pictures;       // the user's pictures folder
    QString programDir;     // the folder of the running executable, ending in "/"

    static SystemFolders Query();
};

// The folder of a path up to and including its last "/", "\" or ":"; empty when it has none.
QString FolderPart(const QString& path);
// The path with exactly one "/" at its end.
QString WithSlash(const QString& folder);

}  // namespace platform
