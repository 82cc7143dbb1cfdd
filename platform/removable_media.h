#pragma once
// Which kind of drive a path lies on, in place of asking Windows for a drive letter's type: the
// mount table (/proc/self/mountinfo, else /proc/mounts), /etc/fstab for drives whose medium is not
// in, and /sys/block/<dev>/removable. Everything is read again on every question, since media
// come and go.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

enum class DriveType { Unknown, Fixed, Removable, Optical };

struct DriveOfPath {
    DriveType type = DriveType::Unknown;
    // The drive as a person knows it: the mount point, or "E:" for a path with a drive letter.
    QString drive;
};

struct MountEntry {
    QString source;      // the device, e.g. /dev/sr0
    QString mountPoint;  // without a trailing "/" (except "/")
    QString fsType;
};

// /proc/self/mountinfo lines, and the lines of /proc/mounts and fstab. Escapes such as "\040"
// are decoded; comments and malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(const QByteArray& text);
std::vector<MountEntry> ParseMountList(const QByteArray& text);

class RemovableMedia {
public:
    // root: where proc/, sys/ and etc/ are read from ("/" on a real system, a folder in tests).
    // automountDirs: folders under which the desktop mounts removable media by label, each
    // ending in "/"; a missing folder below one of them is a medium that is not in.
    explicit RemovableMedia(QString root = QStringLiteral("/"),
                            QStringList automountDirs = {QStringLiteral("/media/"), QStringLiteral("/run/media/")});

    // The one for this machine.
    static const RemovableMedia& System();

    // The drive that an absolute path (either separator) lies on, whether or not it exists. A
    // Windows drive letter names no drive here: it counts as optical when the machine has an
    // optical drive, else as removable when it has a removable one, else unknown.
    DriveOfPath DriveOf(const QString& path) const;

    // Mount points of removable and optical media mounted now.
    QStringList MountedMedia() const;

private:
    std::vector<MountEntry> CurrentMounts() const;
    DriveType TypeOf(const MountEntry& m) const;
    DriveType TypeOfDevice(const QString& name) const;
    DriveType MachineMediaType() const;
    QByteArray ReadRootFile(const QString& relative) const;

    QString m_root;
    QStringList m_automountDirs;
};

}  // namespace platform
