/*
 * Decodes a PNG with libpng into the bitmap through a ReduceSampler. Every libpng call that can
 * fail runs inside Trapped, whose setjmp catches the longjmp made by OnError after it stores the
 * message in PngIo. Bytes come from the ByteReader through OnRead, and every library allocation
 * goes through a size cap. LoadPng reads the header, takes texts and the ICC profile, and stops
 * there for info-only jobs. Otherwise it sets up transforms to 8-bit RGB or RGBA, starts the
 * picture, and reads the rows; interlaced rows are gathered in a buffer first. It finally reads
 * the chunks after the image data, whose failure is ignored.
 */
#include "imglib/png_reader.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"

namespace OrbImgUt {

namespace {

// The library's user pointer for both reading and errors.
struct PngIo {
    ByteReader* in = nullptr;
    // Filled by OnError. LoadPng uses it as the reason given to the caller.
    char message[256] = {};
};

// Does not return: png_longjmp goes back to the setjmp in Trapped, which then reports false.
void OnError(png_structp png, png_const_charp msg) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    std::snprintf(io->message, sizeof io->message, "%s", msg ? msg : "PNG cannot be decoded");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// libpng sizes a chunk's buffer by the length the chunk claims, before reading it; past this it
// gets no memory and skips the chunk.
constexpr png_alloc_size_t kMaxLibraryAlloc = kMaxMetaBytes;

// Returning null makes libpng treat the request as out of memory, so no single allocation exceeds
// kMaxLibraryAlloc.
png_voidp CappedMalloc(png_structp, png_alloc_size_t n) { return n > kMaxLibraryAlloc ? nullptr : std::malloc(n); }
void Free(png_structp, png_voidp p) { std::free(p); }

// A read that comes back short ends the data, as libpng expects: with an error.
void OnRead(png_structp png, png_bytep data, size_t n) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    // A request longer than what is left fails without a partial read. The message tells a stopped
    // load apart from a truncated file.
    if (io->in->Left() < n || io->in->Read(data, n) < n)
        png_error(png, io->in->Stopped() ? kLoadStopped : "PNG file ends early");
}

struct Handles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    ~Handles() { png_destroy_read_struct(&png, &info, &endInfo); }
};

// The trapped steps: libpng may jump out of any of them, so they hold nothing with a destructor.
using Step = void (*)(png_structp, png_infop, void*);

bool Trapped(png_structp png, png_infop info, Step step, void* arg) {
    // setjmp returns nonzero only when OnError jumps back here after a libpng error.
    if (setjmp(png_jmpbuf(png))) return false;
    step(png, info, arg);
    return true;
}

void InfoStep(png_structp png, png_infop info, void*) { png_read_info(png, info); }
void FreeTextStep(png_structp png, png_infop info, void*) { png_free_data(png, info, PNG_FREE_TEXT, -1); }
void EndStep(png_structp png, png_infop info, void*) { png_read_end(png, info); }

struct Layout {
    png_uint_32 width = 0, height = 0;
    bool alpha = false;
    int passes = 1;
    size_t rowBytes = 0;
};

// Sets transforms so every row is 8 bits per channel, RGB or RGBA. Palettes become RGB, grey
// becomes RGB, 16-bit samples are stripped to 8, and tRNS becomes an alpha channel. Example:
// 16-bit grey-alpha gives 4 channels, alpha true, rowBytes = 4 × width.
void SetupStep(png_structp png, png_infop info, void* arg) {
    auto* out = static_cast<Layout*>(arg);
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &out->width, &out->height, &depth, &colour, nullptr, nullptr, nullptr);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16) png_set_strip_16(png);
    if (depth < 8) png_set_packing(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        out->alpha = true;
    }
    // The pass count is greater than 1 for interlaced files. RowsStep must then read every row
    // once per pass.
    out->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Read after png_read_update_info, so the channel count reflects the transforms set above.
    if ((colour & PNG_COLOR_MASK_ALPHA) || png_get_channels(png, info) == 4) out->alpha = true;
    out->rowBytes = png_get_rowbytes(png, info);
}

struct RowsArgs {
    const ByteReader* in;
    const ReduceSampler* sampler;
    TDibImg* img;
    PixelFormat fmt;
    uint8_t* scratch;   // one source row
    uint8_t* store;     // interlaced: one source row per output row, filled pass by pass
    size_t rowBytes;
    int passes;
    png_uint_32 height;
};

// Reads height rows on each pass. Single-pass rows go through scratch straight into the bitmap
// when the sampler keeps them. Interlaced rows that are kept are read into their own slot in
// store, so each pass adds its pixels to what earlier passes left there; rows that are not kept
// are read into scratch and discarded.
void RowsStep(png_structp png, png_infop, void* arg) {
    const auto* a = static_cast<const RowsArgs*>(arg);
    for (int pass = 0; pass < a->passes; ++pass)
        for (png_uint_32 r = 0; r < a->height; ++r) {
            // A stop is raised as a libpng error, so the load leaves through the same longjmp as
            // damage does.
            if (a->in->Stopped()) png_error(png, kLoadStopped);
            const int32_t k = a->sampler->OutRowOf(int32_t(r));
            if (a->passes == 1) {
                png_read_row(png, a->scratch, nullptr);
                if (k >= 0) a->sampler->PutRow(*a->img, k, RowOrder::TopFirst, a->scratch, a->fmt);
            } else {
                png_read_row(png, k >= 0 ? a->store + size_t(k) * a->rowBytes : a->scratch, nullptr);
            }
        }
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(uint8_t(s[i])) != std::tolower(uint8_t(prefix[i]))) return false;
    return true;
}

bool IsHex(char c) { return std::isxdigit(uint8_t(c)) != 0; }
uint8_t HexValue(char c) {
    // Only given characters that IsHex accepted. Anything above '9' is treated as a letter digit.
    return uint8_t(c <= '9' ? c - '0' : (std::tolower(uint8_t(c)) - 'a' + 10));
}

// The hexadecimal digits of a text, lower case, everything else dropped.
std::string HexDigits(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (IsHex(c)) digits.push_back(char(std::tolower(uint8_t(c))));
    return digits;
}

std::vector<uint8_t> PairsToBytes(std::string_view digits, size_t limit) {
    std::vector<uint8_t> out;
    // Digits are taken in pairs, high nibble first. An odd trailing digit is dropped, and output
    // stops at limit bytes.
    for (size_t i = 0; i + 1 < digits.size() && out.size() < limit; i += 2)
        out.push_back(uint8_t(HexValue(digits[i]) << 4 | HexValue(digits[i + 1])));
    return out;
}

// EXIF from a raw profile: the bytes from the first TIFF header in its digits on.
void DecodeExifProfile(std::string_view text, TDibBlock& block) {
    const std::string digits = HexDigits(text);
    // Finds whichever TIFF byte-order header comes first. npos is larger than any position, so if
    // one header is missing, min returns the other.
    size_t at = std::min(digits.find("4d4d002a"), digits.find("49492a00"));
    if (at == std::string::npos) return;
    const std::vector<uint8_t> bytes = PairsToBytes(std::string_view(digits).substr(at), kMaxMetaBytes);
    SetDibBlock(block, bytes.data(), bytes.size());
}

// A raw profile as such texts are written: a line with the profile's name, a line with its length in
// bytes, then that many bytes in hexadecimal digits.
void DecodeRawProfile(std::string_view text, TDibBlock& block) {
    // Example: "\nexif\n  12\n4d4d…" skips the leading line end and the name line, then reads the
    // length 12, then decodes at most 12 bytes from the digits that follow.
    size_t at = text.find_first_not_of("\r\n");
    if (at == std::string_view::npos) return;
    at = text.find('\n', at);  // past the name line
    if (at == std::string_view::npos) return;
    at = text.find_first_not_of(" \t\r\n", at);
    uint64_t length = 0;
    for (; at < text.size() && std::isdigit(uint8_t(text[at])); ++at) {
        length = length * 10 + uint64_t(text[at] - '0');
        // A length over the cap drops the profile. This also keeps the running total from
        // overflowing.
        if (length > kMaxMetaBytes) return;
    }
    // With no text after the length, or a zero length, there is nothing to decode.
    if (at >= text.size() || length == 0) return;
    // Fewer digits than the length claims give a shorter block, not a failure.
    const std::vector<uint8_t> bytes = PairsToBytes(HexDigits(text.substr(at)), size_t(length));
    SetDibBlock(block, bytes.data(), bytes.size());
}

void ReadPngProfiles(const png_text* texts, int count, const LoadJob& job, TDibImg& img) {
    for (int i = 0; i < count; ++i) {
        const png_text& t = texts[i];
        if (!t.key) continue;
        const std::string_view key(t.key);
        // iTXt texts carry their length in itxt_length; tEXt and zTXt use text_length.
        const size_t len = t.compression >= PNG_ITXT_COMPRESSION_NONE ? t.itxt_length : t.text_length;
        const std::string_view text = t.text ? std::string_view(t.text, len) : std::string_view();
        // Only the first profile of each kind is taken, and only under its keep flag. Anything
        // that falls through becomes a "key = text" comment line when comments are kept, including
        // later or unwanted profiles.
        if (StartsWithNoCase(key, "Raw profile type iptc") && job.keepImgRes && !img.ImgRes) {
            DecodeRawProfile(text, img.ImgRes);
        } else if ((StartsWithNoCase(key, "Raw profile type exif") || StartsWithNoCase(key, "Raw profile type APP1")) &&
                   job.keepExif && !img.Exif) {
            DecodeExifProfile(text, img.Exif);
        } else if (StartsWithNoCase(key, "Raw profile type xmp") && job.keepXmp && !img.Xmp) {
            DecodeRawProfile(text, img.Xmp);
        } else if (StartsWithNoCase(key, "XML:com.adobe.xmp") && job.keepXmp && !img.Xmp) {
            SetDibBlock(img.Xmp, text.data(), text.size());
        } else if (job.keepComment) {
            std::string line(key);
            line += " = ";
            line += text;
            line += '\n';
            AppendDibBlock(img.Comment, line.data(), line.size());
        }
    }
}

struct TextList {
    png_textp texts = nullptr;
    int count = 0;
};

void ReadTexts(png_structp png, png_infop info, const LoadJob& job, TDibImg& img) {
    TextList list;
    list.count = png_get_text(png, info, &list.texts, nullptr);
    if (list.count > 0 && list.texts) ReadPngProfiles(list.texts, list.count, job, img);
}

}  // namespace

bool LoadPng(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    in.Seek(0);
    PngIo io;
    io.in = &in;
    Handles h;
    // The custom allocator puts every libpng allocation under kMaxLibraryAlloc, not only chunk
    // buffers.
    h.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning, nullptr, CappedMalloc, Free);
    if (h.png) h.info = png_create_info_struct(h.png);
    if (!h.png || !h.info) {
        why = "out of memory";
        return false;
    }
    png_set_read_fn(h.png, &io, OnRead);
    png_set_chunk_malloc_max(h.png, kMaxMetaBytes);
    // Limits how many ancillary chunks libpng keeps, so a file full of small chunks cannot pile up
    // memory.
    png_set_chunk_cache_max(h.png, 1000);
    auto fail = [&] {
        why = io.message[0] ? io.message : "PNG cannot be decoded";
        return false;
    };
    if (!Trapped(h.png, h.info, InfoStep, nullptr)) return fail();

    // Texts before the image data are taken now and dropped, so the end does not see them again.
    const bool texts = !job.skipMeta && job.KeepsAnyText();
    if (texts) {
        ReadTexts(h.png, h.info, job, img);
        // Freeing the taken texts means the texts after the image data come back from png_get_text
        // without the early ones repeated.
        if (!Trapped(h.png, h.info, FreeTextStep, nullptr)) return fail();
    }
    if (!job.skipMeta && png_get_valid(h.png, h.info, PNG_INFO_iCCP)) {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        // The ICC profile is kept whenever metadata is not skipped; no keep flag is checked.
        if (png_get_iCCP(h.png, h.info, &name, &compression, &profile, &length) && profile && length > 0)
            SetDibBlock(img.Icc, profile, length);
    }
    ReduceSampler sampler;
    // The texts after the image data would cost reading (and inflating) all of it.
    if (job.infoOnly)
        return StartPicture(job, png_get_image_width(h.png, h.info), png_get_image_height(h.png, h.info), 0, 0, img,
                            sampler, why);

    Layout layout;
    if (!Trapped(h.png, h.info, SetupStep, &layout)) return fail();
    const size_t bpp = layout.alpha ? 4 : 3;
    if (!StartPicture(job, layout.width, layout.height, 0, 0, img, sampler, why)) return false;
    // The sampler indexes rows as bpp bytes per pixel, so any other stride is refused. Example: an
    // RGBA row 100 pixels wide must be 400 bytes.
    if (layout.rowBytes != bpp * layout.width) {
        why = "PNG rows have an unexpected size";
        return false;
    }
    if (layout.alpha && !img.AllocAlpha()) {
        why = "out of memory";
        return false;
    }
    std::vector<uint8_t> scratch, store;
    try {
        scratch.resize(layout.rowBytes);
        if (layout.passes > 1) {
            // The interlace buffer holds one full-width source row per output row. It is checked
            // against the picture cap as a picture of width × OutH. Example: 1000 pixels wide,
            // RGB, 500 output rows gives 1,500,000 bytes.
            if (!CheckPictureSize(job, layout.width, sampler.OutH(), int(bpp) * 8, why)) return false;
            store.resize(layout.rowBytes * size_t(sampler.OutH()));
        }
    } catch (const std::bad_alloc&) {
        why = "out of memory";
        return false;
    }
    const PixelFormat fmt = layout.alpha ? PixelFormat::Rgba32 : PixelFormat::Rgb24;
    RowsArgs rows{&in, &sampler, &img, fmt, scratch.data(), store.data(), layout.rowBytes, layout.passes, layout.height};
    const bool complete = Trapped(h.png, h.info, RowsStep, &rows);
    // Interlaced rows are complete only after the last pass, so they are sampled into the bitmap
    // only after RowsStep succeeds.
    for (int32_t k = 0; complete && !store.empty() && k < sampler.OutH(); ++k)
        sampler.PutRow(img, k, RowOrder::TopFirst, store.data() + size_t(k) * layout.rowBytes, fmt);
    // Damage inside the image data fails the load, a file cut short there included.
    if (!complete) return fail();
    // Damage after the image data does not fail the load.
    if (texts) h.endInfo = png_create_info_struct(h.png);
    // A failure in EndStep is ignored. The trailing texts are read only when an end info struct
    // was made, which happens only when texts are wanted.
    if (Trapped(h.png, h.endInfo, EndStep, nullptr) && h.endInfo) ReadTexts(h.png, h.endInfo, job, img);
    return true;
}

}  // namespace OrbImgUt
