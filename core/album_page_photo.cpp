/*
 * Decides whether a decoded bitmap meets a size request, builds a photo's stated path, and turns a
 * bitmap. The turn copies each pixel into a new image, which then replaces the old one and takes
 * over its metadata.
 */
#include "core/album_page_photo.h"

#include <cstring>

#include "imglib/TDibImg.h"
#include "platform/win_path.h"

using OrbImgUt::TDibImg;

bool KeepLoadedPhoto(const TDibImg& img, int maxW, int maxH) {
    const int w = img.Width(), h = img.Height();
    if (!img.HasPixels() || w <= 0 || h <= 0) return false;
    // A bitmap at its file's full size serves any request.
    if (w == img.FileWidth && h == img.FileHeight) return true;
    if (maxW == 0 || maxH == 0) return false;
    const float a = float(w) / float(h);
    const float t = float(maxW) / float(maxH);
    // Compares aspect ratios to find the limiting side. For example, 800×600 against a 1000×500
    // request gives 1.33 < 2, so height decides, and 600 ≥ 500 keeps the bitmap.
    return a >= t ? w >= maxW : h >= maxH;
}

QString PhotoFullPath(const QString& picDir, const QString& file) {
    if (picDir.isEmpty() || file.contains(':')) return file;
    return platform::IsPathSeparator(picDir.back()) ? picDir + file : picDir + '/' + file;
}

bool RotateDib(std::unique_ptr<TDibImg>& img, char rotation) {
    if (!img || (rotation != 'r' && rotation != 'l' && rotation != 'u')) return true;
    const TDibImg& src = *img;
    const int32_t W = src.Width(), H = src.Height();
    if (!src.HasPixels() || W <= 0 || H <= 0) return true;
    const bool quarter = rotation != 'u';
    const int32_t outW = quarter ? H : W, outH = quarter ? W : H;

    auto out = std::make_unique<TDibImg>();
    if (!out->CreateDib(outW, outH, quarter ? src.YRes : src.XRes, quarter ? src.XRes : src.YRes)) return false;
    // Where the pixel at column x, row y (rows counted from the top) goes.
    auto target = [&](int32_t x, int32_t y, int32_t& tx, int32_t& ty) {
        switch (rotation) {
            case 'u': tx = W - 1 - x, ty = H - 1 - y; break;
            // Clockwise: with W = 4 and H = 3, the top-left pixel (0, 0) goes to column 2, row 0,
            // the top-right corner of the 3-wide result.
            case 'r': tx = H - 1 - y, ty = x; break;
            default: tx = y, ty = W - 1 - x; break;
        }
    };
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t* row = src.TopRow(y);
        for (int32_t x = 0; x < W; ++x) {
            int32_t tx = 0, ty = 0;
            target(x, y, tx, ty);
            // Three bytes per pixel in both images, with rows addressed from the top through
            // TopRow.
            std::memcpy(out->TopRow(ty) + 3 * size_t(tx), row + 3 * size_t(x), 3);
        }
    }
    if (src.HasAlpha() && out->AllocAlpha()) {
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                int32_t tx = 0, ty = 0;
                target(x, y, tx, ty);
                // The alpha plane is indexed with rows counted from the bottom, hence H - 1 - y
                // and outH - 1 - ty.
                out->Alpha[size_t(outH - 1 - ty) * size_t(outW) + size_t(tx)] = src.Alpha[size_t(H - 1 - y) * size_t(W) + size_t(x)];
            }
    }
    out->FileWidth = quarter ? src.FileHeight : src.FileWidth;
    out->FileHeight = quarter ? src.FileWidth : src.FileHeight;
    // The metadata moves out of the source before img is reassigned, and that reassignment frees
    // the old bitmap.
    out->Icc = std::move(img->Icc);
    out->ImgRes = std::move(img->ImgRes);
    out->Xmp = std::move(img->Xmp);
    out->Exif = std::move(img->Exif);
    out->Comment = std::move(img->Comment);
    out->Dc = img->Dc;
    img = std::move(out);
    return true;
}
