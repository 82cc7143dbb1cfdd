#include <QApplication>

#include "app/screensaver_app.h"
#include "platform/config_store.h"
#include "platform/help_window.h"
#include "platform/memory_tuning.h"
#include "platform/prompt.h"
#include "platform/random_source.h"
#include "platform/x11_window.h"
#include "players/TAudPlay.h"
#include "players/TVidPlay.h"

int main(int argc, char** argv) {
    // Read the switch before Qt takes its own options out of argv.
    const QString args = JoinArguments(argc, argv);

    platform::KeepLargeImageBlocks();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavroSS"));

    platform::ConfigStore config(platform::ConfigPaths::Default());
    platform::SystemRandom random;
    platform::QtPrompt prompt;
    platform::QtHelpWindow help;
    // The 3D gallery, the photo window and the configuration dialog are not built yet: the show
    // says so and runs without them, and "/c" ends at once.
    ShowMediaFactories media;
    media.makePlayer = [](TAppCore& core, TAlbum* album) -> std::unique_ptr<ShowMusicPlayer> {
        return std::make_unique<TAudPlay>(&core, album);
    };
    media.runVideo = [](TAppCore& core, const ShowVideoRequest& r) {
        TVidPlay player(&core, r.album, r.file, r.autoPlay, r.closeAtEnd, r.showControls);
        player.exec();
    };
    TRunEnv env{TCoreEnv{config, random, prompt, help, platform::SystemFolders::Query(), {}},
                platform::X11WindowExists, media, RunShowWindow, {}};
    RunScreenSaver(args, env);
    return 0;
}
