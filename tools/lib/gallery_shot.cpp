/*
 * Builds a core whose settings, app data and temporary folders all lie in one temporary folder,
 * then opens an album at its first page and starts either the Direct3D 9 or the OpenGL renderer
 * for one gallery style at the given size. Start must succeed before Render or Tick, which use the
 * gallery. Failures are told by the recorded prompt's last message when there is one.
 */
#include "tools/lib/gallery_shot.h"

#include "core/TAlbumPage.h"
#include "d3d9/d3d9.h"
#include "gallery/TGalDX9.h"
#include "gallery/TGalOGL.h"
#include "imglib/TDibImg.h"
#include "tools/lib/loads_here.h"

// m_config uses m_settings.path(), so m_settings must stay declared before m_config.
GalleryShot::GalleryShot() : m_config(platform::ConfigPaths::InFolder(m_settings.path())) {
    platform::SystemFolders folders;
    folders.commonAppData = folders.userAppData = folders.temp = m_settings.path();
    m_core = std::make_unique<TAppCore>(nullptr, QStringLiteral("TavroSS"),
                                        TCoreEnv{m_config, m_random, m_prompt, m_help, folders, {}});
}

GalleryShot::~GalleryShot() {
    // The renderer releases its GL objects on the core's context, so it goes first.
    m_gallery.reset();
    // The gallery was built with a pointer to the album, so the album goes after it.
    m_album.reset();
}

bool GalleryShot::Start(const QString& albumPath, const GalleryShotOptions& options, QString& why) {
    m_album = std::make_unique<TAlbum>(m_core.get());
    if (!m_album->Open(albumPath) || !m_album->LoadPage(m_album->CurPage.get(), 1)) {
        why = m_prompt.calls.empty() ? QStringLiteral("%1: cannot read the album").arg(albumPath)
                                     : m_prompt.calls.back().text;
        return false;
    }
    TGalOptsRec& opts = m_core->GalOpts;
    opts = TGalOptsRec::Defaults();
    opts.SetEngine(options.engine);
    // Only the chosen style is enabled; a style outside 1..6 enables none.
    for (int s = 1; s <= 6; ++s) opts.SetStyleEnabled(s, s == options.style);
    m_core->ScreenW = options.width;
    m_core->ScreenH = options.height;
    // The surfaces' pictures in before the gallery is built, as the show has them.
    for (int i = 0; i < 3; ++i) LoadSurfImg(*m_album, i);
    // '9' picks Direct3D 9; any other engine letter falls to OpenGL.
    if (options.engine == '9') {
        m_gallery = std::make_unique<TGalDX9>(0, m_core.get(), m_album.get());
        if (!m_gallery->Init(true)) {
            const QString said = m_prompt.calls.empty() ? QString() : m_prompt.calls.back().text;
            why = QStringLiteral("the Direct3D 9 engine cannot start: ") +
                  (said.isEmpty() ? QString::fromStdString(D3D9LastError()) : said);
            return false;
        }
        return true;
    }
    auto gl = std::make_unique<TGalOGL>(0, m_core.get(), m_album.get());
    const bool started = gl->Init(true);
    // The failure is read before the renderer is moved, and the gallery is kept even on failure,
    // so that the destructor still releases it before the core.
    const QString failure = gl->StartFailure();
    m_gallery = std::move(gl);
    if (!started) {
        why = QStringLiteral("the OpenGL engine cannot start: ") + failure;
        return false;
    }
    return true;
}

void GalleryShot::Render(int ticks) {
    m_gallery->SetShowTitles(true);
    HangPictures(*m_gallery, 0);
    // Set after hanging, so the ticks below walk the tour.
    m_core->AutoWalk = true;
    for (int i = 0; i < ticks; ++i) Tick();
    m_gallery->RenderFrame(false);
}
