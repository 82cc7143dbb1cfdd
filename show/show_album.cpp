#include "show/show_album.h"

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "show/show_view.h"
#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"

#include <algorithm>

namespace {

// The show's album is a TAlbum and the page object it keeps for the window.
class AlbumForShow : public ShowAlbum {
public:
    explicit AlbumForShow(TAlbum& album) : m_album(album) {}

    int PageCount() const override {
        const int count = std::max(0, m_album.PageCount);
        return m_chainEnd >= 0 ? std::min(count, m_chainEnd) : count;
    }

    bool LoadPage(int n) override {
        if (!m_album.CurPage) m_album.CurPage = std::make_unique<TAlbumPage>(m_album.Core, m_album.Opts.DefLayout());
        return Loaded(m_album.LoadPage(m_album.CurPage.get(), n), n);
    }

    int HeldPage() const override { return m_album.CurPageNo; }

    QByteArray SlotPhoto(int slot) const override { return Attr(slot, kAttrPhoto); }
    QByteArray SlotAudio(int slot) const override { return Attr(slot, kAttrAudio); }
    QByteArray SlotVideo(int slot) const override { return Attr(slot, kAttrVideo); }

    bool PhotoReadable(int slot) override {
        const TAlbumPage* page = m_album.CurPage.get();
        if (!page || !ShowView::ValidSlot(slot) || page->Attr[slot][kAttrPhoto].isEmpty()) return false;
        if (page->Imgs[slot] && page->Imgs[slot]->HasPixels()) return true;
        if (page->Failed[slot]) return false;
        const QString path = m_album.FindPhotoFile(page->Attr[slot][kAttrPhoto]);
        if (path.isEmpty()) return false;
        const OrbImgUt::PreparedLoad load = m_album.PreparePhoto(path, 0, 0, ' ');
        // A video has no header to read here: its poster frame is left to the decodes off this thread.
        if (!load.SizeReadable()) return true;
        int64_t w = 0, h = 0;
        std::string why;
        return load.ReadSize(w, h, why);
    }

    bool PageAudios(int n, std::vector<QByteArray>& out) override {
        TAlbumPage page(m_album.Core, m_album.Opts.DefLayout());
        if (!Loaded(m_album.LoadPage(&page, n), n)) return false;
        for (int s = 0; s < ShowView::kSlots; ++s)
            if (!page.Attr[s][kAttrAudio].isEmpty()) out.push_back(page.Attr[s][kAttrAudio]);
        return true;
    }

    QByteArray AlbumAudio() const override { return m_album.AlbumAudio; }
    QByteArray AlbumVideo() const override { return m_album.AlbumVideo; }
    QString PlayDirPath() const override { return m_album.LocalPath(m_album.PlayDir); }
    QString AudioDirPath() const override { return m_album.LocalPath(m_album.AudioDir); }
    const TAlbumOpts& Opts() const override { return m_album.Opts; }
    const TTavAVCfgRec& AV() const override { return m_album.AV; }
    int ColorMs() const override { return m_album.ColorMs; }
    TAlbum* Album() const override { return &m_album; }

private:
    // A page the walk of the chain did not reach lies past the chain's end: so does every later one.
    bool Loaded(bool ok, int n) {
        if (!ok && n >= 1 && n <= m_album.PageCount && m_album.File && m_album.File->isOpen() &&
            m_album.PageOffs.size() < size_t(n))
            m_chainEnd = int(m_album.PageOffs.size());
        return ok;
    }

    QByteArray Attr(int slot, int attr) const {
        const TAlbumPage* page = m_album.CurPage.get();
        return page && ShowView::ValidSlot(slot) ? page->Attr[slot][attr] : QByteArray();
    }

    TAlbum& m_album;
    int m_chainEnd = -1;  // pages in the chain once its end was met; -1 before
};

}  // namespace

std::unique_ptr<ShowAlbum> MakeShowAlbum(TAlbum& album) { return std::make_unique<AlbumForShow>(album); }
