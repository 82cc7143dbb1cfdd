#pragma once
// The select-folder dialog: a list of folders only, "Folder Name:" and "Select", and a panel that
// shows the folder selected so far, an optional "Include Sub-Directories" box and "Clear Selected
// Directory". The selection follows every navigation and every click, and only ever names a real
// folder. Each object keeps its own state, so several may exist at once.
#include <QDialog>
#include <QString>

class QBoxLayout;
class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

namespace OrbImgUt {

class TImgCtx;
class PathLabel;

class TSelDirDlg : public QDialog {
    Q_OBJECT
public:
    TSelDirDlg(QWidget* owner, TImgCtx* ctx);
    ~TSelDirDlg() override;

    // folder: in, the start folder (shown as the selection before any click); out, the choice, empty
    // after "Clear Selected Directory". True for Select (or Enter) and for Clear; false for Cancel,
    // which leaves folder and the flag as they were. With the option shown, the caller's flag starts
    // the box and takes its state when the dialog returns true; without it the box is hidden and the
    // flag is never touched.
    bool Execute(QString& folder, const QString& title, bool showSubDirsOption, bool* includeSubDirs);

    // Recomputes the selection from the folder shown and the first selected item, and shows it.
    void UpdateSel();
    // Shows a folder's sub-folders, as a double-click, Enter on a folder or the up button do.
    void OpenFolder(const QString& path);
    // The folder whose sub-folders are listed.
    QString CurrentFolder() const;
    // The text of the selection display and of the folder label, as shown (long paths shortened).
    QString SelectionText() const;
    QString FolderText() const;

    TImgCtx* Ctx;
    QWidget* Owner;
    QString Selection;
    bool ShowSubDirs = false;
    bool Cleared = false;
    bool* IncludeSubDirs = nullptr;

    // The controls, for whoever drives the dialog without a mouse.
    QListView* List = nullptr;
    QFileSystemModel* Model = nullptr;
    QLineEdit* NameBox = nullptr;
    QPushButton* SelectButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QCheckBox* SubDirsBox = nullptr;     // 55
    QPushButton* ClearButton = nullptr;  // 77

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanel(QBoxLayout* into);
    void Clear();

    PathLabel* m_where = nullptr;
    QToolButton* m_up = nullptr;
    PathLabel* m_selection = nullptr;  // 66
};

}  // namespace OrbImgUt
