/*
 * Builds the shared file dialog: the one case-blind filter entry, layout in dialog units, our
 * panel below the toolkit's controls, and the overwrite question for saves. A caller runs
 * PrepareOpen or PrepareSave first, then RunOpen or RunSave. Each selection, folder and filter
 * signal always updates CurPath, but reaches FileNotify only once the dialog has first shown.
 * InitDone runs just once, at that first show, so a subclass can start from the laid-out panel.
 */
#include "imglib/TOpSvDlg.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>

#include "imglib/TImgCtx.h"
#include "platform/prompt.h"

namespace OrbImgUt {

namespace {

// "*.jpg" -> "*.[jJ][pP][gG]": letters match either case.
QString AnyCase(const QString& pattern) {
    // Only letters with distinct cases get brackets, so "*" and "." and digits pass through:
    // "*.png2" gives "*.[pP][nN][gG]2".
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper());
        else
            out += c;
    }
    return out;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters' advance divided by 26 is twice the average width; adding 1 and halving
    // rounds it. An advance of 364 gives 14, then (14 + 1) / 2 = 7. The floor of 1 keeps the units
    // above zero.
    m_baseX = std::max(1, int((fm.horizontalAdvance(letters) / 26 + 1) / 2));
    m_baseY = std::max(1, fm.height());
}

QString FilterEntry(const QString& desc, const QString& patterns) {
    // The description, a NUL, the patterns and two NULs share one buffer; what does not fit is dropped.
    const int room = kFilterChars - 3;
    const QString d = desc.left(room);
    const QString p = patterns.left(std::max(0, int(room - d.size())));
    QStringList pats;
    // Empty parts from ";;" or a trailing ";" are dropped. The spaces that join the patterns are
    // the separators inside the parentheses of Qt's filter syntax.
    for (const QString& one : p.split(';', Qt::SkipEmptyParts)) pats << AnyCase(one.trimmed());
    return d + " (" + pats.join(' ') + ")";
}

KindFilter FilterOfKind(const TImgCtx& ctx, char kind) {
    if (kind == 'b') return {ctx.AllFilterDesc, ctx.AllFilterPat};
    if (kind == 'v') return {ctx.VidFilterDesc, ctx.VidFilterPat};
    return {ctx.ImgFilterDesc, ctx.ImgFilterPat};
}

void FillBackground(QWidget* w, unsigned colour) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(QRgb(colour)));
    w->setPalette(pal);
}

QString TOpSvDlg::OverwriteText(const QString& path) {
    return QFileInfo(path).fileName() + " already exists.\nDo you want to replace it?";
}

TOpSvDlg::TOpSvDlg(QWidget* owner, TImgCtx* ctx, platform::Prompt* prompt)
    : QFileDialog(owner), Ctx(ctx), Owner(owner), m_prompt(prompt) {
    // With no prompt given, the dialog owns one, so m_prompt is never null afterwards.
    if (!m_prompt) {
        m_ownPrompt = std::make_unique<platform::QtPrompt>(this);
        m_prompt = m_ownPrompt.get();
    }
    // The panel, the model and the name box are found among the dialog's own child widgets, which
    // exist only in Qt's widget dialog.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setOption(QFileDialog::DontConfirmOverwrite);  // asked in accept(), through the prompt layer
    // A name selected or typed before the folder's listing has come in can leave another file of
    // the folder out of the list for good (seen on a busy machine): once the folder is listed, its
    // entries go through the filters again.
    if (auto* model = findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model")))
        connect(model, &QFileSystemModel::directoryLoaded, model, [model] { model->setNameFilters(model->nameFilters()); });
    // Before the first show, m_ready is false, so the selectFile and setDirectory calls in Setup
    // only move CurPath. The FileNotify(kNoteInit) from InitDone covers that state.
    connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
        CurPath = path;
        if (m_ready) FileNotify(kNoteSelChange);
    });
    // CurPath then names a folder, which a subclass has to tell apart from a file.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& dir) {
        CurPath = dir;
        if (m_ready) FileNotify(kNoteFolderChange);
    });
    connect(this, &QFileDialog::filterSelected, this, [this](const QString&) {
        if (m_ready) FileNotify(kNoteTypeChange);
    });
}

TOpSvDlg::~TOpSvDlg() = default;

QLineEdit* TOpSvDlg::NameBox() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

void TOpSvDlg::AttachPanel(QWidget* panel) {
    HookWnd = panel;
    FillBackground(panel, kPanelColour);
    // In a grid, the panel takes a new last row that spans every column.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignHCenter);
    else
        layout()->addWidget(panel);
    // Room for the list above the panel.
    const DialogUnits du(font());
    // Each side keeps the larger of the size hint and 330 x 270 dialog units.
    resize(sizeHint().expandedTo(QSize(du.X(330), du.Y(270))));
}

void TOpSvDlg::Setup(const QString& file, int bufChars, const QString& title, const QString& folder,
                     const QString& desc, const QString& patterns) {
    setWindowTitle(title.left(kTitleChars));
    // An empty folder leaves the dialog's own starting directory.
    if (!folder.isEmpty()) setDirectory(folder.left(kNameBufChars));
    setNameFilter(FilterEntry(desc, patterns));
    // One character is kept for the NUL, so a 4096-character buffer keeps 4095. An empty name
    // selects nothing.
    const QString name = file.left(bufChars - 1);
    if (!name.isEmpty()) selectFile(name);
}

void TOpSvDlg::PrepareOpen(const QString& file, const QString& title, const QString& folder,
                           const QString& desc, const QString& patterns, bool multiple) {
    setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile lets a single pick name a file that does not exist yet. ExistingFiles takes several,
    // all existing.
    setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    Setup(file, multiple ? kMultiNameBufChars : kNameBufChars, title, folder, desc, patterns);
}

void TOpSvDlg::PrepareSave(const QString& file, const QString& title, const QString& folder,
                           const QString& desc, const QString& patterns, const QString& defaultExt) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(defaultExt);
    Setup(file, kNameBufChars, title, folder, desc, patterns);
}

bool TOpSvDlg::RunOpen(QString& file, QStringList& files) {
    // A cancel, or an accept with nothing chosen, returns false and leaves file and files
    // untouched.
    if (exec() != QDialog::Accepted) return false;
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty()) return false;
    file = chosen.last();
    files.clear();
    if (chosen.size() > 1) files = chosen;
    return true;
}

bool TOpSvDlg::RunSave(QString& file) {
    if (exec() != QDialog::Accepted) return false;
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty()) return false;
    // A save dialog has one name, so the first is taken.
    file = chosen.first();
    return true;
}

void TOpSvDlg::showEvent(QShowEvent* e) {
    QFileDialog::showEvent(e);
    // A later show, after a hide, does not run InitDone again.
    if (m_ready) return;
    m_ready = true;
    InitDone();
}

void TOpSvDlg::accept() {
    // Only saves ask, and a directory never does. Answering cancel returns without accepting, so
    // the dialog stays open for another name.
    if (acceptMode() == QFileDialog::AcceptSave) {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty()) {
            const QFileInfo target(chosen.first());
            if (target.exists() && !target.isDir() && !m_prompt->OkCancel(OverwriteText(target.filePath())))
                return;
        }
    }
    QFileDialog::accept();
}

}  // namespace OrbImgUt
