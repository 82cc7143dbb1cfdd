#pragma once
// Door textures: the two leaves of a double door, one section high. The gallery repeats a door
// texture twice up each door, so every texture joins itself seamlessly at top and bottom.
#include <QImage>

namespace art {

constexpr int kDoorCount = 12;
QImage MakeDoor(int number, int size = 512);

}  // namespace art
