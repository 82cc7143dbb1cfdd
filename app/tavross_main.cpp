#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/config_window.h"
#include "app/display_check.h"
#include "app/screensaver_app.h"
#include "core/decode_pool.h"
#include "gallery/TGalDX9.h"
#include "gallery/TGalOGL.h"
#include "imglib/child_load.h"
#include "imglib/qt_file_dialogs.h"
#include "platform/config_store.h"
#include "platform/display_sound.h"
#include "platform/gl_context.h"
#include "platform/help_window.h"
#include "platform/memory_tuning.h"
#include "platform/program_end.h"
#include "platform/prompt.h"
#include "platform/random_source.h"
#include "platform/sound_voice.h"
#include "platform/x11_window.h"
#include "players/TAudPlay.h"
#include "players/TVidPlay.h"
#include "show/TTavShow.h"

int main(int argc, char** argv) {
    // Over a file-size limit a write then fails with its reason and the save keeps the old file.
    std::signal(SIGXFSZ, SIG_IGN);
    // However the program leaves, no decoding child outlives it.
    platform::SetLastRites(OrbImgUt::KillLiveChildren);
    EndAtALostDisplay();
    if (const std::optional<int> code = EndWithoutDisplay(argc, argv)) return *code;
    platform::KeepLargeImageBlocks();
    auto toolkitStart = std::make_unique<ToolkitStart>(argc, argv);
    QApplication app(argc, argv);
    toolkitStart.reset();
    // Its pools end before the QApplication does.
    WorkerThreads workers;
    // Read after Qt has taken its own options ("-display :1") out of argv: they are not the switch.
    const QString args = JoinArguments(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TavroSS"));

    platform::ConfigStore config(platform::ConfigPaths::Default());
    platform::SystemRandom random;
    platform::QtPrompt prompt;
    platform::StderrPrompt hostPrompt;
    platform::QtHelpWindow help;
    // The players' Choose and Select buttons; made with the show's core, which outlives them.
    std::unique_ptr<OrbImgUt::QtFileDialogs> fileDialogs;
    auto dialogsFor = [&fileDialogs](TAppCore& core) {
        if (!fileDialogs) fileDialogs = std::make_unique<OrbImgUt::QtFileDialogs>(*core.ImgCtx, &core.Prompts());
        return fileDialogs.get();
    };
    ShowMediaFactories media;
    media.makePlayer = [dialogsFor](TAppCore& core, TAlbum* album) -> std::unique_ptr<ShowMusicPlayer> {
        MusicBackend backend = MusicBackend::System();
        backend.dialogs = dialogsFor(core);
        return std::make_unique<TAudPlay>(&core, album, std::move(backend));
    };
    media.runVideo = [dialogsFor](TAppCore& core, const ShowVideoRequest& r) {
        VideoBackend backend = VideoBackend::System();
        backend.dialogs = dialogsFor(core);
        TVidPlay player(&core, r.album, r.file, r.autoPlay, r.closeAtEnd, r.showControls, std::move(backend));
        player.exec();
    };
    // The walk sounds play as the gallery options say; a show that plays no sound of its own
    // switches them off where it makes the renderer.
    media.makeRenderer = [](char engine, WId window, TAppCore& core, TAlbum* album) -> std::unique_ptr<ShowGalleryRenderer> {
        std::unique_ptr<TGallery> gallery;
        if (engine == '9') gallery = std::make_unique<TGalDX9>(window, &core, album);
        else gallery = std::make_unique<TGalOGL>(window, &core, album);
        gallery->SetSoundVoice(platform::MakeSoundVoice());
        return gallery;
    };
    platform::GlWarmUp glWarmUp;
    media.warmUpRenderer = [&glWarmUp] { glWarmUp.Start(); };
    media.runPhoto = RunPhotoWindow;
    // Past its bound the end leaves without what it still waits for (a pipeline hung in a
    // device's open, a scan of a dead share), its children killed, rather than never.
    const std::function<void()> endBegins = [] { platform::BoundTheEnd(); };
    TRunEnv env{TCoreEnv{config, random, prompt, help, platform::SystemFolders::Query(), {}},
                platform::X11WindowExists, std::move(media), RunShowWindow,
                [&endBegins](const TCoreEnv& core) { RunConfigWindow(core, ProgramCfgDialogs(), endBegins); },
                platform::X11RootWindow, &hostPrompt};
    env.hostPlaysSound = platform::ClaimSoundOfThisDisplay;
    env.endBegins = endBegins;
    RunScreenSaver(args, env);
    platform::BoundTheEnd();
    platform::SetEndStep("the program's teardown");
    // The show is over and has saved what it keeps. Static destructors would unload the GL
    // driver under a warm-up still inside it, and waiting for that would delay the end.
    if (glWarmUp.Busy()) {
        // The decodes end first, as at a normal end: a child they started must not outlive them.
        workers.End();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
