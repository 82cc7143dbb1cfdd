#pragma once
// What the music player needs of the machine: a fresh playback per file or CD track, the drives
// to search for an audio CD and their tables of contents, and the file and folder dialogs. Tests
// pass fakes; System() is the media library and libcdio, without dialogs.
#include <QStringList>

#include <functional>
#include <memory>

#include "imglib/file_dialogs.h"
#include "platform/cd_audio.h"
#include "platform/media_playback.h"

struct MusicBackend {
    std::function<std::unique_ptr<platform::MediaPlayback>()> newPlayback;
    // Drives or disc images, in the order they are searched; may block (runs off the GUI thread).
    std::function<QStringList()> cdDrives;
    // May block (runs off the GUI thread).
    std::function<bool(const QString& device, platform::CdToc& toc)> readToc;
    // Not owned; none leaves the Choose and Select buttons without a dialog.
    OrbImgUt::FileDialogs* dialogs = nullptr;

    static MusicBackend System();
};
