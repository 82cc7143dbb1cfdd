/*
 * Builds the save-image dialog's option panel, loads its fields from the context's stored options
 * on construction and writes changed ones back in the destructor. Each panel control reports
 * through CmdNotify with the id noted beside it in the header. Format changes reset the default
 * suffix and rewrite the extension in the name box, while quality and TIFF changes only update
 * their fields. InitDone copies the fields into the controls. Execute records whether a file was
 * chosen, and the destructor persists the save extension only in that case.
 */
#include "imglib/TSvImgDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "imglib/TImgCtx.h"

namespace OrbImgUt {

namespace {

constexpr int kQualityMin = 1;
constexpr int kQualityMax = 100;

// A code not in the table, 0 for instance, gives index 0, so the list shows None.
int TiffIndex(uint32_t code) {
    for (size_t i = 0; i < std::size(kTiffCompressions); ++i)
        if (kTiffCompressions[i].code == code) return int(i);
    return 0;  // None
}

}  // namespace

QString WithExtension(const QString& name, const QString& ext) {
    if (name.isEmpty() || ext.isEmpty()) return name;
    const qsizetype slash = name.lastIndexOf('/');
    const qsizetype dot = name.lastIndexOf('.');
    // A dot counts as an extension only inside the last path part and not as its first character:
    // "/a/pic.png" with "jpg" gives "/a/pic.jpg", "/a/.hidden" gives "/a/.hidden.jpg", and
    // "dir.x/pic" gives "dir.x/pic.jpg".
    const QString stem = dot > slash + 1 ? name.left(dot) : name;
    return stem + '.' + ext;
}

TSvImgDlg::TSvImgDlg(QWidget* owner, TImgCtx* ctx, platform::Prompt* prompt) : TOpSvDlg(owner, ctx, prompt) {
    const TImgOptsRec& opts = Ctx->ImgOpts;
    SvFormat = opts.U8(TImgOptsRec::kSaveFormat);
    SvExt = Ctx->SaveExt;
    SvOptFlag = opts.U8(TImgOptsRec::kSaveOptFlag);
    SvOptChoice = opts.U8(TImgOptsRec::kSaveOptChoice);
    Quality = opts.I32(TImgOptsRec::kJpegQuality);
    TiffCode = opts.U32(TImgOptsRec::kTiffCompression);
    // BuildPanel runs after the fields are loaded, and the controls take their values only later,
    // in InitDone.
    BuildPanel();
}

TSvImgDlg::~TSvImgDlg() {
    // The destructor starts from a copy of the stored options so that only the fields this dialog
    // owns change; the comparison at the end then skips the write when nothing differs.
    TImgOptsRec next = Ctx->ImgOpts;
    if (EndedWithFile && SvExt != Ctx->SaveExt) {
        Ctx->SaveExt = SvExt;
        // The extension is cut to kSaveExtLen Latin-1 bytes, and the rest of the fixed field is
        // padded with zero bytes, so a shorter new extension keeps no trailing characters of the
        // old one.
        const QByteArray ext = SvExt.toLatin1().left(int(TImgOptsRec::kSaveExtLen));
        for (size_t i = 0; i < TImgOptsRec::kSaveExtLen; ++i)
            next.SetChar(TImgOptsRec::kSaveExt + i, qsizetype(i) < ext.size() ? ext[qsizetype(i)] : '\0');
    }
    next.SetU8(TImgOptsRec::kSaveFormat, SvFormat);
    next.SetU8(TImgOptsRec::kSaveOptFlag, SvOptFlag);
    next.SetU8(TImgOptsRec::kSaveOptChoice, SvOptChoice);
    next.SetI32(TImgOptsRec::kJpegQuality, Quality);
    next.SetU32(TImgOptsRec::kTiffCompression, TiffCode);
    // When nothing changed, ImgOptsDirty is left alone and nothing is saved.
    if (next == Ctx->ImgOpts) return;
    Ctx->ImgOpts = next;
    Ctx->ImgOptsDirty = true;
    Ctx->SaveOpts();
}

void TSvImgDlg::BuildPanel() {
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    UseOrigButton = new QRadioButton(QStringLiteral("Use Orig Image Format"));
    UseFormatButton = new QRadioButton(QStringLiteral("Use Format"));
    FormatList = new QComboBox;
    // Each entry is listed without its first character, the form in which InitDone looks up SvExt.
    for (const QString& ext : Ctx->ImgExts) FormatList->addItem(ext.mid(1));
    auto* qualityLabel = new QLabel(QStringLiteral("JPEG Quality (1 - 100):"));
    QualityBox = new QLineEdit;
    QualityBox->setMaxLength(3);
    // Only what is, or can still become, a quality from 1 to 100.
    QualityBox->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(100|[1-9][0-9]?)?")), QualityBox));
    QualityBox->setFixedWidth(DialogUnits(QualityBox->font()).X(24));
    auto* tiffLabel = new QLabel(QStringLiteral("TIFF Compression:"));
    TiffList = new QComboBox;
    for (const TiffCompression& t : kTiffCompressions) TiffList->addItem(QString::fromLatin1(t.name));
    for (QWidget* w : std::initializer_list<QWidget*>{UseOrigButton, UseFormatButton, qualityLabel, tiffLabel})
        FillBackground(w, kTextBackColour);
    grid->addWidget(UseOrigButton, 0, 0, 1, 2);
    grid->addWidget(UseFormatButton, 0, 2);
    grid->addWidget(FormatList, 0, 3);
    grid->addWidget(qualityLabel, 1, 0);
    grid->addWidget(QualityBox, 1, 1);
    grid->addWidget(tiffLabel, 1, 2);
    grid->addWidget(TiffList, 1, 3);

    // Every control change goes through CmdNotify, and the ids match those noted beside the
    // members in the header.
    connect(UseOrigButton, &QRadioButton::clicked, this, [this] { CmdNotify(71); });
    connect(UseFormatButton, &QRadioButton::clicked, this, [this] { CmdNotify(72); });
    connect(FormatList, &QComboBox::activated, this, [this] { CmdNotify(73); });
    connect(QualityBox, &QLineEdit::textEdited, this, [this] { CmdNotify(61); });
    connect(TiffList, &QComboBox::activated, this, [this] { CmdNotify(51); });
    AttachPanel(panel);
}

bool TSvImgDlg::Execute(QString& file, const QString& title, const QString& folder, char kind,
                        const QString& sourceExt, const QString& defaultExt) {
    SrcExt = sourceExt;
    const KindFilter filter = FilterOfKind(*Ctx, kind);
    // A non-empty source extension wins over defaultExt as the name's starting extension.
    PrepareSave(file, title, folder, filter.desc, filter.patterns, sourceExt.isEmpty() ? defaultExt : sourceExt);
    // Kept for the destructor, which stores a changed SvExt only after a dialog that ended with a
    // file.
    EndedWithFile = RunSave(file);
    return EndedWithFile;
}

// Any SvFormat other than 1 means the source's format: with SvFormat 1 and SvExt "png" this gives
// "png", otherwise it gives SrcExt.
QString TSvImgDlg::ExtInForce() const { return SvFormat == 1 ? SvExt : SrcExt; }

void TSvImgDlg::InitDone() {
    UseOrigButton->setChecked(SvFormat != 1);
    UseFormatButton->setChecked(SvFormat == 1);
    // findText gives -1 when SvExt is not listed, which leaves the list with no current item.
    FormatList->setCurrentIndex(FormatList->findText(SvExt));
    QualityBox->setText(QString::number(Quality));
    TiffList->setCurrentIndex(TiffIndex(TiffCode));
}

// The format ids 71, 72 and 73 fall through to the suffix update after the switch; the quality and
// TIFF ids return early because they do not affect the name.
void TSvImgDlg::CmdNotify(int id) {
    switch (id) {
    case 71: SvFormat = 0; break;
    case 72: SvFormat = 1; break;
    case 73: SvExt = FormatList->currentText(); break;
    case 61: {
        bool ok = false;
        const int q = QualityBox->text().toInt(&ok);
        // Empty or out-of-range text, which the validator still lets through while the user is
        // typing, keeps the previous Quality.
        if (ok && q >= kQualityMin && q <= kQualityMax) Quality = q;
        return;
    }
    case 51:
        // The index -1 check covers a list with no current item.
        if (TiffList->currentIndex() >= 0) TiffCode = kTiffCompressions[TiffList->currentIndex()].code;
        return;
    default: return;
    }
    // With SvFormat 1 and SvExt "png", a name box holding "shot.jpg" becomes "shot.png"; when the
    // extension in force is empty, WithExtension leaves the name as it is.
    const QString ext = ExtInForce();
    setDefaultSuffix(ext);
    if (QLineEdit* name = NameBox()) name->setText(WithExtension(name->text(), ext));
}

}  // namespace OrbImgUt
