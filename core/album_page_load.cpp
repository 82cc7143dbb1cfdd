// TAlbum's page reads and photo loads.
#include <QApplication>
#include <QFile>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "core/TAppCore.h"
#include "core/album_page_photo.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/load_img.h"
#include "imglib/worker_pool.h"
#include "platform/prompt.h"
#include "platform/win_path.h"

bool TAlbum::LoadPage(TAlbumPage* page, int n) {
    if (!page || !File || !File->isOpen() || n < 1 || n > PageCount) return false;
    WalkPageChain(*File, Core->IntSize, FirstPageOff, size_t(n), PageOffs);
    if (PageOffs.size() < size_t(n)) return false;

    const int at = PageOffs[size_t(n) - 1];
    if (at < 0 || !File->seek(at) || File->pos() != at) return false;
    // Read beside the page so that a page that fails leaves the one on show as it was.
    TAlbumPage read(page->Core, page->DefLayout);
    AlbumReader in(*File, Core->IntSize);
    const PageRead result = read.Read(in, Version);
    // The show reads a bad page again at every turn: one message is enough.
    if (result == PageRead::StringFailed && !PageFailureReported) {
        PageFailureReported = true;
        ReportStringFailure(in.Failure());
    }
    if (result != PageRead::Complete) return false;
    page->SwapContents(read);

    // The next page is then known without a walk; an offset seen before would be a loop.
    const int next = page->Hdr.Next();
    if (next != 0 && PageOffs.size() == size_t(n) && n < PageCount &&
        std::find(PageOffs.begin(), PageOffs.end(), next) == PageOffs.end())
        PageOffs.push_back(next);
    if (page == CurPage.get()) CurPageNo = n;
    return true;
}

namespace {

// The photo's path as the album states it; a name without a folder of its own is taken beside
// the album rather than in the working folder.
QString StatedPhotoPath(const TAlbum& album, const QByteArray& file) {
    const QString full = PhotoFullPath(album.LocalPath(album.PicDir), album.LocalPath(file));
    if (full.isEmpty() || platform::IsPathSeparator(full[0]) || platform::HasDriveLetter(full)) return full;
    return album.AlbumDir() + full;
}

// The existing file that the stated path stands for, or empty.
QString FindPhoto(const TAlbum& album, const QString& full) {
    if (full.isEmpty()) return {};
    const QString found = platform::ResolveExisting(full, platform::EntryKind::File);
    if (!found.isEmpty()) return found;

    // Moved photos, and drive letters of the machine the album was made on: the path's tail
    // under the photo folder, the album's folder and the media mounted now.
    QStringList bases;
    if (!album.PicDir.isEmpty()) bases << album.LocalPath(album.PicDir);
    bases << album.AlbumDir();
    bases << album.Media->MountedMedia();
    for (QString base : bases) {
        if (base.isEmpty()) continue;
        if (!platform::IsPathSeparator(base.back())) base += '/';
        QString path = full;
        if (platform::FindByTail(path, base, false)) return path;
    }
    return {};
}

// A prompt would run a nested event loop in the middle of a widget's paint.
bool SomeWidgetPainting() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QWidgetList widgets = QApplication::allWidgets();
    return std::any_of(widgets.begin(), widgets.end(),
                       [](const QWidget* w) { return w->testAttribute(Qt::WA_WState_InPaintEvent); });
}

// A photo that does not decode leaves its place on the page empty and says nothing there: the
// reason goes to standard error, each one once per run, with the first file that met it, so that
// a decoder missing from the installation shows once and not for every photo it would decode.
// Called when memory runs out too, where saying so may fail as well.
void SayWhyOnce(const QString& file, const std::string& why) noexcept try {
    static std::mutex mutex;
    static std::set<std::string> said;
    const std::lock_guard lock(mutex);
    if (!said.insert(why).second) return;
    std::fprintf(stderr, "tavross: %s: %s\n", QFile::encodeName(file).constData(), why.c_str());
    std::fflush(stderr);
} catch (const std::bad_alloc&) {
}

}  // namespace

QString TAlbum::FindPhotoFile(const QByteArray& file, bool mayAsk) {
    const QString full = StatedPhotoPath(*this, file);
    const QString path = FindPhoto(*this, full);
    if (!path.isEmpty() || CdAsked || !mayAsk) return path;
    const platform::DriveOfPath drive = Media->DriveOf(full);
    if (drive.type != platform::DriveType::Optical && drive.type != platform::DriveType::Removable) return {};
    // The next load outside the paint asks instead.
    if (SomeWidgetPainting()) return {};
    CdAsked = true;
    if (!Core->Prompts().OkCancel("Please load the CD with album image files on Drive " + drive.drive +
                                  " - Press OK when ready"))
        return {};
    return FindPhoto(*this, full);
}

OrbImgUt::PreparedLoad TAlbum::PreparePhoto(const QString& path, int maxW, int maxH, char rotation) const {
    const bool quarter = rotation == 'r' || rotation == 'l';
    return ImgCtx->PrepareLoad(path, quarter ? maxH : maxW, quarter ? maxW : maxH);
}

bool TAlbum::DecodePhoto(const OrbImgUt::PreparedLoad& load, char rotation,
                         std::unique_ptr<OrbImgUt::TDibImg>& slot) try {
    std::string why;
    if (!load.Run(slot, why)) {
        slot.reset();
        // A stopped load is no longer wanted, not a failure.
        if (!OrbImgUt::LoadStopped(why) && !OrbImgUt::Stopped(load.job.stop)) SayWhyOnce(load.job.path, why);
        return false;
    }
    RotateDib(slot, rotation);
    return true;
} catch (const std::bad_alloc&) {
    // Mostly on a worker thread, where the exception would end the program: as if unreadable.
    slot.reset();
    SayWhyOnce(load.job.path, "out of memory");
    return false;
}

void TAlbum::SayNotDecodedInTime(const QString& file, int limitMs) {
    const double seconds = limitMs / 1000.0;
    SayWhyOnce(file, "not decoded within " + QString::number(seconds).toStdString() +
                         (seconds == 1 ? " second" : " seconds"));
}
