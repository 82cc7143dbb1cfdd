#pragma once
// Whole pixel rows from 24-bit BGR (the bitmap's layout) into 32-bit BGRX (what the X server
// shows: 0xFFRRGGBB, in memory B, G, R, X). Every shown frame passes through it, four pixels a step.
#include <cstdint>

namespace OrbImgUt {

// n pixels of 3 bytes into n pixels of 4, the fourth byte 0xFF.
void BgrToBgrxRow(const uint8_t* bgr, uint8_t* bgrx, int n);

}  // namespace OrbImgUt
