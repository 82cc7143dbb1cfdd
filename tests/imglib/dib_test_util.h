#pragma once
// Pixel helpers shared by the image and drawing tests: pictures built in code, pixels read top-down.
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>

#include "imglib/TDibImg.h"

namespace dibtest {

using Bgr = std::array<uint8_t, 3>;

inline Bgr Px(const OrbImgUt::TDibImg& img, int x, int y) {
    const uint8_t* p = img.TopRow(y) + x * 3;
    return {p[0], p[1], p[2]};
}
inline void SetPx(OrbImgUt::TDibImg& img, int x, int y, Bgr c) {
    uint8_t* p = img.TopRow(y) + x * 3;
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
}
inline Bgr Px(const QImage& img, int x, int y) {
    const QRgb c = img.pixel(x, y);
    return {uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c))};
}
inline Bgr Of(OrbImgUt::COLORREF c) { return {OrbImgUt::BlueOf(c), OrbImgUt::GreenOf(c), OrbImgUt::RedOf(c)}; }

// A w x h picture whose pixel (x, y), counted from the top, is f(x, y).
inline void Paint(OrbImgUt::TDibImg& img, int w, int h, const std::function<Bgr(int, int)>& f) {
    img.CreateDib(w, h, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPx(img, x, y, f(x, y));
}

}  // namespace dibtest
