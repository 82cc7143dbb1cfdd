#include "players/music_backend.h"

MusicBackend MusicBackend::System() {
    MusicBackend b;
    b.newPlayback = [] {
        platform::PlaybackOptions options;
        // The open waits for the first audio on the GUI thread: keep that short.
        options.openLimit = std::chrono::milliseconds(2000);
        return platform::MakeMediaPlayback(options);
    };
    b.cdDrives = platform::AudioCdDrives;
    b.readToc = [](const QString& device, platform::CdToc& toc) {
        std::string why;
        return platform::ReadCdToc(device, toc, why);
    };
    return b;
}
