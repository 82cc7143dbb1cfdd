/*
 * Gives TDibImg its clipboard exchange and its 24-bit pixel edits, and TImgCtx its path test and
 * font chooser. Pasting decodes a BMP clipboard entry, or converts a Qt image to BGR, then copies
 * its rows top-down into the image through TakeRows. Copying encodes a BMP with WriteBmp and posts
 * it under the image/bmp type. Contrast maps each byte through a table of ContrastLevel, Sharpen
 * runs a 3x3 kernel, and MirrorFill extends a rectangle outwards by reflection. ChooseFont is
 * ChooseFontWith with a modal exec runner, so tests can answer the dialog instead.
 */
#include "imglib/img_extras.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/TImgCtx.h"
#include "imglib/bmp_reader.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"
#include "imglib/img_save.h"

namespace OrbImgUt {

namespace {

// The clipboard's form of a device-independent bitmap: a BMP file.
constexpr char kBmpMime[] = "image/bmp";

QClipboard* Clipboard() {
    // Without a QGuiApplication there is no clipboard, so callers report failure instead of
    // touching one.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

std::array<uint8_t, 256> ContrastTable(int percent) {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[size_t(v)] = ContrastLevel(uint8_t(v), percent);
    return t;
}

// Where coordinate v lands in [lo, hi) when that span is mirrored outwards again and again.
int32_t Reflect(int64_t v, int64_t lo, int64_t hi) {
    const int64_t n = hi - lo;
    // Period 2n with each edge pixel repeated: for lo 2, hi 5, v 1 maps to 2, v 0 to 3, v 5 to 4
    // and v 6 to 3. It needs hi > lo.
    int64_t t = (v - lo) % (2 * n);
    if (t < 0) t += 2 * n;
    return int32_t(t < n ? lo + t : lo + 2 * n - 1 - t);
}

// Replaces the image's pixels with a top-down picture of the given rows.
bool TakeRows(TDibImg& img, int32_t w, int32_t h, const std::function<const uint8_t*(int32_t y)>& bgrRow) {
    if (!img.CreateDib(w, h, 0, 0)) return false;
    // Each source row must hold at least w*3 bytes in B, G, R order.
    for (int32_t y = 0; y < h; ++y) std::memcpy(img.TopRow(y), bgrRow(y), size_t(w) * 3);
    return true;
}

}  // namespace

uint8_t ContrastLevel(uint8_t v, int percent) {
    // Percent 100 is the identity, and 0 flattens every level to 127; at 200, level 200 gives
    // 272.5, clamped to 255.
    const double level = std::trunc(((v / 255.0 - 0.5) * percent / 100.0 + 0.5) * 255.0);
    return uint8_t(std::clamp(level, 0.0, 255.0));
}

bool TDibImg::PasteClipboard() {
    const QClipboard* clipboard = Clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data) return false;
    if (data->hasFormat(kBmpMime)) {
        const QByteArray bytes = data->data(kBmpMime);
        ByteReader in(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
        TDibImg pasted;
        std::string why;
        // Decoding into a separate image leaves this one untouched when the BMP is refused.
        if (!LoadBmp(in, LoadJob{}, pasted, why)) return false;
        return TakeRows(*this, pasted.Width(), pasted.Height(), [&](int32_t y) { return pasted.TopRow(y); });
    }
    if (!data->hasImage()) return false;
    // BGR888 matches the DIB's byte order, so rows copy straight; the size is checked against the
    // readers' caps before CreateDib allocates.
    const QImage image = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_BGR888);
    DibGeometry geom;
    std::string why;
    if (image.isNull() || !CheckDibSize(image.width(), image.height(), 24, geom, why)) return false;
    return TakeRows(*this, image.width(), image.height(), [&](int32_t y) { return image.constScanLine(y); });
}

bool TDibImg::CopyToClipboard(int32_t x, int32_t y, int32_t width, int32_t height) {
    QClipboard* clipboard = Clipboard();
    if (!clipboard || !HasPixels()) return false;
    SaveRect rect{0, 0, Width(), Height()};
    // An axis narrows only for a proper part lying inside: on a 100-wide image, x 10 with width 50
    // copies 10..60, while x 60 with width 50 copies the whole width. The sums are taken in 64
    // bits so they cannot overflow.
    if (width > 0 && width < Width() && x >= 0 && int64_t(x) + width <= Width()) rect.x = x, rect.w = width;
    if (height > 0 && height < Height() && y >= 0 && int64_t(y) + height <= Height()) rect.y = y, rect.h = height;
    SaveJob job;
    job.img = this;
    job.rect = rect;
    std::vector<uint8_t> bmp;
    std::string why;
    if (!WriteBmp(job, bmp, why)) return false;
    clipboard->clear();
    // Once set, the clipboard owns this mime data.
    auto* data = new QMimeData;
    data->setData(kBmpMime, QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size())));
    clipboard->setMimeData(data);
    return true;
}

void TDibImg::Contrast(uint8_t percent) {
    if (!HasPixels()) return;
    const std::array<uint8_t, 256> table = ContrastTable(percent);
    for (int32_t r = 0; r < Height(); ++r) {
        uint8_t* p = Row(r);
        // Row padding is left alone; all three channels use the same table.
        for (int32_t i = 0; i < Width() * 3; ++i) p[i] = table[p[i]];
    }
}

bool TDibImg::Sharpen() {
    if (!HasPixels() || Width() < 3 || Height() < 3) return true;
    const double c = 0.09 / std::sqrt(2.0);
    // The weights sum to 1 (centre minus four 0.09 sides minus four c diagonals), so flat areas
    // keep their level. Border rows and columns are not changed.
    const double centre = 1 + 4 * (0.09 + c);
    const size_t bytes = size_t(Width()) * 3;
    std::vector<uint8_t> above, here;
    try {
        above.assign(Row(0), Row(0) + bytes);
        here.resize(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t r = 1; r + 1 < Height(); ++r) {
        // Rows are rewritten in place, so the unsharpened copy of this row is kept to become the
        // next row's above; below has not been written yet. i±3 is the same channel of the
        // neighbouring pixel.
        std::memcpy(here.data(), Row(r), bytes);
        const uint8_t* below = Row(r + 1);
        uint8_t* out = Row(r);
        for (size_t i = 3; i + 3 < bytes; ++i) {
            const double v = centre * here[i] - 0.09 * (above[i] + below[i] + here[i - 3] + here[i + 3]) -
                             c * (above[i - 3] + above[i + 3] + below[i - 3] + below[i + 3]);
            out[i] = uint8_t(std::clamp(std::trunc(v), 0.0, 255.0));
        }
        above.swap(here);
    }
    return true;
}

void TDibImg::MirrorFill(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!HasPixels()) return;
    const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, Width()), y1 = std::min<int64_t>(int64_t(y) + height, Height());
    if (x1 <= x0 || y1 <= y0) return;
    // The rectangle's rows first, across; then every other row is a copy of the row it mirrors.
    for (int64_t ty = y0; ty < y1; ++ty) {
        uint8_t* row = TopRow(int32_t(ty));
        for (int64_t tx = 0; tx < Width(); ++tx)
            if (tx < x0 || tx >= x1) std::memcpy(row + tx * 3, row + Reflect(tx, x0, x1) * 3, 3);
    }
    // This runs after the row pass, so the copied rows already carry mirrored columns and the
    // corners are filled too.
    for (int64_t ty = 0; ty < Height(); ++ty)
        if (ty < y0 || ty >= y1) std::memcpy(TopRow(int32_t(ty)), TopRow(Reflect(ty, y0, y1)), size_t(Width()) * 3);
}

bool TImgCtx::PathExists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

bool ChooseFontWith(const FontDialogRunner& run, QWidget* owner, QString& face, int16_t& points, int16_t& weight,
                    char& italic, uint32_t flags) {
    if (flags == 0) flags = kCfInitToLogFont | kCfScreenFonts;
    QFontDialog dialog(owner);
    QFontDialog::FontDialogOptions options;
    if (flags & kCfFixedPitchOnly) options |= QFontDialog::MonospacedFonts;
    if (flags & kCfScalableOnly) options |= QFontDialog::ScalableFonts;
    dialog.setOptions(options);
    if (flags & kCfInitToLogFont) {
        QFont font(face.left(31));
        if (points > 0) font.setPointSize(points);
        // A zero or negative weight means normal; larger ones are capped at 1000, the top of
        // QFont's weight scale.
        font.setWeight(weight <= 0 ? QFont::Normal : QFont::Weight(std::min<int>(weight, 1000)));
        font.setItalic(italic != 0);
        dialog.setCurrentFont(font);
    }
    if (!run(dialog)) return false;
    const QFont chosen = dialog.selectedFont();
    face = chosen.family();
    // The size is clamped into 0..32767 so it fits int16.
    points = int16_t(std::clamp(chosen.pointSizeF(), 0.0, 32767.0));
    weight = int16_t(chosen.weight());
    italic = chosen.italic() ? 1 : 0;
    return true;
}

// Qt fonts have no character set, so the one given is left as it is.
bool TImgCtx::ChooseFont(QWidget* owner, QString& face, int16_t& points, int16_t& weight, char& italic, char&,
                         uint32_t flags) {
    return ChooseFontWith([](QFontDialog& d) { return d.exec() == QDialog::Accepted; }, owner, face, points, weight,
                          italic, flags);
}

}  // namespace OrbImgUt
