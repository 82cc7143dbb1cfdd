#pragma once
// Border strips for the gallery's walls, door surrounds and stairs: long bands that repeat
// seamlessly from left to right.
#include <QImage>

namespace art {

constexpr int kBorderCount = 9;
// Border 1..kBorderCount, `width` by width / 8.
QImage MakeBorder(int number, int width = 1024);

}  // namespace art
