#pragma once
// The pictures that are not surfaces: the arrow laid over the doors and the about-box picture.
#include <QImage>

namespace art {

// An arrow pointing right with a soft shadow, on a transparent ground (ARGB).
QImage MakeArrowOverlay();
// A gallery room in perspective: wood floor, hung pictures, a door at the far end.
QImage MakeAboutPicture();

}  // namespace art
