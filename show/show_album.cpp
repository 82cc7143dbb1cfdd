#include "show/show_album.h"

#include "core/TAlbum.h"
#include "core/TAlbumPage.h"
#include "show/show_view.h"

#include <algorithm>

namespace {

// The show's album is a TAlbum and the page object it keeps for the window.
class AlbumForShow : public ShowAlbum {
public:
    explicit AlbumForShow(TAlbum& album) : m_album(album) {}

    int PageCount() const override { return std::max(0, m_album.PageCount); }

    bool LoadPage(int n) override {
        if (!m_album.CurPage) m_album.CurPage = std::make_unique<TAlbumPage>(m_album.Core, m_album.Opts.DefLayout());
        return m_album.LoadPage(m_album.CurPage.get(), n);
    }

    int HeldPage() const override { return m_album.CurPageNo; }

    QByteArray SlotPhoto(int slot) const override { return Attr(slot, kAttrPhoto); }
    QByteArray SlotAudio(int slot) const override { return Attr(slot, kAttrAudio); }
    QByteArray SlotVideo(int slot) const override { return Attr(slot, kAttrVideo); }

    void LoadSlotPhoto(int slot, int maxW, int maxH) override {
        if (m_album.CurPage) m_album.LoadSlotPhoto(m_album.CurPage.get(), slot, maxW, maxH);
    }

    bool SlotHasBitmap(int slot) const override {
        const TAlbumPage* page = m_album.CurPage.get();
        return page && ShowView::ValidSlot(slot) && page->Imgs[slot] && page->Imgs[slot]->HasPixels();
    }

    bool PageAudios(int n, std::vector<QByteArray>& out) override {
        TAlbumPage page(m_album.Core, m_album.Opts.DefLayout());
        if (!m_album.LoadPage(&page, n)) return false;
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
    QByteArray Attr(int slot, int attr) const {
        const TAlbumPage* page = m_album.CurPage.get();
        return page && ShowView::ValidSlot(slot) ? page->Attr[slot][attr] : QByteArray();
    }

    TAlbum& m_album;
};

}  // namespace

std::unique_ptr<ShowAlbum> MakeShowAlbum(TAlbum& album) { return std::make_unique<AlbumForShow>(album); }
