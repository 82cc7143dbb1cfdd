#pragma once
// The open-image dialog: the file dialog with a panel that previews the selected picture (or a
// video's poster frame), its name and its size, and the "Show Preview" box, remembered in the image
// options. While the object exists, the context loads without metadata.
#include <QImage>
#include <cstdint>

#include "imglib/TOpSvDlg.h"

class QCheckBox;
class QLabel;

namespace OrbImgUt {

class TOpImgDlg : public TOpSvDlg {
    Q_OBJECT
public:
    TOpImgDlg(QWidget* owner, TImgCtx* ctx);
    // Clears skip-metadata; stores a changed "Show Preview" in the image options and writes them at once.
    ~TOpImgDlg() override;

    // file: in, the initial name; out, the chosen path. kind: 'b' images and videos, 'v' videos, any
    // other images. With multiple selection of several files, SelFiles holds them all and file the
    // last; a single pick leaves SelFiles empty. False when cancelled (file unchanged).
    bool Execute(QString& file, const QString& title, const QString& folder, char kind, bool multiple);

    char FiltKind = 0;
    bool ShowPreview;
    bool MultiSel = false;
    int32_t PrevW = 160;  // the preview area's inner size once laid out
    int32_t PrevH = 120;
    QStringList SelFiles;

    // What the panel shows: the preview picture (PrevW x PrevH), the name and the size texts.
    const QImage& PreviewShown() const { return m_shown; }
    QString NameText() const;
    QString SizeText() const;
    // The size the last preview was decoded at (before drawing it to fit); empty when none was.
    QSize LoadedSize() const { return m_loaded; }
    // A preview is being loaded off the GUI thread.
    bool PreviewPending() const { return m_pending; }

protected:
    void InitDone() override;
    void FileNotify(int code) override;
    void CmdNotify(int id) override;

private:
    void BuildPanel();
    void StartLoad();
    void LoadDone(uint64_t generation, const QImage& picture, const QString& name, const QString& size, QSize loaded);
    void ShowResult(const QImage& picture, const QString& name, const QString& size, QSize loaded);

    QLabel* m_preview = nullptr;  // 3
    QLabel* m_name = nullptr;     // 2
    QLabel* m_size = nullptr;     // 1
    QCheckBox* m_showBox = nullptr;  // 101
    QImage m_shown;
    QSize m_loaded;
    uint64_t m_generation = 0;
    bool m_pending = false;  // the current selection's preview is still to come
    bool m_loading = false;  // a worker is loading
};

}  // namespace OrbImgUt
