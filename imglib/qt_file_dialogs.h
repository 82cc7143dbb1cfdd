#pragma once
// The real dialogs behind FileDialogs: each call builds its dialog over the owner, runs it and
// deletes it, so the open-image dialog's "Show Preview" and the save-image dialog's options are
// written as soon as the call returns.
#include "imglib/file_dialogs.h"

namespace platform {
class Prompt;
}

namespace OrbImgUt {

class TImgCtx;

class QtFileDialogs : public FileDialogs {
public:
    // prompt: where the save dialogs' overwrite question goes; null: message boxes over the dialog.
    explicit QtFileDialogs(TImgCtx& ctx, platform::Prompt* prompt = nullptr) : m_ctx(ctx), m_prompt(prompt) {}

    FileChoice OpenImage(QWidget* owner, const OpenImageAsk& ask) override;
    FileChoice OpenFile(QWidget* owner, const OpenFileAsk& ask) override;
    FolderChoice SelectFolder(QWidget* owner, const SelectFolderAsk& ask) override;
    FileChoice SaveImage(QWidget* owner, const SaveImageAsk& ask) override;
    FileChoice SaveFile(QWidget* owner, const SaveFileAsk& ask) override;

private:
    TImgCtx& m_ctx;
    platform::Prompt* m_prompt;
};

}  // namespace OrbImgUt
