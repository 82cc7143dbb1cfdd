/*
 * Lists the audio files of a folder, and with includeSubDirs those of its subfolders
 * breadth-first, as paths relative to the folder. Each folder is entered once, by its canonical
 * path, so a link that loops back is not walked again. The walk stops after kMaxScanFolders
 * folders or kMaxScanFiles files. Files are picked by extension regardless of case and sorted with
 * PlayDirLess.
 */
#include "players/play_dir_scan.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <set>

#include "platform/win_path.h"

const QStringList& PlayDirExtensions() {
    static const QStringList list = {".mp3", ".mp2",  ".wav", ".wma", ".snd", ".au",  ".mid",
                                     ".aif", ".aifc", ".aiff", ".rmi", ".midi", ".ac3", ".aac",
                                     ".flac", ".mpc", ".mpp", ".asf", ".ogg"};
    return list;
}

bool IsPlayDirFile(const QString& name) {
    // A name without a dot is never picked; ".MP3" is lowercased and matches.
    const qsizetype dot = name.lastIndexOf('.');
    return dot >= 0 && PlayDirExtensions().contains(name.mid(dot).toLower());
}

// Compares UTF-8 bytes with '/' counted as '\', so both separators order alike. The order is
// case-sensitive by byte: "B.mp3" sorts before "a.mp3".
bool PlayDirLess(const QString& a, const QString& b) {
    QByteArray x = a.toUtf8(), y = b.toUtf8();
    x.replace('/', '\\');
    y.replace('/', '\\');
    return x < y;
}

PlayDirScan ScanPlayDir(const QString& folder, bool includeSubDirs) {
    PlayDirScan scan;
    const QString root = platform::ResolveExisting(folder, platform::EntryKind::Folder);
    if (root.isEmpty()) return scan;
    scan.folderFound = true;

    std::set<QString> walked{QFileInfo(root).canonicalFilePath()};
    std::deque<QString> queue{QString()};
    int folders = 0;
    while (!queue.empty() && folders < kMaxScanFolders && int(scan.files.size()) < kMaxScanFiles) {
        const QString entry = queue.front();
        queue.pop_front();
        ++folders;
        const QDir dir(entry.isEmpty() ? root : root + '/' + entry);
        const QFileInfoList items =
            dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo& item : items) {
            const QString relative = entry.isEmpty() ? item.fileName() : entry + '/' + item.fileName();
            if (item.isDir()) {
                if (includeSubDirs && walked.insert(item.canonicalFilePath()).second) queue.push_back(relative);
            } else if (IsPlayDirFile(item.fileName()) && int(scan.files.size()) < kMaxScanFiles) {
                scan.files.push_back(relative);
            }
        }
    }
    std::sort(scan.files.begin(), scan.files.end(), PlayDirLess);
    return scan;
}
