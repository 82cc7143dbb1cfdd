#include "tools/lib/gallery_shot.h"

#include "core/TAlbumPage.h"
#include "imglib/TDibImg.h"

GalleryShot::GalleryShot() : m_config(platform::ConfigPaths::InFolder(m_settings.path())) {
    platform::SystemFolders folders;
    folders.commonAppData = folders.userAppData = folders.temp = m_settings.path();
    m_core = std::make_unique<TAppCore>(nullptr, QStringLiteral("TavroSS"),
                                        TCoreEnv{m_config, m_random, m_prompt, m_help, folders, {}});
}

GalleryShot::~GalleryShot() {
    // The renderer releases its GL objects on the core's context, so it goes first.
    m_gallery.reset();
    m_album.reset();
}

bool GalleryShot::Start(const QString& albumPath, const GalleryShotOptions& options, QString& why) {
    if (options.engine == '9') {
        why = QStringLiteral("the Direct3D 9 engine is not built yet");
        return false;
    }
    m_album = std::make_unique<TAlbum>(m_core.get());
    if (!m_album->Open(albumPath) || !m_album->LoadPage(m_album->CurPage.get(), 1)) {
        why = m_prompt.calls.empty() ? QStringLiteral("%1: cannot read the album").arg(albumPath)
                                     : m_prompt.calls.back().text;
        return false;
    }
    TGalOptsRec& opts = m_core->GalOpts;
    opts = TGalOptsRec::Defaults();
    opts.SetEngine(options.engine);
    for (int s = 1; s <= 6; ++s) opts.SetStyleEnabled(s, s == options.style);
    m_core->ScreenW = options.width;
    m_core->ScreenH = options.height;
    m_gallery = std::make_unique<TGalOGL>(0, m_core.get(), m_album.get());
    if (!m_gallery->Init(true)) {
        why = QStringLiteral("the OpenGL engine cannot start: ") + m_gallery->StartFailure();
        return false;
    }
    return true;
}

void GalleryShot::Render(int ticks) {
    m_gallery->HangPictures(0);
    m_core->AutoWalk = true;
    for (int i = 0; i < ticks; ++i) Tick();
    m_gallery->RenderFrame(false);
}
