#pragma once
// The common base of the open and save dialogs: the toolkit's own (non-native) file dialog with one
// filter entry, an optional panel of ours below its controls, and the notifications the panels react
// to. Qt centres a dialog over its owner by itself.
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <memory>

class QLineEdit;

namespace platform {
class Prompt;
}

namespace OrbImgUt {

class TImgCtx;

// Size of the name buffer a dialog opens with, in characters with the terminating NUL: a longer
// initial name is cut to fit.
constexpr int kNameBufChars = 4096;
constexpr int kMultiNameBufChars = 32768;
constexpr int kTitleChars = 1024;
constexpr int kFilterChars = 1024;

// The panels are laid out in dialog units: a quarter of the font's average letter width across and
// an eighth of its line height down, so they grow with the font their texts are set in.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    int X(int x) const { return (x * m_baseX + 2) / 4; }
    int Y(int y) const { return (y * m_baseY + 4) / 8; }
    QRect Rect(int x, int y, int w, int h) const { return {X(x), Y(y), X(w), Y(h)}; }

private:
    int m_baseX;
    int m_baseY;
};

// The filter entry the dialog offers for a description and ";"-joined patterns. The patterns match
// without regard to case, as they do on the system the names come from ("*.jpg" also lists
// "IMG_1.JPG"); the list shows the description alone.
QString FilterEntry(const QString& desc, const QString& patterns);

// The description and patterns of an image dialog's filter kind: 'b' images and videos, 'v' videos,
// any other images.
struct KindFilter {
    QString desc;
    QString patterns;
};
KindFilter FilterOfKind(const TImgCtx& ctx, char kind);

// The common colours: the panels' background and their texts' background.
constexpr unsigned kPanelColour = 0x888888;
constexpr unsigned kTextBackColour = 0x999999;

// Fills a panel or one of its controls with a colour (0xRRGGBB).
void FillBackground(QWidget* w, unsigned colour);

// Notification codes of FileNotify.
enum FileNote : int { kNoteInit = 0, kNoteSelChange = 1, kNoteFolderChange = 2, kNoteTypeChange = 3 };

class TOpSvDlg : public QFileDialog {
    Q_OBJECT
public:
    // prompt: where the overwrite question goes; null: message boxes over this dialog.
    TOpSvDlg(QWidget* owner, TImgCtx* ctx, platform::Prompt* prompt = nullptr);
    ~TOpSvDlg() override;

    TImgCtx* Ctx;
    QWidget* Owner;
    QWidget* HookWnd = nullptr;  // our panel; null for a dialog without one
    QString CurPath;             // the path of the current selection

    // The file-name box.
    QLineEdit* NameBox() const;

    // A save dialog asks through the prompt before it takes an existing file.
    void accept() override;

    // Save dialogs ask before an existing file is replaced; this is the question.
    static QString OverwriteText(const QString& path);

protected:
    // Once, when the dialog first shows and the panel is laid out.
    virtual void InitDone() {}
    // The selection, the folder or the file type changed (kNote*), with CurPath already following it.
    virtual void FileNotify(int code) {}
    // A control of the panel changed; id is its number.
    virtual void CmdNotify(int id) {}

    // Puts the panel below the dialog's own controls, in the panel colours.
    void AttachPanel(QWidget* panel);
    // Title, start folder, initial name (cut to its buffer) and the one filter entry. An open dialog
    // takes any typed name, or several existing files; a save dialog adds the default extension
    // (without its dot) to a name that has none.
    void PrepareOpen(const QString& file, const QString& title, const QString& folder, const QString& desc,
                     const QString& patterns, bool multiple);
    void PrepareSave(const QString& file, const QString& title, const QString& folder, const QString& desc,
                     const QString& patterns, const QString& defaultExt);
    // Runs the dialog modally. Open: on accept, file := the chosen path (the last of several) and
    // files := every chosen path when there are several, else empty. Save: file := the chosen path.
    bool RunOpen(QString& file, QStringList& files);
    bool RunSave(QString& file);

    void showEvent(QShowEvent* e) override;

    bool Ready() const { return m_ready; }

private:
    void Setup(const QString& file, int bufChars, const QString& title, const QString& folder,
               const QString& desc, const QString& patterns);

    std::unique_ptr<platform::Prompt> m_ownPrompt;
    platform::Prompt* m_prompt;
    bool m_ready = false;
};

}  // namespace OrbImgUt
