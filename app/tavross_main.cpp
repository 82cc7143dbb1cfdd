#include <QApplication>

#include "app/screensaver_app.h"
#include "gallery/TGalOGL.h"
#include "platform/config_store.h"
#include "platform/help_window.h"
#include "platform/memory_tuning.h"
#include "platform/prompt.h"
#include "platform/random_source.h"
#include "platform/x11_window.h"

int main(int argc, char** argv) {
    platform::KeepLargeImageBlocks();
    QApplication app(argc, argv);
    // Read after Qt has taken its own options ("-display :1") out of argv: they are not the switch.
    const QString args = JoinArguments(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavroSS"));

    platform::ConfigStore config(platform::ConfigPaths::Default());
    platform::SystemRandom random;
    platform::QtPrompt prompt;
    platform::QtHelpWindow help;
    // The music and video players and the photo window are not built yet: the show says so and
    // runs without them. Nor is the configuration dialog: "/c" ends at once.
    ShowMediaFactories media;
    // Until the Direct3D 9 engine is built, its letter takes the OpenGL one as well.
    media.makeRenderer = [](char, WId window, TAppCore& core, TAlbum* album) {
        return std::unique_ptr<ShowGalleryRenderer>(std::make_unique<TGalOGL>(window, &core, album));
    };
    TRunEnv env{TCoreEnv{config, random, prompt, help, platform::SystemFolders::Query(), {}},
                platform::X11WindowExists, std::move(media), RunShowWindow, {}};
    RunScreenSaver(args, env);
    return 0;
}
