/*
 * Picks a folder in a dialog of its own. A directory-only file-system model is listed in one level
 * at a time, with the current path and an up button above the list, a name box and the Select and
 * Cancel buttons below it, and a panel that shows the chosen folder, the sub-directory box and the
 * clear button. Execute seeds Selection from the caller's folder, opens a start folder and runs
 * modally. From then on, UpdateSel moves Selection to the picked subfolder, or else to the listed
 * folder, but only to one that exists. Clear empties it, sets Cleared so that nothing refills it,
 * and accepts at once.
 */
#include "imglib/TSelDirDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "imglib/TImgCtx.h"
#include "imglib/TOpSvDlg.h"
#include "imglib/elide_text.h"

namespace OrbImgUt {

namespace {

QString Join(const QString& folder, const QString& name) {
    // This avoids a doubled slash at the root: "/" and "usr" give "/usr", while "/home" and "a"
    // give "/home/a".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

}  // namespace

// Shows a path shortened to its own width, keeping its end (the folder's own name) in view; a
// long path never widens the label, so it never widens the dialog either.
class PathLabel : public QLabel {
public:
    explicit PathLabel(QWidget* parent = nullptr) : QLabel(parent) {
        // The horizontal size policy is Ignored, so the text's own width never reaches the layout.
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    }
    void SetPath(const QString& path) {
        m_path = path;
        Refit();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        Refit();
    }

private:
    // m_path always keeps the full path, and the shown text is refitted on every resize and every
    // new path. So SelectionText and FolderText return the shortened text, not the path.
    void Refit() { setText(ElideText(m_path, contentsRect().width() - 4, font())); }
    QString m_path;
};

TSelDirDlg::TSelDirDlg(QWidget* owner, TImgCtx* ctx) : QDialog(owner), Ctx(ctx), Owner(owner) {
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_where = new PathLabel;
    m_where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_up = new QToolButton;
    m_up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_up->setAutoRaise(true);
    top->addWidget(m_where, 1);
    top->addWidget(m_up);
    outer->addLayout(top);

    Model = new QFileSystemModel(this);
    // Only folders are listed, without "." and "..". Files never show, whatever their names.
    Model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    Model->setReadOnly(true);
    List = new QListView;
    List->setModel(Model);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The dialog sees the list's key presses before the list does, for the Enter handling in
    // eventFilter.
    List->installEventFilter(this);
    outer->addWidget(List, 1);

    auto* bottom = new QGridLayout;
    NameBox = new QLineEdit;
    SelectButton = new QPushButton(QStringLiteral("Select"));
    // As the default button, Select takes Enter pressed anywhere that does not handle the key
    // itself.
    SelectButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    bottom->addWidget(new QLabel(QStringLiteral("Folder Name:")), 0, 0);
    bottom->addWidget(NameBox, 0, 1);
    bottom->addWidget(SelectButton, 0, 2);
    bottom->addWidget(CancelButton, 1, 2);
    outer->addLayout(bottom);
    // The panel creates ClearButton and SubDirsBox, so it has to be built before the Clear
    // button's connection below.
    BuildPanel(outer);

    connect(List->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateSel(); });
    connect(List, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenFolder(Model->filePath(index)); });
    // cdUp fails at the root, and then the button does nothing.
    connect(m_up, &QToolButton::clicked, this, [this] {
        QDir dir(CurrentFolder());
        if (dir.cdUp()) OpenFolder(dir.absolutePath());
    });
    // The typed name plays no part: Select (and Enter) always returns the selection.
    connect(SelectButton, &QPushButton::clicked, this, [this] {
        // The selection is taken once more before closing. After Clear, UpdateSel does nothing.
        UpdateSel();
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ClearButton, &QPushButton::clicked, this, [this] { Clear(); });
}

TSelDirDlg::~TSelDirDlg() = default;

void TSelDirDlg::BuildPanel(QBoxLayout* into) {
    // In dialog units: 228 x 50.
    auto* panel = new QWidget;
    const DialogUnits du(panel->font());
    panel->setFixedSize(du.X(228), du.Y(50));
    FillBackground(panel, kPanelColour);
    auto* caption = new QLabel(QStringLiteral("Selected Directory"), panel);
    caption->setGeometry(du.Rect(72, 4, 84, 10));
    caption->setAlignment(Qt::AlignCenter);
    FillBackground(caption, kTextBackColour);
    m_selection = new PathLabel(panel);
    m_selection->setGeometry(du.Rect(4, 15, 220, 10));
    m_selection->setAlignment(Qt::AlignCenter);
    m_selection->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SubDirsBox = new QCheckBox(QStringLiteral("Include Sub-Directories"), panel);
    SubDirsBox->setGeometry(du.Rect(14, 30, 92, 14));
    FillBackground(SubDirsBox, kPanelColour);
    ClearButton = new QPushButton(QStringLiteral("Clear Selected Directory"), panel);
    ClearButton->setGeometry(du.Rect(126, 30, 88, 14));
    // Without auto-default, focus on this button does not make it the default, so Enter stays with
    // Select.
    ClearButton->setAutoDefault(false);
    into->addWidget(panel, 0, Qt::AlignHCenter);
}

bool TSelDirDlg::Execute(QString& folder, const QString& title, bool showSubDirsOption, bool* includeSubDirs) {
    // The caller's folder is shown as the selection even when it does not exist. The listing then
    // starts in the user's home folder.
    Selection = folder;
    ShowSubDirs = showSubDirsOption;
    IncludeSubDirs = includeSubDirs;
    Cleared = false;
    setWindowTitle(title.left(kTitleChars));
    SubDirsBox->setVisible(ShowSubDirs);
    // The box starts checked only when it is shown, a flag pointer was given and that flag is
    // true.
    SubDirsBox->setChecked(ShowSubDirs && IncludeSubDirs && *IncludeSubDirs);
    m_selection->SetPath(Selection);
    OpenFolder(TImgCtx::DirFound(folder) ? folder : QDir::homePath());
    if (exec() != QDialog::Accepted) return false;
    // After Clear, the caller gets an empty folder and true.
    folder = Cleared ? QString() : Selection;
    // The flag is written back only when the box was shown and a pointer was given.
    if (ShowSubDirs && IncludeSubDirs) *IncludeSubDirs = SubDirsBox->isChecked();
    return true;
}

void TSelDirDlg::OpenFolder(const QString& path) {
    const QString abs = QDir(path).absolutePath();
    Model->setRootPath(abs);
    List->setRootIndex(Model->index(abs));
    // Clearing drops the previous folder's pick, so UpdateSel then makes the opened folder itself
    // the candidate.
    List->clearSelection();
    m_where->SetPath(abs);
    UpdateSel();
}

QString TSelDirDlg::CurrentFolder() const { return Model->filePath(List->rootIndex()); }

QString TSelDirDlg::SelectionText() const { return m_selection->text(); }

QString TSelDirDlg::FolderText() const { return m_where->text(); }

void TSelDirDlg::UpdateSel() {
    // Once cleared, the selection stays empty until the next Execute resets Cleared.
    if (Cleared) return;
    const QString folder = CurrentFolder();
    const QModelIndexList picked = List->selectionModel()->selectedIndexes();
    QString candidate = folder;
    if (!picked.isEmpty()) {
        const QString name = Model->fileName(picked.first());
        // When the pick has no name or the listed folder has gone, the old Selection stays and is
        // shown again.
        if (name.isEmpty() || !TImgCtx::DirFound(folder)) {
            m_selection->SetPath(Selection);
            return;
        }
        candidate = Join(folder, name);
    }
    // A candidate that does not exist never replaces Selection. In "/home", picking "pics" gives
    // "/home/pics" only if that folder is found.
    if (TImgCtx::DirFound(candidate)) Selection = candidate;
    m_selection->SetPath(Selection);
}

void TSelDirDlg::Clear() {
    Selection.clear();
    Cleared = true;
    m_selection->SetPath(Selection);
    // The name box is emptied along with the selection, and then the dialog accepts straight away.
    NameBox->clear();
    accept();
}

bool TSelDirDlg::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a folder of the list opens it; without one it falls through to Select.
    if (watched == List && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true keeps the key from both the list and the default Select button.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !List->selectionModel()->selectedIndexes().isEmpty()) {
            OpenFolder(Model->filePath(List->selectionModel()->selectedIndexes().first()));
            return true;
        }
    }
    // Every other event, and any other watched object, goes to the base class.
    return QDialog::eventFilter(watched, event);
}

}  // namespace OrbImgUt
