#pragma once
// What the music player needs of the machine: a fresh playback per file or CD track, the drives
// to search for an audio CD and their tables of contents. Tests pass fakes; System() is the media
// library and libcdio.
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/cd_audio.h"
#include "platform/media_playback.h"

struct MusicBackend {
    std::function<std::unique_ptr<platform::MediaPlayback>()> newPlayback;
    // Drives or disc images, in the order they are searched; may block (runs off the GUI thread).
    std::function<QStringList()> cdDrives;
    // May block (runs off the GUI thread).
    std::function<bool(const QString& device, platform::CdToc& toc)> readToc;

    static MusicBackend System();
};
