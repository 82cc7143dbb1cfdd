#pragma once
// Picture-frame moulding images: a square corner piece (mitred, outer corner at the top left,
// picture corner at the bottom right) beside a side piece twice as wide that repeats along the bar.
// The outer edge is at the top of the side piece; each bar is lit from its outer edge.
#include <QImage>

namespace art {

constexpr int kFrameCount = 13;
// Frame 1..kFrameCount as one image of 3 x height by height.
QImage MakeFrame(int number, int height = 256);

}  // namespace art
