// Album path repair against a small tree of folders: stored paths (either separator, drive
// letters, names in another case) resolved by ResolveExisting, FindByTail, the album's FixPath and
// its photo lookup. Every path found must exist, be of the kind asked for, lie inside the tree,
// and be either the stored path itself (another case or separator) or its tail under a base the
// rules name.
//
// Input: byte 0 chooses the operation and the album's photo folder, the rest is the stored path.
// A path that starts with a separator is taken inside the tree; one without a drive letter gets
// "C:\"; so no lookup leaves the tree.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBrowser>  // the help window's header only declares it
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/TAlbum.h"
#include "core/album_text.h"
#include "platform/removable_media.h"
#include "platform/win_path.h"
#include "tests/support/test_core.h"

namespace {

[[noreturn]] void Fail(const char* what, const QString& stated, const QString& found) {
    std::fprintf(stderr, "%s: stated \"%s\", found \"%s\"\n", what, qPrintable(stated), qPrintable(found));
    std::abort();
}

struct Tree {
    TestCore t;
    QString root;  // canonical, no trailing "/"
    TAppCore* core = nullptr;
    std::unique_ptr<TAlbum> album;
    platform::RemovableMedia noMedia;
    QString albumDir, pics;

    Tree() : noMedia(t.dir.path() + "/no-system") {
        root = QFileInfo(t.dir.path()).canonicalFilePath();
        core = &t.Make();
        albumDir = root + "/albums/";
        pics = root + "/pics/";
        for (const QString& folder : {core->CommonDir + "Patterns", core->CommonDir + "Trips/2019",
                                      albumDir + "Patterns", albumDir + "Sub/Deep", pics + "Old/Set",
                                      core->Folders().programDir + "Patterns", root + "/outside/Trips"})
            QDir().mkpath(folder);
        for (const QString& file : {core->CommonDir + "Patterns/Tile.PNG", core->CommonDir + "Trips/2019/img.jpg",
                                    albumDir + "Patterns/stone.bmp", albumDir + "Sub/Deep/a.JPG", albumDir + "Sub/a.jpg",
                                    albumDir + "x.tvb", pics + "Old/Set/b.jpg", pics + "b.jpg",
                                    core->Folders().programDir + "Patterns/Tile.png", root + "/outside/Trips/c.jpg",
                                    root + "/outside/secret.jpg"}) {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly)) std::abort();
        }
        album = std::make_unique<TAlbum>(core);
        album->Media = &noMedia;
        album->Path = albumDir + "x.tvb";
    }
};

QStringList Components(const QString& path) {
    QString p = path;
    p.replace('\\', '/');
    QStringList parts = p.split('/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts;
}

bool SameNames(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0) return false;
    return true;
}

// The found path exists as asked, lies in the tree, and is the stated path in another spelling or
// a tail of it under one of the bases.
void Check(const Tree& tree, const QString& stated, const QString& found, platform::EntryKind kind,
           const QStringList& bases) {
    const QFileInfo info(found);
    if (!info.exists()) Fail("missing", stated, found);
    if (kind == platform::EntryKind::File && !info.isFile()) Fail("not a file", stated, found);
    if (kind == platform::EntryKind::Folder && !info.isDir()) Fail("not a folder", stated, found);
    const QString canonical = info.canonicalFilePath();
    if (canonical != tree.root && !canonical.startsWith(tree.root + '/')) Fail("outside the tree", stated, found);

    const QStringList statedParts = Components(stated);
    if (!platform::HasDriveLetter(stated) && SameNames(Components(canonical), statedParts)) return;
    for (const QString& base : bases) {
        // A base is taken as the folder it names here, whatever its case.
        const QString b = QFileInfo(platform::ResolveExisting(base, platform::EntryKind::Folder)).canonicalFilePath();
        if (b.isEmpty() || !canonical.startsWith(b + '/')) continue;
        const QStringList tail = Components(canonical.mid(b.size()));
        if (tail.size() < statedParts.size() && SameNames(tail, statedParts.mid(statedParts.size() - tail.size())))
            return;
    }
    Fail("not where the rules allow", stated, found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Tree tree;
    if (size < 1) return 0;
    const uint8_t op = data[0];
    const QString raw = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (raw.contains(QChar(0))) return 0;
    // ".." in a path that is looked up as it stands would step out of the tree before any rule
    // applies; with a drive letter it is only ever part of a tail.
    const bool dotDot = Components(raw).contains(QStringLiteral(".."));
    const bool rooted = !raw.isEmpty() && platform::IsPathSeparator(raw[0]);
    const bool relative = !rooted && !platform::HasDriveLetter(raw);
    if (rooted && dotDot) return 0;
    const QString stated = rooted ? tree.root + raw : relative ? QStringLiteral("C:\\") + raw : raw;

    const bool isFolder = op & 1;
    const platform::EntryKind kind = isFolder ? platform::EntryKind::Folder : platform::EntryKind::File;
    static const QByteArray picDirs[] = {"", AlbumPathBytes(tree.pics), "D:\\Photos\\Pics\\", AlbumPathBytes(tree.root + "/PICS")};
    TAlbum& album = *tree.album;
    album.PicDir = picDirs[(op >> 1) & 3];
    const QString picDir = album.LocalPath(album.PicDir);
    const QString common = tree.core->CommonDir, program = tree.core->Folders().programDir;

    switch ((op >> 3) % 4) {
    case 0: {
        const QString found = platform::ResolveExisting(stated, kind);
        if (!found.isEmpty()) Check(tree, stated, found, kind, {});
        break;
    }
    case 1: {
        const QString bases[] = {tree.albumDir, common, tree.pics, tree.root + "/ALBUMS/"};
        const QString base = bases[(op >> 5) & 3];
        QString path = stated;
        if (platform::FindByTail(path, base, isFolder)) Check(tree, stated, path, kind, {base});
        else if (path != stated) Fail("changed without a find", stated, path);
        break;
    }
    case 2: {
        QByteArray path = AlbumPathBytes(stated);
        const QByteArray before = path;
        if (album.FixPath(path, tree.albumDir, isFolder)) {
            const QStringList bases = {common,        tree.albumDir,        common + "Patterns/", tree.albumDir + "Patterns/",
                                       picDir,        picDir + "/Patterns/", program};
            Check(tree, stated, album.LocalPath(path), isFolder ? kind : platform::EntryKind::Any, bases);
        } else if (path != before) {
            Fail("changed without a repair", stated, album.LocalPath(path));
        }
        break;
    }
    default: {
        // A photo as a page names it, mostly a bare name: under the photo folder, else beside the
        // album.
        const QString name = relative && !dotDot ? raw : stated;
        const QString found = album.FindPhotoFile(AlbumPathBytes(name), false);
        if (!found.isEmpty()) {
            QString full = picDir.isEmpty() || name.contains(':') ? name : picDir + '/' + name;
            if (!platform::IsPathSeparator(full[0]) && !platform::HasDriveLetter(full)) full = tree.albumDir + full;
            Check(tree, full, found, platform::EntryKind::File, {picDir, tree.albumDir});
        }
        break;
    }
    }
    return 0;
}
