/*
 * Runs the plain open dialog with the caller's own filter, through the base's PrepareOpen and then
 * RunOpen.
 */
#include "imglib/TOpFileDlg.h"

namespace OrbImgUt {

TOpFileDlg::TOpFileDlg(QWidget* owner, TImgCtx* ctx) : TOpSvDlg(owner, ctx) {}

bool TOpFileDlg::Execute(QString& file, const QString& title, const QString& folder, const QString& filterDesc,
                         const QString& filterPat, bool multiple) {
    MultiSel = multiple;
    // Emptied first, because a cancelled run leaves the list as it was.
    SelFiles.clear();
    PrepareOpen(file, title, folder, filterDesc, filterPat, multiple);
    return RunOpen(file, SelFiles);
}

}  // namespace OrbImgUt
