#pragma once
// Draws the pictures of the OrbPix image list; tools/makeorbpix writes them to resources/orbpix/.
#include <QImage>

namespace orbpix_art {

// The picture of the OrbPix entry at an index, at that entry's size.
QImage Draw(int index);

}  // namespace orbpix_art
