#pragma once
// The audio files of a play directory: a breadth-first walk (into sub-folders only when asked)
// that keeps files with one of the play-directory extensions, as paths relative to the folder
// with "/" between the parts, sorted byte by byte as if "\" stood between them (so upper case
// comes before "\", and "\" before lower case). A folder reached again through a link is not
// walked twice, and the walk ends after a bound on folders and files.
#include <QString>
#include <QStringList>

#include <vector>

// The 19 extensions, lower case, with the dot.
const QStringList& PlayDirExtensions();
bool IsPlayDirFile(const QString& name);

struct PlayDirScan {
    bool folderFound = false;
    std::vector<QString> files;
};

constexpr int kMaxScanFolders = 20'000;
constexpr int kMaxScanFiles = 100'000;

PlayDirScan ScanPlayDir(const QString& folder, bool includeSubDirs);

// The order of the scan's result.
bool PlayDirLess(const QString& a, const QString& b);
