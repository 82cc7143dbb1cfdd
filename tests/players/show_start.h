#pragma once
// The show window with the real music player, as the program's entry hands it over, started on
// a test core's settings.
#include <QCoreApplication>
#include <memory>

#include "players/TAudPlay.h"
#include "show/TTavSS.h"
#include "tests/support/test_core.h"

namespace playertest {

// Shown at 640 x 480, painted once and started; media.makePlayer is set to the real player.
inline std::unique_ptr<TTavSS> StartShowWithMusic(TestCore& t, ShowMediaFactories media = {}) {
    media.makePlayer = [](TAppCore& core, TAlbum* a) -> std::unique_ptr<ShowMusicPlayer> {
        return std::make_unique<TAudPlay>(&core, a);
    };
    auto w = std::make_unique<TTavSS>('S', 0, TCoreEnv{t.config, t.random, t.prompt, t.help, t.folders, {}}, media);
    w->resize(640, 480);
    w->show();
    w->grab();
    QCoreApplication::processEvents();
    return w;
}

}  // namespace playertest
