/*
 * Finds which kind of drive a path lies on by reading the mount table, fstab and /sys/block under
 * a chosen root. Parsed entries carry source, mount point and file system type; Covering picks the
 * deepest mount over a path, TypeOf turns an entry into a DriveType from its type or its device's
 * removable flag, and DriveOf weighs current mounts, fstab entries and missing automount folders
 * in that order. Nothing is cached, so each answer reflects the media present at the call.
 */
#include "platform/removable_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/folders.h"
#include "platform/win_path.h"

namespace platform {
namespace {

// 4 MiB (4 << 20); a longer table is read only up to this cap, and lines past it are not seen.
constexpr qint64 kMaxTableBytes = 4 << 20;

// "\040" and the like stand for the space, tab, newline and backslash in these tables.
QString Unescape(const QByteArray& field) {
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape is a backslash and three octal digits, all present: "a\040b" decodes at i = 1
        // to char 32 (space), i moves to 4, and the loop goes on at 'b'. A backslash not followed
        // by three octal digits is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = true;
            for (char c : digits) ok = ok && c >= '0' && c <= '7';
            if (ok) {
                out += char(digits.toInt(nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QString::fromUtf8(out);
}

// Drops trailing slashes but keeps a lone "/": "/mnt/usb//" becomes "/mnt/usb".
QString NormalMountPoint(QString mp) {
    while (mp.size() > 1 && mp.endsWith('/')) mp.chop(1);
    return mp;
}

// Matches whole components only: "/mnt/usb" covers "/mnt/usb" and "/mnt/usb/a" but not
// "/mnt/usb2"; "/" covers every absolute path.
bool Covers(const QString& mountPoint, const QString& path) {
    if (mountPoint == "/") return path.startsWith('/');
    return path == mountPoint || path.startsWith(mountPoint + '/');
}

// The deepest entry covering the path; the later one of equals, as a later mount hides an earlier.
const MountEntry* Covering(const std::vector<MountEntry>& entries, const QString& path) {
    const MountEntry* best = nullptr;
    for (const MountEntry& m : entries)
        if (Covers(m.mountPoint, path) && (!best || m.mountPoint.size() >= best->mountPoint.size())) best = &m;
    return best;
}

bool IsMedia(DriveType t) { return t == DriveType::Removable || t == DriveType::Optical; }

// sdb1 -> sdb, mmcblk0p1 -> mmcblk0, nvme0n1p2 -> nvme0n1.
QString DiskOfPartition(QString name) {
    while (!name.isEmpty() && name.back().isDigit()) name.chop(1);
    // A whole-disk name loses its digits too (nvme0n1 becomes nvme0n), which is why TypeOfDevice
    // tries the name itself first.
    if (name.size() > 1 && name.back() == 'p' && name[name.size() - 2].isDigit()) name.chop(1);
    return name;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(const QByteArray& text) {
    std::vector<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // simplified() turns runs of whitespace into single spaces, so the fields split cleanly
        // and the "-" separator is found wherever the optional fields end.
        const qsizetype sep = f.indexOf("-");
        // id, parent, dev, root, mount point, options, optional fields..., "-", type, source
        if (sep < 6 || sep + 2 >= f.size()) continue;
        entries.push_back({Unescape(f[sep + 2]), NormalMountPoint(Unescape(f[4])), Unescape(f[sep + 1])});
    }
    return entries;
}

std::vector<MountEntry> ParseMountList(const QByteArray& text) {
    std::vector<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray s = line.simplified();
        if (s.isEmpty() || s.startsWith('#')) continue;
        const QList<QByteArray> f = s.split(' ');
        // Needs device, mount point and type, with an absolute mount point, so entries such as
        // swap lines are left out.
        if (f.size() < 3 || !f[1].startsWith('/')) continue;
        entries.push_back({Unescape(f[0]), NormalMountPoint(Unescape(f[1])), Unescape(f[2])});
    }
    return entries;
}

// m_root is joined directly with names such as "proc/mounts" by ReadRootFile and TypeOf, so it has
// to end in "/".
RemovableMedia::RemovableMedia(QString root, QStringList automountDirs)
    : m_root(WithSlash(std::move(root))), m_automountDirs(std::move(automountDirs)) {}

const RemovableMedia& RemovableMedia::System() {
    // Built on the first call, with root "/" and the default automount folders.
    static const RemovableMedia system;
    return system;
}

QByteArray RemovableMedia::ReadRootFile(const QString& relative) const {
    QFile f(m_root + relative);
    // A missing or unreadable file yields an empty array, which the parsers turn into no entries.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(kMaxTableBytes);
}

std::vector<MountEntry> RemovableMedia::CurrentMounts() const {
    std::vector<MountEntry> mounts = ParseMountInfo(ReadRootFile(QStringLiteral("proc/self/mountinfo")));
    // The older list is used only when mountinfo gave no entries at all.
    if (mounts.empty()) mounts = ParseMountList(ReadRootFile(QStringLiteral("proc/mounts")));
    return mounts;
}

DriveType RemovableMedia::TypeOfDevice(const QString& name) const {
    // No device name, as for a source that is not a device, counts as fixed.
    if (name.isEmpty()) return DriveType::Fixed;
    if (name.startsWith("sr") || name.startsWith("scd")) return DriveType::Optical;
    // The partition's own removable flag is tried first; if it is missing or empty, the disk's is
    // tried.
    for (const QString& disk : {name, DiskOfPartition(name)}) {
        const QByteArray flag = ReadRootFile("sys/block/" + disk + "/removable").trimmed();
        if (!flag.isEmpty()) return flag == "1" ? DriveType::Removable : DriveType::Fixed;
    }
    return DriveType::Fixed;
}

DriveType RemovableMedia::TypeOf(const MountEntry& m) const {
    // fstab may list several types ("udf,iso9660").
    for (const QString& type : m.fsType.split(','))
        if (type == "iso9660" || type == "udf") return DriveType::Optical;
    QString device;
    // The leading "/" is dropped so the path joins m_root; UUID= and LABEL= sources go through the
    // by-uuid and by-label links.
    if (m.source.startsWith("/dev/")) device = m.source.mid(1);
    else if (m.source.startsWith("UUID=")) device = "dev/disk/by-uuid/" + m.source.mid(5);
    else if (m.source.startsWith("LABEL=")) device = "dev/disk/by-label/" + m.source.mid(6);
    else return DriveType::Fixed;
    // Links such as /dev/cdrom and /dev/disk/by-uuid/... lead to the device's own name.
    const QString target = QFileInfo(m_root + device).canonicalFilePath();
    // canonicalFilePath is empty when the link cannot be resolved, so the unresolved name stands:
    // "/dev/sr0" gives "sr0", which is Optical.
    return TypeOfDevice(LastComponent(target.isEmpty() ? device : target));
}

DriveType RemovableMedia::MachineMediaType() const {
    const QStringList devices =
        QDir(m_root + "sys/block").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    DriveType found = DriveType::Unknown;
    for (const QString& d : devices) {
        const DriveType t = TypeOfDevice(d);
        // Any optical drive decides at once; otherwise any removable one; a machine with only
        // fixed disks gives Unknown, not Fixed.
        if (t == DriveType::Optical) return t;
        if (t == DriveType::Removable) found = t;
    }
    return found;
}

DriveOfPath RemovableMedia::DriveOf(const QString& path) const {
    // "E:\\clip.avi" gives drive "E:" with the machine-wide media type.
    if (HasDriveLetter(path)) return {MachineMediaType(), path.left(2)};
    QString p = path;
    p.replace('\\', '/');
    // A relative path gets the default: Unknown with no drive.
    if (!p.startsWith('/')) return {};

    const std::vector<MountEntry> mounts = CurrentMounts();
    const MountEntry* cover = Covering(mounts, p);
    // A mounted medium answers at once; a fixed cover still lets fstab and the automount folders
    // speak.
    if (cover) {
        const DriveType t = TypeOf(*cover);
        if (IsMedia(t)) return {t, cover->mountPoint};
    }

    // A drive listed for mounting whose medium is not in.
    const std::vector<MountEntry> listed = ParseMountList(ReadRootFile(QStringLiteral("etc/fstab")));
    const MountEntry* planned = Covering(listed, p);
    // The fstab entry counts only when it is deeper than the current cover, e.g. an empty
    // /mnt/cdrom listed in fstab while only "/" covers the path.
    if (planned && (!cover || planned->mountPoint.size() > cover->mountPoint.size())) {
        const DriveType t = TypeOf(*planned);
        if (IsMedia(t)) return {t, planned->mountPoint};
    }

    // A medium mounted by label whose folder is gone: it is not in.
    for (const QString& dir : m_automountDirs) {
        if (!p.startsWith(dir)) continue;
        const QStringList parts = p.mid(dir.size()).split('/', Qt::SkipEmptyParts);
        QString folder = NormalMountPoint(dir);
        // The last part is skipped, as it may be the file itself: for "/media/u/DISK/a.mp4" only
        // "/media/u" and "/media/u/DISK" are checked, and the first missing one is returned.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            folder += '/' + parts[i];
            if (!QFileInfo(folder).isDir()) return {DriveType::Removable, folder};
        }
    }

    // Nothing pointed to media: the cover's own type and mount point, or nothing when no mount
    // covers the path.
    if (!cover) return {};
    return {TypeOf(*cover), cover->mountPoint};
}

QStringList RemovableMedia::MountedMedia() const {
    QStringList points;
    const std::vector<MountEntry> mounts = CurrentMounts();
    for (const MountEntry& m : mounts) {
        // Covering returns the later of equal mount points, so an entry gets past this check only
        // when no later mount sits at the same point.
        if (Covering(mounts, m.mountPoint) != &m) continue;  // hidden by a later mount
        if (IsMedia(TypeOf(m))) points << m.mountPoint;
    }
    return points;
}

}  // namespace platform
