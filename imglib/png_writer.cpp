/*
 * Encodes the job's rectangle as an 8-bit RGB PNG into a byte vector through libpng. Each write is
 * appended to the vector. Errors store their message in PngOut and longjmp back to Trapped, and
 * that message becomes the reason. HeaderStep writes the header and metadata chunks; RowsStep runs
 * only after it succeeds and writes the rows and the end.
 */
#include <png.h>

#include <cstdio>

#include "imglib/img_save.h"

namespace OrbImgUt {

namespace {

// The library's user pointer for both writing and errors.
struct PngOut {
    std::vector<uint8_t>* sink = nullptr;
    char message[256] = {};

    // Turns an allocation failure into false, so no exception leaves a callback that libpng
    // called. OnWrite then raises it as a libpng error.
    bool Append(const uint8_t* data, size_t n) noexcept {
        try {
            sink->insert(sink->end(), data, data + n);
            return true;
        } catch (...) {
            return false;
        }
    }
};

void OnError(png_structp png, png_const_charp msg) {
    auto* o = static_cast<PngOut*>(png_get_error_ptr(png));
    std::snprintf(o->message, sizeof o->message, "%s", msg ? msg : "PNG cannot be encoded");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, size_t n) {
    if (!static_cast<PngOut*>(png_get_io_ptr(png))->Append(data, n)) png_error(png, "out of memory");
}

void OnFlush(png_structp) {}

struct Handles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Handles() { png_destroy_write_struct(&png, &info); }
};

// The trapped steps: libpng may jump out of any of them, so they hold nothing with a destructor.
void HeaderStep(png_structp png, png_infop info, const SaveJob& job) {
    // Benign errors are reported as warnings, which OnWarning drops, so they do not abort the
    // write.
    png_set_benign_errors(png, 1);
    png_set_IHDR(png, info, png_uint_32(job.rect.w), png_uint_32(job.rect.h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.pngTransparent) {
        png_color_16 colour{};
        colour.red = RedOf(job.transparentColour);
        colour.green = GreenOf(job.transparentColour);
        colour.blue = BlueOf(job.transparentColour);
        // A single RGB colour in tRNS marks every pixel of that colour as transparent.
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_set_pHYs(png, info, png_uint_32(PixelsPerMetre(job.img->XRes)), png_uint_32(PixelsPerMetre(job.img->YRes)),
                 PNG_RESOLUTION_METER);
    if (const auto* icc = job.Icc())
        png_set_iCCP(png, info, "ICC", PNG_COMPRESSION_TYPE_BASE, icc->data(), png_uint_32(icc->size()));
    // The EXIF block is written only when it has more than one byte.
    if (const auto* exif = job.Exif(); exif && exif->size() > 1)
        png_set_eXIf_1(png, info, png_uint_32(exif->size()), const_cast<png_bytep>(exif->data()));
    png_write_info(png, info);
    // Set after the header is written. The bitmap's blue-green-red rows are then swapped to RGB by
    // libpng as each row is written.
    png_set_bgr(png);
}

void RowsStep(png_structp png, png_infop info, const SaveJob& job) {
    for (int32_t y = 0; y < job.rect.h; ++y) png_write_row(png, job.Row(y));
    png_write_end(png, info);
}

bool Trapped(png_structp png, png_infop info, const SaveJob& job, void (*step)(png_structp, png_infop, const SaveJob&)) {
    if (setjmp(png_jmpbuf(png))) return false;
    step(png, info, job);
    return true;
}

}  // namespace

bool WritePng(const SaveJob& job, std::vector<uint8_t>& out, std::string& why) {
    out.clear();
    PngOut sink;
    sink.sink = &out;
    Handles h;
    h.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
    if (h.png) h.info = png_create_info_struct(h.png);
    if (!h.png || !h.info) {
        why = "out of memory";
        return false;
    }
    png_set_write_fn(h.png, &sink, OnWrite, OnFlush);
    if (!Trapped(h.png, h.info, job, HeaderStep) || !Trapped(h.png, h.info, job, RowsStep)) {
        why = sink.message[0] ? sink.message : "PNG cannot be encoded";
        // Anything written before the failure is discarded, so a failed call leaves out empty.
        out.clear();
        return false;
    }
    return true;
}

}  // namespace OrbImgUt
