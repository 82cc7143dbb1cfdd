#pragma once
// The open-image dialog: the file dialog with a panel that previews the selected picture (or a
// video's poster frame), its name and its size, and the "Show Preview" box, remembered in the image
// options. While the object exists, the context loads without metadata. The preview decodes on a
// worker thread; a new selection or the dialog's close stops that decode without waiting for it.
#include <QImage>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

    // For tests and benchmarks that act at a point of a preview's decode, called on the decoding
    // thread: after every read of a picture's file (as ByteReader::WatchReads; a video's frame is
    // not read through it), once a child process decodes for it (as ByteReader::WatchChild), and
    // once each decode is over, with its reason (empty when it loaded; kLoadStopped when it was
    // stopped). Set before the selection it is to watch.
    struct PreviewWatch {
        std::function<void(uint64_t asked)> reads;
        std::function<void(bool ok, const std::string& why)> ended;
        std::function<void(int pid)> child;
    };
    void WatchPreview(PreviewWatch watch);

protected:
    // Closing stops the preview's decode.
    void done(int result) override;
    void InitDone() override;
    void FileNotify(int code) override;
    void CmdNotify(int id) override;

private:
    void BuildPanel();
    void StartLoad();
    // Tells the running decode to stop, and forgets it: whatever it still delivers is dropped.
    void StopLoad();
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
    // The way back from a decode to this dialog, which forgets the dialog once it is gone.
    struct Link;
    std::shared_ptr<Link> m_link;
    std::shared_ptr<std::atomic<bool>> m_stop;  // the running decode's; null when none runs
    std::shared_ptr<const PreviewWatch> m_watch;
};

}  // namespace OrbImgUt
