/*
 * Encodes a picture to JPEG in memory with libjpeg-turbo and maps a save job onto that encoder.
 * Encode sets up an Encoder with an error trap and a vector destination, and can add a script with
 * one scan per coefficient. It then runs the create, start and rows steps in order, each under
 * setjmp, so a fatal library error gives false with libjpeg's message and an empty output.
 * WriteJpeg feeds BGR rows, the resolution as dots per inch, EXIF as one APP1 marker and the ICC
 * profile as numbered APP2 chunks.
 */
#include "imglib/jpeg_writer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "imglib/img_save.h"

namespace jpegwrite {

namespace {

// The error manager leads the struct so the library's err pointer leads back to the jump target.
struct Trap {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The cast holds because Encode points cinfo->err at trap.mgr, the first member of Trap. The
// message is formatted before the jump so Encode can report it.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* trap = reinterpret_cast<Trap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message);
    std::longjmp(trap->jump, 1);
}

// Installed as output_message so warnings are dropped rather than printed by the standard handler.
void Silent(j_common_ptr) {}

constexpr size_t kOutputChunk = 64 * 1024;

// Collects the encoded bytes in a vector, a chunk at a time.
struct Destination {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* sink;
    JOCTET buffer[kOutputChunk];

    // Exceptions must not unwind through libjpeg's C frames, so a failed insert becomes false and
    // the caller raises a libjpeg out-of-memory error instead.
    bool Flush(size_t n) noexcept {
        try {
            sink->insert(sink->end(), buffer, buffer + n);
            return true;
        } catch (...) {
            return false;
        }
    }
};

void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kOutputChunk;
}

// Called only when the buffer is full, so the whole chunk is flushed. Returning TRUE tells the
// library not to suspend.
boolean EmptyOutput(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!d->Flush(kOutputChunk)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = kOutputChunk;
    return TRUE;
}

// Only the used part is appended: with 1000 bytes still free, 65536 - 1000 = 64536 bytes go out.
void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!d->Flush(kOutputChunk - d->pub.free_in_buffer)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
}

// Everything the library works on, in one place that outlives every trapped step.
struct Encoder {
    const JpegParams* desc = nullptr;
    jpeg_compress_struct cinfo{};
    Trap trap{};
    // The destructor runs even when CreateStep jumped out, so the library object is destroyed only
    // once creation finished.
    bool created = false;
    // Kept on the heap so the 64 KiB buffer stays off the stack and at a fixed address while
    // cinfo.dest points into it.
    std::unique_ptr<Destination> dest = std::make_unique<Destination>();
    // cinfo.scan_info points into this vector, so it must live until compression finishes.
    std::vector<jpeg_scan_info> script;
    // One reused row, mid grey (128) by default, which the pixel callback fills when there is no
    // row callback.
    std::vector<uint8_t> samples;

    ~Encoder() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

// The trapped steps: libjpeg may jump out of any of them, so they hold nothing with a destructor.
void CreateStep(Encoder& e) {
    jpeg_create_compress(&e.cinfo);
    e.created = true;
}

void StartStep(Encoder& e) {
    const JpegParams& desc = *e.desc;
    jpeg_compress_struct& cinfo = e.cinfo;
    cinfo.dest = &e.dest->pub;
    cinfo.image_width = JDIMENSION(desc.width);
    cinfo.image_height = JDIMENSION(desc.height);
    switch (desc.colour) {
        case Colour::Rgb: cinfo.input_components = 3, cinfo.in_color_space = JCS_RGB; break;
        case Colour::Bgr: cinfo.input_components = 3, cinfo.in_color_space = JCS_EXT_BGR; break;
        case Colour::Gray: cinfo.input_components = 1, cinfo.in_color_space = JCS_GRAYSCALE; break;
        case Colour::Cmyk: cinfo.input_components = 4, cinfo.in_color_space = JCS_CMYK; break;
    }
    // jpeg_set_defaults reads in_color_space, so the switch must come first. Passing TRUE to
    // jpeg_set_quality keeps the quantisation tables within baseline limits.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, desc.quality, TRUE);
    cinfo.density_unit = UINT8(desc.densityUnit);
    cinfo.X_density = UINT16(desc.xDensity);
    cinfo.Y_density = UINT16(desc.yDensity);
    if (desc.progressive) jpeg_simple_progression(&cinfo);
    // Set after jpeg_simple_progression, so this script replaces the simple one.
    if (!e.script.empty()) {
        cinfo.scan_info = e.script.data();
        cinfo.num_scans = int(e.script.size());
    }
    // jpeg_start_compress writes SOI and the JFIF header. Markers must come after it and before
    // the first scanline.
    jpeg_start_compress(&cinfo, TRUE);
    for (const Marker& m : desc.markers)
        jpeg_write_marker(&cinfo, m.code, m.data.data(), unsigned(m.data.size()));
}

void RowsStep(Encoder& e) {
    const JpegParams& desc = *e.desc;
    jpeg_compress_struct& cinfo = e.cinfo;
    const size_t perPixel = size_t(cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        JSAMPROW r = e.samples.data();
        if (desc.row) {
            // The library takes a non-const row pointer but only reads it.
            r = const_cast<JSAMPROW>(desc.row(y));
        } else if (desc.pixel) {
            for (int x = 0; x < desc.width; ++x) desc.pixel(x, y, &e.samples[size_t(x) * perPixel]);
        }
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
}

// Runs one step; a fatal library error inside it lands here and gives false. No C++ object lives in
// this frame or in a step's, so the jump never skips a destructor.
bool Trapped(Encoder& e, void (*step)(Encoder&)) {
    // setjmp returns nonzero when ErrorExit longjmps back here.
    if (setjmp(e.trap.jump)) return false;
    step(e);
    return true;
}

// A scan for every AC coefficient and every bit of it, for one component.
void ScanPerCoefficient(std::vector<jpeg_scan_info>& script) {
    constexpr int kTopBit = 10;  // the highest successive-approximation bit libjpeg accepts
    // Each entry is components, component index, Ss, Se, Ah, Al. DC takes 1 + 10 = 11 scans, and
    // each of the 63 AC coefficients also takes 11, giving 704 scans, all for component 0 only.
    script.push_back({1, {0}, 0, 0, 0, kTopBit});
    for (int al = kTopBit - 1; al >= 0; --al) script.push_back({1, {0}, 0, 0, al + 1, al});
    for (int k = 1; k < 64; ++k) {
        script.push_back({1, {0}, k, k, 0, kTopBit});
        for (int al = kTopBit - 1; al >= 0; --al) script.push_back({1, {0}, k, k, al + 1, al});
    }
}

}  // namespace

bool Encode(const JpegParams& desc, std::vector<uint8_t>& out, std::string& why) {
    if (desc.width <= 0 || desc.height <= 0 || desc.width > JPEG_MAX_DIMENSION || desc.height > JPEG_MAX_DIMENSION) {
        why = "picture size not possible in JPEG";
        return false;
    }
    Encoder e;
    e.desc = &desc;
    e.cinfo.err = jpeg_std_error(&e.trap.mgr);
    e.trap.mgr.error_exit = ErrorExit;
    e.trap.mgr.output_message = Silent;
    out.clear();
    e.dest->sink = &out;
    e.dest->pub.init_destination = InitDestination;
    e.dest->pub.empty_output_buffer = EmptyOutput;
    e.dest->pub.term_destination = TermDestination;
    if (desc.scanPerCoefficient) ScanPerCoefficient(e.script);
    // This must match the input_components that StartStep chooses for the same colour.
    const size_t perPixel = desc.colour == Colour::Gray ? 1 : desc.colour == Colour::Cmyk ? 4 : 3;
    e.samples.assign(size_t(desc.width) * perPixel, 128);
    // The steps short-circuit, so a later step runs only after the earlier ones succeeded.
    if (!Trapped(e, CreateStep) || !Trapped(e, StartStep) || !Trapped(e, RowsStep)) {
        // Trap is zero-initialised, so an empty message means no library error was formatted.
        why = e.trap.message[0] ? e.trap.message : "JPEG cannot be encoded";
        out.clear();
        return false;
    }
    return true;
}

std::vector<uint8_t> Write(const JpegParams& desc) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!Encode(desc, bytes, why)) bytes.clear();
    return bytes;
}

Marker IccChunk(uint8_t seq, uint8_t count, const std::vector<uint8_t>& data) {
    Marker m{JPEG_APP0 + 2, {}};
    const char sig[] = "ICC_PROFILE";
    m.data.assign(sig, sig + sizeof sig);  // with its NUL: 12 bytes
    m.data.push_back(seq);
    m.data.push_back(count);
    m.data.insert(m.data.end(), data.begin(), data.end());
    return m;
}

}  // namespace jpegwrite

namespace OrbImgUt {

namespace {

// 0xFFF7 plus the 6 header bytes is 0xFFFD, which is the marker length limit of 0xFFFF minus its
// own 2 bytes.
constexpr size_t kMaxExifBytes = 0xFFF7;   // with "Exif", NUL, NUL: the largest marker, 0xFFFD bytes
// 65519 + 14 = 65533 = 0xFFFD.
constexpr size_t kIccChunkBytes = 65519;  // with its 14-byte header, likewise
// Sequence numbers and the chunk count are stored in one byte each.
constexpr size_t kMaxIccChunks = 255;

}  // namespace

bool WriteJpeg(const SaveJob& job, std::vector<uint8_t>& out, std::string& why) {
    jpegwrite::JpegParams desc;
    desc.width = job.rect.w;
    desc.height = job.rect.h;
    desc.colour = jpegwrite::Colour::Bgr;
    desc.densityUnit = 1;
    desc.xDensity = std::clamp(job.img->XRes, 0, 0xFFFF);
    desc.yDensity = std::clamp(job.img->YRes, 0, 0xFFFF);
    desc.quality = job.quality;
    // The lambda holds job by reference, which stays valid because Encode finishes before
    // WriteJpeg returns.
    desc.row = [&job](int y) { return job.Row(y); };
    if (const auto* exif = job.Exif()) {
        jpegwrite::Marker app1{JPEG_APP0 + 1, {'E', 'x', 'i', 'f', 0, 0}};
        // Longer EXIF data is cut to what fits in one marker.
        app1.data.insert(app1.data.end(), exif->begin(), exif->begin() + long(std::min(exif->size(), kMaxExifBytes)));
        desc.markers.push_back(std::move(app1));
    }
    if (const auto* icc = job.Icc()) {
        // Rounds up: 140000 bytes gives 3 chunks of 65519, 65519 and 8962 bytes, and an empty
        // profile writes no chunk.
        const size_t chunks = (icc->size() + kIccChunkBytes - 1) / kIccChunkBytes;
        if (chunks > kMaxIccChunks) {
            why = "ICC profile too large for JPEG";
            return false;
        }
        for (size_t i = 0; i < chunks; ++i) {
            const auto from = icc->begin() + long(i * kIccChunkBytes);
            const auto to = icc->begin() + long(std::min(icc->size(), (i + 1) * kIccChunkBytes));
            // Sequence numbers start at 1.
            desc.markers.push_back(jpegwrite::IccChunk(uint8_t(i + 1), uint8_t(chunks), {from, to}));
        }
    }
    return jpegwrite::Encode(desc, out, why);
}

}  // namespace OrbImgUt
