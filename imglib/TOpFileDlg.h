#pragma once
// The plain open dialog: any file, through the caller's one filter entry, no panel.
#include "imglib/TOpSvDlg.h"

namespace OrbImgUt {

class TOpFileDlg : public TOpSvDlg {
    Q_OBJECT
public:
    TOpFileDlg(QWidget* owner, TImgCtx* ctx);

    // As TOpImgDlg::Execute, with the caller's description and ";"-joined patterns.
    bool Execute(QString& file, const QString& title, const QString& folder, const QString& filterDesc,
                 const QString& filterPat, bool multiple);

    bool MultiSel = false;
    QStringList SelFiles;
};

}  // namespace OrbImgUt
