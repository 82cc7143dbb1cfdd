// filedialogshots OUTDIR: opens each file dialog on a folder of painted pictures, with a picture or a
// folder picked, and writes what the screen shows of it as OUTDIR/dialog-<name>.png. Run it under
// an X server (xvfb-run) to see the dialogs as a desktop shows them.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "imglib/TImgCtx.h"
#include "imglib/TOpFileDlg.h"
#include "imglib/TOpImgDlg.h"
#include "imglib/TSelDirDlg.h"
#include "imglib/TSvImgDlg.h"
#include "platform/config_store.h"
#include "tools/lib/demo_album.h"
#include "tools/lib/dialog_script.h"
#include "tools/lib/tool_usage.h"

using namespace OrbImgUt;

namespace {

constexpr tooluse::Usage kUsage{"filedialogshots OUTDIR"};

bool Shoot(QWidget& w, const QString& path) {
    dialogscript::WaitFor([] { return false; }, 1500);  // let the window settle on the screen
    QPixmap shot = w.screen()->grabWindow(w.winId());
    if (shot.isNull()) shot = w.grab();
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    w.close();
    return ok;
}

// Gives the window manager a moment before the script runs.
template <typename Exec>
void Run(QDialog& dlg, const std::function<void()>& script, Exec execute) {
    dialogscript::RunModal(dlg, script, execute, 300);
}

}  // namespace

int main(int argc, char** argv) {
    if (tooluse::HelpAsked(argc, argv, kUsage)) return 0;
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1 || tooluse::AnyOption(args)) return tooluse::Wrong(kUsage);
    const QString out = args[0];
    // QTemporaryDir removes itself with everything in it when work goes out of scope at the end of
    // main, so the pictures, folders and settings made below do not outlast the run.
    QTemporaryDir work;
    if (!QDir().mkpath(out) || !work.isValid()) {
        std::fprintf(stderr, "cannot make the folders\n");
        return 1;
    }
    // Every dialog below opens on this folder, which holds the six painted pictures and the Summer
    // and Winter subfolders.
    const QString photos = work.path() + "/Photos";
    // mkpath makes each missing level, so Music/Jazz gets Live and Studio as children for the
    // folder dialog to list.
    for (const char* sub : {"Photos/Summer", "Photos/Winter", "Music/Jazz/Live", "Music/Jazz/Studio", "Music/Rock"})
        QDir(work.path()).mkpath(sub);
    const char* names[] = {"harbour.jpg", "meadow.jpg", "dunes.png", "forest.jpg", "lake.jpg", "sky.png"};
    // Designs are taken cyclically with i % PictureCount(), so when the library paints fewer than
    // six designs, later files repeat earlier ones; each is 1600x1200.
    for (int i = 0; i < int(std::size(names)); ++i)
        demo::PaintPicture(i % demo::PictureCount(), {1600, 1200}).save(photos + "/" + names[i]);

    // The store lives in the temporary folder, so what the dialogs remember is thrown away with it
    // and never reaches the user's settings.
    platform::ConfigStore store(platform::ConfigPaths::InFolder(work.path()));
    TImgCtx ctx(store, QStringLiteral("Orbanel\\Tavro"), work.path());
    // Each shot folds its result in with &=, so every dialog is still shot after one fails, and
    // the exit code is 1 if any file was not written.
    bool ok = true;
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built.
        TOpImgDlg dlg(nullptr, &ctx);
        QString file;
        Run(dlg, [&] {
            dialogscript::PickInList(dlg, photos + "/harbour.jpg");
            // Up to 20000 ms for the picked picture's preview and name to arrive, so the shot
            // shows a filled dialog rather than an empty one.
            dialogscript::WaitFor([&] { return !dlg.PreviewPending() && !dlg.NameText().isEmpty(); }, 20000);
            ok &= Shoot(dlg, out + "/dialog-open-image.png");
        }, [&] { return dlg.Execute(file, "Select Pattern Image", photos, 'i', false); });
    }
    {
        TOpFileDlg dlg(nullptr, &ctx);
        QString file;
        Run(dlg, [&] { ok &= Shoot(dlg, out + "/dialog-open-file.png"); },
            [&] { return dlg.Execute(file, "Select Tavro Album", photos, "Tavro Albums [.tvb]", "*.tvb", false); });
    }
    {
        TSelDirDlg dlg(nullptr, &ctx);
        // The dialog opens on Music/Jazz, and the script then selects its child Live so that the
        // shot shows a selected row.
        QString folder = work.path() + "/Music/Jazz";
        bool subDirs = true;
        Run(dlg, [&] {
            dlg.List->selectionModel()->setCurrentIndex(dlg.Model->index(folder + "/Live"),
                                                        QItemSelectionModel::ClearAndSelect);
            ok &= Shoot(dlg, out + "/dialog-select-folder.png");
        }, [&] { return dlg.Execute(folder, "Audio Play Directory", true, &subDirs); });
    }
    {
        // A folder some 3,000 characters deep: the dialog keeps its size and shows the folder's name.
        QString deep = work.path() + "/Music";
        // Each step adds a slash and 180 copies of one letter, a, b, c and so on, until the path
        // reaches 2950 characters: from a 20-character start, 17 steps give 20 + 17 × 181 = 3097.
        for (int i = 0; deep.size() < 2950; ++i) deep += '/' + QString(180, QChar('a' + i % 26));
        deep += "/Live recordings";
        // mkpath creates every level of the deep path at once, so the dialog opens on a folder
        // that exists.
        QDir().mkpath(deep);
        TSelDirDlg dlg(nullptr, &ctx);
        bool subDirs = false;
        Run(dlg, [&] { ok &= Shoot(dlg, out + "/dialog-select-folder-long.png"); },
            [&] { return dlg.Execute(deep, "Audio Play Directory", true, &subDirs); });
    }
    {
        TSvImgDlg dlg(nullptr, &ctx);
        // The file name starts filled in with an existing picture's name.
        QString file = "harbour.jpg";
        Run(dlg, [&] { ok &= Shoot(dlg, out + "/dialog-save-image.png"); },
            [&] { return dlg.Execute(file, "Save Image", photos, 'i', "jpg", "jpg"); });
    }
    // 1 if any of the five screenshots could not be written.
    return ok ? 0 : 1;
}
