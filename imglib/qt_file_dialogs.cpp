/*
 * Each request builds its dialog over the owner with the shared context, runs it on a FileChoice
 * or FolderChoice seeded from the ask, and returns that choice with ok taken from Execute. The two
 * open calls copy the dialog's SelFiles into files. The two save dialogs also receive the prompt,
 * while the other three calls build theirs without it.
 */
#include "imglib/qt_file_dialogs.h"

#include "imglib/TOpFileDlg.h"
#include "imglib/TOpImgDlg.h"
#include "imglib/TSelDirDlg.h"
#include "imglib/TSvFileDlg.h"
#include "imglib/TSvImgDlg.h"

namespace OrbImgUt {

FileChoice QtFileDialogs::OpenImage(QWidget* owner, const OpenImageAsk& ask) {
    // ok starts false and file starts as the asked one, which Execute receives to edit in place.
    FileChoice c{false, ask.file, {}};
    TOpImgDlg dlg(owner, &m_ctx);
    c.ok = dlg.Execute(c.file, ask.title, ask.folder, ask.kind, ask.multiple);
    // SelFiles is copied whatever Execute returned.
    c.files = dlg.SelFiles;
    return c;
}

FileChoice QtFileDialogs::OpenFile(QWidget* owner, const OpenFileAsk& ask) {
    FileChoice c{false, ask.file, {}};
    TOpFileDlg dlg(owner, &m_ctx);
    c.ok = dlg.Execute(c.file, ask.title, ask.folder, ask.filterDesc, ask.filterPat, ask.multiple);
    c.files = dlg.SelFiles;
    return c;
}

FolderChoice QtFileDialogs::SelectFolder(QWidget* owner, const SelectFolderAsk& ask) {
    FolderChoice c{false, ask.folder, ask.includeSubDirs};
    TSelDirDlg dlg(owner, &m_ctx);
    // includeSubDirs starts from the ask and is passed by address so the dialog can change it in
    // the returned choice.
    c.ok = dlg.Execute(c.folder, ask.title, ask.showSubDirsOption, &c.includeSubDirs);
    return c;
}

FileChoice QtFileDialogs::SaveImage(QWidget* owner, const SaveImageAsk& ask) {
    FileChoice c{false, ask.file, {}};
    TSvImgDlg dlg(owner, &m_ctx, m_prompt);
    c.ok = dlg.Execute(c.file, ask.title, ask.folder, ask.kind, ask.sourceExt, ask.defaultExt);
    // files stays empty for saves: only the single file is returned.
    return c;
}

FileChoice QtFileDialogs::SaveFile(QWidget* owner, const SaveFileAsk& ask) {
    FileChoice c{false, ask.file, {}};
    TSvFileDlg dlg(owner, &m_ctx, m_prompt);
    c.ok = dlg.Execute(c.file, ask.title, ask.folder, ask.filterDesc, ask.filterPat, ask.defaultExt);
    return c;
}

}  // namespace OrbImgUt
