#include "players/music_backend.h"

#include <QtGlobal>

namespace {

// The open waits for the first audio on the GUI thread: keep that short. A test of the whole
// program on a busy machine, where a sanitizer build takes longer to start a decoder, says
// otherwise in TAVROSS_TEST_MEDIA_OPEN_LIMIT_MS.
std::chrono::milliseconds OpenLimit() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TAVROSS_TEST_MEDIA_OPEN_LIMIT_MS", &ok);
    return std::chrono::milliseconds(ok && ms > 0 ? ms : 2000);
}

}  // namespace

MusicBackend MusicBackend::System() {
    MusicBackend b;
    b.newPlayback = [] {
        platform::PlaybackOptions options;
        options.openLimit = OpenLimit();
        return platform::MakeMediaPlayback(options);
    };
    b.cdDrives = platform::AudioCdDrives;
    b.readToc = [](const QString& device, platform::CdToc& toc) {
        std::string why;
        return platform::ReadCdToc(device, toc, why);
    };
    return b;
}
