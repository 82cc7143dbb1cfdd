/*
 * Shared steps every loader runs between reading a header and writing pixels: size checks before
 * anything is allocated, starting a picture, putting source rows into it, and a stop check.
 * StartPicture first checks the source size, then reduces the size to fit the job's maximum width
 * and height, checks the reduced picture against the job's byte cap, then creates the bitmap and a
 * ReduceSampler sized to match it. PutRow writes through that sampler and does nothing unless the
 * image still has the sampler's output size, so it only takes effect after a successful
 * StartPicture that was not info-only.
 */
#include "imglib/load_img.h"

#include <algorithm>
#include <cstring>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"

// The rules every loader shares, apart from the table of loaders (load_img.cpp) and the reduction rule
// (reduce_rule.cpp): what a loader needs and nothing more.
namespace OrbImgUt {

// Writes source row data as output row k, converting each pixel to blue-green-red. Output column j
// takes source column m_cols[j]. Formats without alpha give 255 to the alpha plane, which is
// written only when the image has one.
void ReduceSampler::PutRow(TDibImg& img, int32_t k, RowOrder order, const uint8_t* src, PixelFormat fmt) const {
    if (k < 0 || k >= m_outH || img.Width() != m_outW || img.Height() != m_outH || !img.HasPixels()) return;
    const int32_t dibRow = DibRow(k, order);
    uint8_t* out = img.Row(dibRow);
    uint8_t* alpha = img.HasAlpha() ? img.Alpha.data() + size_t(dibRow) * size_t(m_outW) : nullptr;
    const int bpp = BytesPerPixel(fmt);
    // An unreduced row that is already blue-green-red needs no per-pixel work, so it is copied
    // whole.
    if (fmt == PixelFormat::Bgr24 && !Reduced()) {
        std::memcpy(out, src, size_t(m_outW) * 3);
        return;
    }
    for (int32_t j = 0; j < m_outW; ++j, out += 3) {
        // Example: with Bgra32 (4 bytes) and m_cols[j] = 5, p starts at byte 20 of the source row.
        const uint8_t* p = src + size_t(m_cols[size_t(j)]) * size_t(bpp);
        uint8_t a = 255;
        switch (fmt) {
            case PixelFormat::Bgr24:
            case PixelFormat::Bgrx32: out[0] = p[0], out[1] = p[1], out[2] = p[2]; break;
            case PixelFormat::Bgra32: out[0] = p[0], out[1] = p[1], out[2] = p[2], a = p[3]; break;
            case PixelFormat::Rgb24: out[0] = p[2], out[1] = p[1], out[2] = p[0]; break;
            case PixelFormat::Rgba32: out[0] = p[2], out[1] = p[1], out[2] = p[0], a = p[3]; break;
            case PixelFormat::Gray8: out[0] = out[1] = out[2] = p[0]; break;
            case PixelFormat::GrayAlpha16: out[0] = out[1] = out[2] = p[0], a = p[1]; break;
        }
        if (alpha) alpha[j] = a;
    }
}

// CheckDibSize rejects sizes it cannot lay out and fills geom. The job's cap then applies to
// geom.total, the bytes that would be allocated.
bool CheckPictureSize(const LoadJob& job, int64_t w, int64_t h, int bpp, std::string& why) {
    DibGeometry geom;
    if (!CheckDibSize(w, h, bpp, geom, why)) return false;
    if (geom.total > job.maxPictureBytes) {
        why = "image too large";
        return false;
    }
    return true;
}

bool StartPicture(const LoadJob& job, int64_t w, int64_t h, int32_t xDpi, int32_t yDpi, TDibImg& img,
                  ReduceSampler& sampler, std::string& why) {
    // The picture cap applies to what is allocated; the source only has to fit its row buffers.
    if (!CheckSourceSize(w, h, why)) return false;
    const ReducedSize size = ReduceToFit(w, h, job.maxW, job.maxH);
    if (!CheckPictureSize(job, size.w, size.h, 24, why)) return false;
    // Info-only loads stop here with the file's size recorded. No bitmap is made and the sampler
    // is left as it was, so PutRow would drop any row.
    if (job.infoOnly) {
        img.FileWidth = int32_t(w);
        img.FileHeight = int32_t(h);
        return true;
    }
    if (!img.CreateDib(size.w, size.h, xDpi, yDpi)) {
        why = "out of memory";
        return false;
    }
    img.FileWidth = int32_t(w);
    img.FileHeight = int32_t(h);
    // The sampler is built after CreateDib, so its output size matches the bitmap that PutRow
    // checks against.
    sampler = ReduceSampler(int32_t(w), int32_t(h), size.w, size.h);
    return true;
}

bool StopsHere(const ByteReader& in, std::string& why) {
    if (!in.Stopped()) return false;
    why = kLoadStopped;
    return true;
}

}  // namespace OrbImgUt
