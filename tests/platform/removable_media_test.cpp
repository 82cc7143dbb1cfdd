// Drive types from a mount table, fstab and sysfs laid out in a test folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/removable_media.h"

namespace {

using platform::DriveType;

class RemovableMediaTest : public ::testing::Test {
protected:
    // Writes `bytes` to a file below the test folder, making its parent folders first. A failed
    // ASSERT here returns only from this helper, so the calling test goes on without the file.
    void Put(const QString& relative, const QByteArray& bytes) {
        const QString path = dir.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }
    // Makes a symbolic link below the test folder. The target is stored as given, so a relative
    // target such as "sr0" or "../../sdc1" resolves against the link's own folder.
    void Link(const QString& relative, const QString& target) {
        const QString path = dir.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
    }
    // A machine with a fixed disk, a USB stick, an SD card and an optical drive.
    void Machine() {
        // In mountinfo, the fields before " - " are the mount's ids, device number, root, mount
        // point and options; after it come the file system type and the source. The \040 escape
        // must read back as the space in "/media/usb stick". The tmpfs at /mnt/cdx checks that the
        // prefix /mnt/cd alone is not enough. The trailing slash of /mnt/sd/ is expected to
        // vanish, and the garbage line has to be passed over.
        Put("root/proc/self/mountinfo",
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "30 22 8:17 / /media/usb\\040stick rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
            "31 22 11:0 / /mnt/cd ro shared:6 - iso9660 /dev/sr0 ro\n"
            "32 22 0:40 / /mnt/cdx rw - tmpfs tmpfs rw\n"
            "33 22 179:1 / /mnt/sd/ rw - ext4 /dev/mmcblk0p1 rw\n"
            "garbage line\n");
        // Only the /dev/cdrom and UUID=5678 entries are looked up by the rows below. The comment
        // line, the root entry and the swap entry with mount point "none" are lines the reader has
        // to get through.
        Put("root/etc/fstab",
            "# static file system information\n"
            "UUID=1234-abcd / ext4 errors=remount-ro 0 1\n"
            "UUID=5678 /data ext4 defaults 0 2\n"
            "/dev/cdrom /media/cdrom0 udf,iso9660 user,noauto 0 0\n"
            "/swapfile none swap sw 0 0\n");
        // The mounts name partitions (sdb1, mmcblk0p1) while the removable flags sit on whole
        // disks (sdb, mmcblk0). The expected types therefore need each partition traced back to
        // its disk.
        for (const char* d : {"sda", "sdc"}) Put(QString("root/sys/block/%1/removable").arg(d), "0\n");
        for (const char* d : {"sdb", "sr0", "mmcblk0"}) Put(QString("root/sys/block/%1/removable").arg(d), "1\n");
        // The device nodes are empty files. They let fstab's "/dev/cdrom" be followed to sr0,
        // which is expected optical, and "UUID=5678" be followed through by-uuid to sdc1, which is
        // fixed.
        Put("root/dev/sr0", "");
        Put("root/dev/sdc1", "");
        Link("root/dev/cdrom", "sr0");
        Link("root/dev/disk/by-uuid/5678", "../../sdc1");
        // Only this one folder exists under the media folder, and nothing is mounted there.
        QDir().mkpath(dir.path() + "/media/alice");
    }
    platform::RemovableMedia Media() const {
        // Every table is read below root. The test folder's media path, with its trailing slash,
        // is the single entry in the list of media folders.
        return platform::RemovableMedia(dir.path() + "/root", {dir.path() + "/media/"});
    }

    QTemporaryDir dir;
};

TEST_F(RemovableMediaTest, DriveOfAPath) {
    Machine();
    // The media rows expect drives under the real test folder path, while the table rows use mount
    // points exactly as the tables give them.
    const QString media = dir.path() + "/media";
    struct Row {
        QString path;
        DriveType type;
        QString drive;
    };
    // The backslash row expects Windows separators to be read as '/'. "E:" is expected to map to
    // the optical drive because this machine has one. A relative path gives Unknown with an empty
    // drive.
    const Row rows[] = {
        {"/home/u/a.jpg", DriveType::Fixed, "/"},
        {"/media/usb stick/DCIM/a.jpg", DriveType::Removable, "/media/usb stick"},
        {"\\media\\usb stick\\a.jpg", DriveType::Removable, "/media/usb stick"},
        {"/mnt/cd/a.jpg", DriveType::Optical, "/mnt/cd"},
        {"/mnt/cdx/a.jpg", DriveType::Fixed, "/mnt/cdx"},  // not under /mnt/cd
        {"/mnt/sd/a.jpg", DriveType::Removable, "/mnt/sd"},  // a partition of a removable card
        {"/media/cdrom0/photos/a.jpg", DriveType::Optical, "/media/cdrom0"},  // listed, not mounted
        {"/data/a.jpg", DriveType::Fixed, "/"},
        {media + "/alice/HOLIDAY/x.jpg", DriveType::Removable, media + "/alice/HOLIDAY"},
        {media + "/alice/x.jpg", DriveType::Fixed, "/"},  // the folder is there, only the file is not
        {"E:\\Photos\\x.jpg", DriveType::Optical, "E:"},
        {"photos/x.jpg", DriveType::Unknown, ""},
    };
    const platform::RemovableMedia m = Media();
    for (const Row& r : rows) {
        const platform::DriveOfPath d = m.DriveOf(r.path);
        EXPECT_EQ(d.type, r.type) << r.path.toStdString();
        EXPECT_EQ(d.drive, r.drive) << r.path.toStdString();
    }
    // Only the removable and optical mounts from mountinfo are expected, in table order. The
    // fstab-only /media/cdrom0 and the tmpfs are left out.
    EXPECT_EQ(m.MountedMedia(), (QStringList{"/media/usb stick", "/mnt/cd", "/mnt/sd"}));
}

TEST_F(RemovableMediaTest, MountsFallBackAndLaterMountsHide) {
    // With no mountinfo, only the fstab-like /proc/mounts is there. /media/stick is mounted twice:
    // first from removable sdb1, then from fixed sda2.
    Put("root/proc/mounts", "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/stick vfat rw 0 0\n/dev/sda2 /media/stick ext4 rw 0 0\n");
    Put("root/sys/block/sdb/removable", "1");
    Put("root/sys/block/sda/removable", "0");
    const platform::RemovableMedia m = Media();
    EXPECT_EQ(m.DriveOf("/media/stick/a.jpg").type, DriveType::Fixed) << "the later mount covers the stick";
    // The only mount visible at /media/stick is the fixed one, so no medium is listed.
    EXPECT_TRUE(m.MountedMedia().isEmpty());
    EXPECT_EQ(m.DriveOf("D:").type, DriveType::Removable) << "a removable drive, no optical one";
}

TEST_F(RemovableMediaTest, NothingKnown) {
    // No tables exist at all, so even a drive letter is expected to give Unknown.
    const platform::RemovableMedia m = Media();
    EXPECT_EQ(m.DriveOf("/a/b.jpg").type, DriveType::Unknown);
    EXPECT_EQ(m.DriveOf("E:\\b.jpg").type, DriveType::Unknown);
    EXPECT_TRUE(m.MountedMedia().isEmpty());
}

TEST(MountTables, Parse) {
    // The first line has two optional fields before the separator, and its \011 escape must read
    // back as a tab. "1 2 3" is too short. The third line has the separator but no type or source.
    // Only the first line is kept.
    const auto info = platform::ParseMountInfo(
        "36 35 98:0 /mnt1 /mnt/a\\011b rw,noatime master:1 shared:2 - ext3 /dev/root rw\n"
        "1 2 3\n"
        "36 35 98:0 / /x rw - \n");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].mountPoint, "/mnt/a\tb");
    EXPECT_EQ(info[0].fsType, "ext3");
    EXPECT_EQ(info[0].source, "/dev/root");
    // The indented comment and the blank line are skipped, and \134 must read back as a backslash.
    // Neither "proc proc proc" (three fields) nor "/dev/y" (one field) yields an entry.
    const auto list = platform::ParseMountList("  # c\n\n/dev/x /a\\134b vfat rw 0 0\nproc proc proc\n/dev/y\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].mountPoint, "/a\\b");
}

}  // namespace
