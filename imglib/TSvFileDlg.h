#pragma once
// The plain save dialog: the caller's filter and default extension, no panel.
#include "imglib/TOpSvDlg.h"

namespace OrbImgUt {

class TSvFileDlg : public TOpSvDlg {
    Q_OBJECT
public:
    TSvFileDlg(QWidget* owner, TImgCtx* ctx, platform::Prompt* prompt = nullptr);

    // file: in, the initial name; out, the chosen path, with the default extension (no dot) added
    // to a name that has none. An existing file is replaced only after the user agreed. False when
    // cancelled.
    bool Execute(QString& file, const QString& title, const QString& folder, const QString& filterDesc,
                 const QString& filterPat, const QString& defaultExt);
};

}  // namespace OrbImgUt
