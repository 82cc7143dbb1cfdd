#pragma once
// The save-image dialog: the save dialog with a panel for the library's save options (keep the
// picture's own format or use a chosen one, the JPEG quality, the TIFF compression). The name's
// extension follows the format in force. The destructor writes the options that changed.
#include <QString>
#include <cstdint>

#include "imglib/TOpSvDlg.h"

class QComboBox;
class QRadioButton;

namespace OrbImgUt {

// The TIFF compressions the dialog offers, in its list's order, with libtiff's codes.
struct TiffCompression {
    const char* name;
    uint32_t code;
};
inline constexpr TiffCompression kTiffCompressions[] = {
    {"None", 1}, {"Deflate", 32946}, {"JPEG", 7}, {"Packbits", 32773}, {"PixarLog", 32909}, {"LZW", 5},
};

class TSvImgDlg : public TOpSvDlg {
    Q_OBJECT
public:
    // Takes the save options from the context. prompt: where the overwrite question goes.
    TSvImgDlg(QWidget* owner, TImgCtx* ctx, platform::Prompt* prompt = nullptr);
    // After a dialog that ended with a file, a changed save extension goes into the context and into
    // "ImgOpts"; every other changed option goes there in any case; the options are written at once
    // when anything changed.
    ~TSvImgDlg() override;

    // file: in, the initial name; out, the chosen path. kind as for the open-image dialog. The name
    // gets the source's extension (the default extension when the source has none) until the format
    // choice changes. False when cancelled.
    bool Execute(QString& file, const QString& title, const QString& folder, char kind, const QString& sourceExt,
                 const QString& defaultExt);

    // The extension in force, without its dot: the chosen format's, or the source's.
    QString ExtInForce() const;

    uint8_t SvFormat;  // 0: the source's format, 1: SvExt
    QString SvExt;
    uint8_t SvOptFlag;
    uint8_t SvOptChoice;
    int32_t Quality;
    uint32_t TiffCode;
    QString SrcExt;
    bool EndedWithFile = false;

    QRadioButton* UseOrigButton = nullptr;  // 71
    QRadioButton* UseFormatButton = nullptr;  // 72
    QComboBox* FormatList = nullptr;        // 73
    QLineEdit* QualityBox = nullptr;        // 61
    QComboBox* TiffList = nullptr;          // 51

protected:
    void InitDone() override;
    void CmdNotify(int id) override;

private:
    void BuildPanel();
};

// The name with its extension replaced by ext (added when it has none); unchanged when either is empty.
QString WithExtension(const QString& name, const QString& ext);

}  // namespace OrbImgUt
