#pragma once
// What the show changes inside another program's window (a screensaver's, or the preview's):
// it opens no window of its own there, and it reports through that mode's prompt, which nobody
// answers, what it leaves out.
#include "core/show_media_ports.h"

namespace platform {
class ConfigStore;
class Prompt;
}  // namespace platform

// The video player and the photo window are left out; the music player plays as the settings
// ask, but its panel is never drawn. Each is said once through `prompt` when the show comes to it.
void LeaveOutOwnWindows(ShowMediaFactories& media, platform::Prompt& prompt);

// For a show whose display has another show playing the sound: the music player plays nothing
// and opens no pipeline, the gallery makes no walk sounds, and the show says so once through
// `prompt`. Pictures, captions and the gallery are shown as ever.
void LeaveOutSound(ShowMediaFactories& media, platform::Prompt& prompt);

// When the album the settings name no longer exists (the show then runs without it), says so
// through `prompt` in the words used for an album that cannot be read.
void SayMissingAlbum(const platform::ConfigStore& store, platform::Prompt& prompt);
