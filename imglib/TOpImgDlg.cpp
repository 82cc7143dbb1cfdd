#include "imglib/TOpImgDlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/byte_reader.h"
#include "imglib/child_load.h"
#include "imglib/dib_draw.h"
#include "imglib/draw_img.h"
#include "imglib/load_img.h"
#include "imglib/worker_pool.h"

namespace OrbImgUt {

namespace {

QImage Black(int w, int h) {
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

// The previews' threads, made with the first preview and ended with the application: a dialog
// that closes stops its decode but does not wait for it, and a stopped decode gives up at its next
// read (a JPEG-2000 one, in a child process, is killed), so at the end there is no more than that
// to wait for. Two threads: a new selection's decode need not wait for the old one to give up.
WorkerPool* g_previewPool = nullptr;  // GUI thread only

void EndPreviews() {
    delete std::exchange(g_previewPool, nullptr);
    WaitForKilledLoads(std::chrono::seconds(2));
}

WorkerPool& PreviewPool() {
    if (!g_previewPool) {
        g_previewPool = new WorkerPool(2);
        qAddPostRoutine(EndPreviews);
    }
    return *g_previewPool;
}

// What a worker hands back: the finished preview and its texts.
struct Preview {
    QImage picture;
    QString name;
    QString size;
    QSize loaded;
};

bool LoadPreview(const LoadJob& job, bool video, const TOpImgDlg::PreviewWatch* watch, TDibImg& img,
                 std::string& why) {
    if (video || !LoaderFor(job.type)) return LoadDetached(job, video, img, why);
    ByteReader in;
    if (!in.OpenFile(job.path, why)) return false;
    if (watch && watch->reads) in.WatchReads(watch->reads);
    if (watch && watch->child) in.WatchChild(watch->child);
    return LoadFrom(in, job, img, why);
}

// Loads the picture at preview size and draws it centred to fit on black; runs on a worker thread.
Preview MakePreview(const LoadJob& job, bool video, int w, int h, const TOpImgDlg::PreviewWatch* watch) {
    Preview p;
    TDibImg img;
    std::string why;
    TDibImg canvas;
    bool ok = canvas.CreateDib(w, h, 0, 0);
    if (!ok) why = "out of memory";
    ok = ok && LoadPreview(job, video, watch, img, why);
    if (watch && watch->ended) watch->ended(ok, ok ? std::string() : why);
    if (!ok) {
        p.picture = Black(w, h);
        return p;
    }
    DeviceContext dc(canvas);
    dc.SelBrush(0x000000);
    dc.PatBlt(0, 0, w, h);
    TRect box{0, 0, w, h};
    DrawImg(dc, &img, &box, true, 1, false, false, 0);
    p.picture = DibToQImage(canvas);
    p.name = QFileInfo(job.path).fileName();
    p.size = QStringLiteral("%1 x %2").arg(img.FileWidth).arg(img.FileHeight);
    p.loaded = QSize(img.Width(), img.Height());
    return p;
}

}  // namespace

struct TOpImgDlg::Link {
    std::mutex mutex;
    TOpImgDlg* dialog = nullptr;
};

TOpImgDlg::TOpImgDlg(QWidget* owner, TImgCtx* ctx) : TOpSvDlg(owner, ctx), m_link(std::make_shared<Link>()) {
    m_link->dialog = this;
    ShowPreview = Ctx->ImgOpts.ShowPreview();
    Ctx->SkipMeta = true;
    BuildPanel();
}

TOpImgDlg::~TOpImgDlg() {
    StopLoad();
    {
        const std::lock_guard lock(m_link->mutex);
        m_link->dialog = nullptr;
    }
    Ctx->SkipMeta = false;
    if (ShowPreview != Ctx->ImgOpts.ShowPreview()) {
        Ctx->ImgOpts.SetShowPreview(ShowPreview);
        Ctx->ImgOptsDirty = true;
        Ctx->SaveOpts();
    }
}

void TOpImgDlg::BuildPanel() {
    // In dialog units: the panel 222 x 92, the preview area with its border at (3, 3) 122 x 86, the
    // name and size texts to its right, the box at the bottom right.
    auto* panel = new QWidget;
    const DialogUnits du(panel->font());
    panel->setFixedSize(du.X(222), du.Y(92));
    m_preview = new QLabel(panel);
    m_preview->setGeometry(du.Rect(3, 3, 122, 86));
    m_preview->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_preview->setLineWidth(1);
    m_preview->setAlignment(Qt::AlignCenter);
    m_name = new QLabel(panel);
    m_name->setGeometry(du.Rect(126, 8, 94, 8));
    m_size = new QLabel(panel);
    m_size->setGeometry(du.Rect(126, 22, 94, 8));
    for (QLabel* text : {m_name, m_size}) {
        text->setAlignment(Qt::AlignCenter);
        FillBackground(text, kTextBackColour);
    }
    m_showBox = new QCheckBox(QStringLiteral("Show Preview"), panel);
    m_showBox->setGeometry(du.Rect(143, 76, 62, 10));
    FillBackground(m_showBox, kTextBackColour);
    connect(m_showBox, &QCheckBox::toggled, this, [this] { CmdNotify(101); });
    AttachPanel(panel);
    // The size the area has once laid out, so a preview asked for before the first show fits too.
    PrevW = m_preview->contentsRect().width();
    PrevH = m_preview->contentsRect().height();
    m_shown = Black(PrevW, PrevH);
    m_preview->setPixmap(QPixmap::fromImage(m_shown));
}

bool TOpImgDlg::Execute(QString& file, const QString& title, const QString& folder, char kind, bool multiple) {
    FiltKind = kind;
    MultiSel = multiple;
    SelFiles.clear();
    const KindFilter filter = FilterOfKind(*Ctx, kind);
    PrepareOpen(file, title, folder, filter.desc, filter.patterns, multiple);
    return RunOpen(file, SelFiles);
}

void TOpImgDlg::WatchPreview(PreviewWatch watch) { m_watch = std::make_shared<const PreviewWatch>(std::move(watch)); }

void TOpImgDlg::done(int result) {
    StopLoad();
    m_pending = false;
    TOpSvDlg::done(result);
}

QString TOpImgDlg::NameText() const { return m_name->text(); }
QString TOpImgDlg::SizeText() const { return m_size->text(); }

void TOpImgDlg::InitDone() {
    {
        const QSignalBlocker quiet(m_showBox);
        m_showBox->setChecked(ShowPreview);
    }
    PrevW = m_preview->contentsRect().width();
    PrevH = m_preview->contentsRect().height();
    FileNotify(kNoteInit);
}

void TOpImgDlg::FileNotify(int code) {
    ++m_generation;
    const bool wanted = ShowPreview && !CurPath.isEmpty() && TImgCtx::FileFound(CurPath) && !QFileInfo(CurPath).isDir();
    StopLoad();  // the old selection's picture is no longer wanted
    if (!wanted) {
        ShowResult(Black(PrevW, PrevH), {}, {}, {});
        return;
    }
    // Black and no texts while the picture (or a video's frame) decodes off the GUI thread.
    m_pending = true;
    m_shown = Black(PrevW, PrevH);
    m_preview->setPixmap(QPixmap::fromImage(m_shown));
    m_name->clear();
    m_size->clear();
    StartLoad();
}

void TOpImgDlg::StartLoad() {
    const std::optional<ImgType> type = Ctx->TypeOf(CurPath);
    // A file named as a video may hold a JPEG-2000 picture, which loads to the preview's size too.
    LoadJob job = Ctx->PrepareLoad(CurPath, PrevW, PrevH).job;
    job.infoOnly = false;
    job.skipMeta = true;
    m_stop = std::make_shared<std::atomic<bool>>(false);
    job.stop = m_stop.get();
    const bool video = !type;
    const int w = PrevW, h = PrevH;
    const uint64_t generation = m_generation;
    PreviewPool().Start([job, video, w, h, generation, stop = m_stop, link = m_link, watch = m_watch] {
        Preview p = MakePreview(job, video, w, h, watch.get());
        if (Stopped(stop.get())) return;
        // The result is taken on the GUI thread, and only by a dialog that still exists: one that
        // is being deleted waits here for the post, and drops it with its other events.
        const std::lock_guard lock(link->mutex);
        if (TOpImgDlg* dialog = link->dialog)
            QMetaObject::invokeMethod(
                dialog,
                [dialog, generation, p = std::move(p)] {
                    dialog->LoadDone(generation, p.picture, p.name, p.size, p.loaded);
                },
                Qt::QueuedConnection);
    }, m_stop.get());
}

void TOpImgDlg::StopLoad() {
    if (!m_stop) return;
    m_stop->store(true);
    m_stop.reset();
    // A decode that waits for its child process sees the stop now.
    WakeStoppedLoads();
}

void TOpImgDlg::LoadDone(uint64_t generation, const QImage& picture, const QString& name, const QString& size,
                         QSize loaded) {
    if (generation != m_generation) return;
    m_stop.reset();
    ShowResult(picture, name, size, loaded);
}

void TOpImgDlg::ShowResult(const QImage& picture, const QString& name, const QString& size, QSize loaded) {
    m_pending = false;
    m_shown = picture;
    m_loaded = loaded;
    m_preview->setPixmap(QPixmap::fromImage(m_shown));
    m_name->setText(name);
    m_size->setText(size);
}

void TOpImgDlg::CmdNotify(int id) {
    // Takes effect at the next notification, as the preview is redrawn only then.
    if (id == 101) ShowPreview = m_showBox->isChecked();
}

}  // namespace OrbImgUt
