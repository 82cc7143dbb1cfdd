#pragma once
// The demo album that the project makes itself: photo-like pictures painted here (landscapes,
// skies, patterns) and an album with pages in every layout, captions and options.
#include <QImage>
#include <QSize>
#include <QString>

#include "tools/lib/album_writer.h"

namespace platform {
class ConfigStore;
}

namespace demo {

enum class DemoMedia { Without, With };

int PictureCount();
// Picture i (0 <= i < PictureCount()) painted at the given size (landscape pictures use it as
// is, portrait ones exchange width and height).
QImage PaintPicture(int i, QSize landscape);

// The album's audio/video block with its media: the tune and the photos' sounds play as one
// looping list, the photos' videos run as their pages come, the player's panel starts hidden.
albumfile::AVBytes DemoMediaAV();

// Paints the pictures into folder/photos/ and writes folder/Demo.tvb, whose photo folder is that
// folder. With media it also synthesises the music, sounds and clip into folder/media/ and
// names them in the album (DemoMediaAV). False with a reason. albumPath receives the album's path.
bool MakeDemoAlbum(const QString& folder, QString& albumPath, QString& why, QSize landscape = {1200, 900},
                   DemoMedia media = DemoMedia::Without);

// Makes the album the one the screensaver shows, with the audio and video settings of
// DemoMediaAV (so that settings saved earlier do not keep its music silent). False with the
// store's reason.
bool UseDemoAlbum(platform::ConfigStore& store, const QString& albumPath, QString& why);

}  // namespace demo
