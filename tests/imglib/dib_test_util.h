#pragma once
// Pixel helpers shared by the image and drawing tests: pictures built in code, pixels read top-down.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <functional>

#include "imglib/TDibImg.h"
#include "imglib/dib_draw.h"
#include "imglib/jpeg_writer.h"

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

// Runs the same drawing on a w x h bitmap and through a painter on a QImage, both first filled with
// background, and expects the same pixels, each channel within tolerance.
inline void ExpectSameOnPainter(int w, int h, Bgr background, const std::function<void(OrbImgUt::DeviceContext&)>& draw,
                                int tolerance = 0) {
    OrbImgUt::TDibImg dib;
    Paint(dib, w, h, [&](int, int) { return background; });
    QImage qimg(w, h, QImage::Format_RGB32);
    qimg.fill(QColor(background[2], background[1], background[0]));
    {
        OrbImgUt::DeviceContext onDib(dib);
        draw(onDib);
        QPainter painter(&qimg);
        OrbImgUt::DeviceContext onPainter(painter, qimg.size());
        draw(onPainter);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Bgr a = Px(qimg, x, y), b = Px(dib, x, y);
            for (int k = 0; k < 3; ++k) ASSERT_LE(std::abs(a[k] - b[k]), tolerance) << x << "," << y;
        }
}

// Writes a w x h JPEG file of one colour; JPEG keeps a flat colour within a step or two.
inline void WriteFlatJpeg(const QString& path, int w, int h, Bgr c) {
    jpegwrite::JpegParams desc;
    desc.width = w;
    desc.height = h;
    desc.pixel = [c](int, int, uint8_t* s) {
        s[0] = c[2];
        s[1] = c[1];
        s[2] = c[0];
    };
    const std::vector<uint8_t> bytes = jpegwrite::Write(desc);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

}  // namespace dibtest
