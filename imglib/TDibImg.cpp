/*
 * Gives TDibImg its pixel store and copying: a 24-bit pixel block allocated zeroed to the size
 * CheckDibSize gives, a header kept in step with it, and metadata blocks held as byte vectors
 * capped at kMaxMetaBytes. CreateDib and CopyFrom leave an image either sized with pixels or at
 * zero size with an empty header when allocation fails. SelFont records a font choice in the
 * drawing state.
 */
#include "imglib/TDibImg.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "imglib/image_limits.h"
#include "platform/memory_tuning.h"

namespace OrbImgUt {

void TDcState::SelFont(const QString& face, int16_t points, int16_t weight, bool italic, uint8_t charSet,
                       COLORREF textColour, COLORREF bkColour, bool transparent) {
    TDibFont f;
    f.face = face.left(31);
    // A negative height asks for the character height: 12 points at 96 per inch give 96 x 12 / -72
    // = -16.
    f.height = int32_t(logPixelsY) * points / -72;
    f.weight = weight;
    f.italic = italic;
    f.charSet = charSet;
    font = f;
    textColor = textColour;
    bkColor = bkColour;
    bkMode = transparent ? BkMode::Transparent : BkMode::Opaque;
}

bool SetDibBlock(TDibBlock& block, const void* data, size_t n) {
    // The block is emptied first, so a refused or failed copy leaves it empty rather than holding
    // old bytes.
    block.reset();
    if (n > kMaxMetaBytes) return false;
    try {
        const auto* p = static_cast<const uint8_t*>(data);
        block.emplace(p, p + n);
    } catch (const std::bad_alloc&) {
        block.reset();
        return false;
    }
    return true;
}

bool AppendDibBlock(TDibBlock& block, const void* data, size_t n) {
    const size_t have = block ? block->size() : 0;
    size_t total = 0;
    // AddOk guards have + n against overflow before the cap is checked.
    if (!AddOk(have, n, total) || total > kMaxMetaBytes) return false;
    try {
        // The copy is built aside and moved in only at the end, so a bad_alloc leaves the old
        // block as it was.
        std::vector<uint8_t> grown;
        grown.reserve(total);
        if (block) grown = *block;
        const auto* p = static_cast<const uint8_t*>(data);
        grown.insert(grown.end(), p, p + n);
        block = std::move(grown);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void TDibImg::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

// A default image is 1 x 1 at 72 per inch; if even that fails it stays at zero size.
TDibImg::TDibImg() { CreateDib(1, 1, 0, 0); }

TDibImg::~TDibImg() = default;

void TDibImg::DropSection() { m_pixels.reset(); }

bool TDibImg::AllocSection() {
    DibGeometry g;
    std::string why;
    // A refused size and a failed calloc both answer false.
    if (!CheckDibSize(m_width, m_height, 24, g, why)) return false;
    // calloc: a fresh bitmap reads as black, and large ones come from zero pages at no cost.
    m_pixels.reset(static_cast<uint8_t*>(std::calloc(g.total, 1)));
    platform::AdviseHugePages(m_pixels.get(), g.total);
    return m_pixels != nullptr;
}

bool TDibImg::CreateDib(int32_t width, int32_t height, int32_t xDpi, int32_t yDpi) {
    DropSection();
    m_width = width;
    m_height = height;
    // DibStride is asked only for widths in 1..kMaxSide; any other width gets stride 0.
    m_stride = (width > 0 && width <= kMaxSide) ? int32_t(DibStride(size_t(width), 24)) : 0;
    // An xDpi of 0 sets both resolutions to 72, and yDpi is then ignored.
    if (xDpi == 0) {
        XRes = YRes = 72;
    } else {
        XRes = xDpi;
        YRes = yDpi;
    }
    // On failure size, stride and header are zeroed, so nothing reads a size without pixels.
    if (!AllocSection()) {
        m_width = m_height = m_stride = 0;
        m_header = TBitmapInfo{};
        return false;
    }
    m_header = TBitmapInfo{};
    m_header.biWidth = m_width;
    m_header.biHeight = m_height;
    m_header.biSizeImage = uint32_t(ImageBytes());
    Dc.stretchMode = StretchMode::Halftone;
    FileWidth = width;
    FileHeight = height;
    return true;
}

void TDibImg::FreeExtras() {
    Dc.ReleaseObjects();
    Alpha.clear();
    Alpha.shrink_to_fit();
    Icc.reset();
    ImgRes.reset();
    Xmp.reset();
    Exif.reset();
    Comment.reset();
    Spare1 = Spare2 = false;
    SpareValue = 0;
}

bool TDibImg::AllocAlpha() {
    try {
        Alpha.assign(size_t(m_width) * size_t(m_height), 255);
    } catch (const std::bad_alloc&) {
        Alpha.clear();
        return false;
    }
    return true;
}

bool TDibImg::CopyFrom(const TDibImg* source) {
    // Copying onto itself changes nothing and reports whether there are pixels.
    if (source == this) return HasPixels();
    // Extras are freed even when the copy then fails on a null or empty source.
    FreeExtras();
    if (!source || !source->HasPixels()) return false;
    // A section of the same size is reused; any other is dropped and made again with the source's
    // geometry.
    if (HasPixels() && (m_width != source->m_width || m_height != source->m_height)) DropSection();
    if (!HasPixels()) {
        m_width = source->m_width;
        m_height = source->m_height;
        m_stride = source->m_stride;
        m_header = source->m_header;
        XRes = source->XRes;
        YRes = source->YRes;
        if (!AllocSection()) {
            m_width = m_height = m_stride = 0;
            m_header = TBitmapInfo{};
            return false;
        }
    }
    std::memcpy(m_pixels.get(), source->m_pixels.get(), ImageBytes());
    FileWidth = source->FileWidth;
    FileHeight = source->FileHeight;

    Dc.brush = source->Dc.brush;
    Dc.pen = source->Dc.pen;
    // Text colours and background mode come along only with a font.
    if (source->Dc.font) {
        Dc.font = source->Dc.font;
        Dc.textColor = source->Dc.textColor;
        Dc.bkColor = source->Dc.bkColor;
        Dc.bkMode = source->Dc.bkMode;
    }

    if (source->HasAlpha()) {
        try {
            Alpha = source->Alpha;
        } catch (const std::bad_alloc&) {
            // An alpha copy that runs out of memory is dropped: the image keeps its pixels without
            // alpha.
            Alpha.clear();
        }
    }
    const auto copyBlock = [](TDibBlock& to, const TDibBlock& from) {
        // A block that cannot be copied ends up empty, since SetDibBlock resets first, and the
        // copy still answers true.
        if (from) SetDibBlock(to, from->data(), from->size());
    };
    copyBlock(Icc, source->Icc);
    copyBlock(ImgRes, source->ImgRes);
    copyBlock(Xmp, source->Xmp);
    copyBlock(Exif, source->Exif);
    Spare1 = source->Spare1;
    Spare2 = source->Spare2;
    SpareValue = source->SpareValue;
    copyBlock(Comment, source->Comment);
    Dc.stretchMode = StretchMode::Halftone;
    return true;
}

}  // namespace OrbImgUt
