#pragma once
// The demo album that the project makes itself: photo-like pictures painted here (landscapes,
// skies, patterns) and an album with pages in every layout, captions and options.
#include <QImage>
#include <QSize>
#include <QString>

namespace demo {

int PictureCount();
// Picture i (0 <= i < PictureCount()) painted at the given size (landscape pictures use it as
// is, portrait ones exchange width and height).
QImage PaintPicture(int i, QSize landscape);

// Paints the pictures into folder/photos/ and writes folder/Demo.tvb, whose photo folder is that
// folder. False with a reason. albumPath receives the album's path.
bool MakeDemoAlbum(const QString& folder, QString& albumPath, QString& why, QSize landscape = {1200, 900});

}  // namespace demo
