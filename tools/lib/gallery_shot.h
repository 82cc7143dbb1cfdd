#pragma once
// A gallery rendered off screen from an album, outside the show: the renderer on a core of its
// own with throw-away settings. Used by the galleryshot tool, its tests and the benchmark.
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/TAlbum.h"
#include "core/TAppCore.h"
#include "gallery/TGallery.h"
#include "platform/config_store.h"
#include "platform/help_window.h"
#include "platform/prompt.h"
#include "platform/random_source.h"

struct GalleryShotOptions {
    char engine = 'O';
    int style = 1;  // 1..6
    int width = 800, height = 450;
    int ticks = 0;
};

class GalleryShot {
public:
    GalleryShot();
    ~GalleryShot();

    // Opens the album and starts the renderer on a gallery of the style; false with the reason.
    bool Start(const QString& albumPath, const GalleryShotOptions& options, QString& why);
    // Hangs what can be hung, with titles shown, runs the tour ticks and renders one frame into
    // the core's GalleryImg.
    void Render(int ticks);
    // One tour step and frame, as the show's tick does.
    void Tick() { m_gallery->RenderFrame(true); }
    const OrbImgUt::TDibImg* Frame() const { return m_core->GalleryImg.get(); }
    TAppCore& Core() { return *m_core; }
    TGallery& Gallery() { return *m_gallery; }

private:
    QTemporaryDir m_settings;
    platform::ConfigStore m_config;
    platform::SystemRandom m_random{1};
    platform::RecordingPrompt m_prompt;
    platform::QtHelpWindow m_help;
    std::unique_ptr<TAppCore> m_core;
    std::unique_ptr<TAlbum> m_album;
    std::unique_ptr<TGallery> m_gallery;
};
