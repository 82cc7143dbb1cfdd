/*
 * Runs the plain save dialog by passing the caller's title, folder, filter and default extension
 * to the shared save setup, then running it.
 */
#include "imglib/TSvFileDlg.h"

namespace OrbImgUt {

TSvFileDlg::TSvFileDlg(QWidget* owner, TImgCtx* ctx, platform::Prompt* prompt) : TOpSvDlg(owner, ctx, prompt) {}

bool TSvFileDlg::Execute(QString& file, const QString& title, const QString& folder, const QString& filterDesc,
                         const QString& filterPat, const QString& defaultExt) {
    PrepareSave(file, title, folder, filterDesc, filterPat, defaultExt);
    return RunSave(file);
}

}  // namespace OrbImgUt
