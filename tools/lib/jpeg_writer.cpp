/*
 * Builds a JPEG in memory from a Spec with libjpeg. Write sets the size, colour space, quality and
 * density, and can add a progressive or per-coefficient scan script. It writes the Spec's markers
 * once compression has started, then feeds rows one at a time, each filled by the Spec's pixel
 * callback, and copies the library's output buffer into a vector. IccChunk builds an APP2 marker
 * that carries one chunk of an ICC profile, ready for the markers list that Write emits.
 */
#include "tools/lib/jpeg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace jpegwrite {

std::vector<uint8_t> Write(const Spec& spec) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);  // fixtures are well-formed; a library error ends the program
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // The library allocates out and grows it as it writes, updating outSize; the buffer is copied
    // out and released with std::free at the end.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(spec.width);
    cinfo.image_height = JDIMENSION(spec.height);
    switch (spec.colour) {
        case Colour::Rgb: cinfo.input_components = 3, cinfo.in_color_space = JCS_RGB; break;
        case Colour::Gray: cinfo.input_components = 1, cinfo.in_color_space = JCS_GRAYSCALE; break;
        case Colour::Cmyk: cinfo.input_components = 4, cinfo.in_color_space = JCS_CMYK; break;
    }
    // jpeg_set_defaults needs in_color_space to choose the JPEG colour space, and it resets the
    // density fields, so those are set after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    cinfo.density_unit = UINT8(spec.densityUnit);
    cinfo.X_density = UINT16(spec.xDensity);
    cinfo.Y_density = UINT16(spec.yDensity);
    // When scanPerCoefficient is also set, the script below replaces the scan list set here.
    if (spec.progressive) jpeg_simple_progression(&cinfo);
    std::vector<jpeg_scan_info> script;
    if (spec.scanPerCoefficient) {
        constexpr int kTopBit = 10;  // the highest successive-approximation bit libjpeg accepts
        // Each entry is one component (index 0), a spectral range Ss..Se, and
        // successive-approximation bits Ah, Al. Every coefficient first gets a scan from bit
        // kTopBit up, then ten refinement scans that each add one bit: 11 scans per coefficient,
        // 704 in all.
        script.push_back({1, {0}, 0, 0, 0, kTopBit});
        for (int al = kTopBit - 1; al >= 0; --al) script.push_back({1, {0}, 0, 0, al + 1, al});
        for (int k = 1; k < 64; ++k) {
            script.push_back({1, {0}, k, k, 0, kTopBit});
            for (int al = kTopBit - 1; al >= 0; --al) script.push_back({1, {0}, k, k, al + 1, al});
        }
        // script stays in scope until jpeg_finish_compress, because the library keeps reading
        // scan_info while it writes.
        cinfo.scan_info = script.data();
        cinfo.num_scans = int(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Markers must go out after jpeg_start_compress has written the header and before the first
    // scanline.
    for (const Marker& m : spec.markers)
        jpeg_write_marker(&cinfo, m.code, m.data.data(), unsigned(m.data.size()));
    // Every sample starts at 128, so with no pixel callback each row stays flat mid-grey. The
    // callback writes input_components bytes at x times that count: for a 4-wide RGB row, x=2
    // starts at byte 6.
    std::vector<uint8_t> row(size_t(spec.width) * size_t(cinfo.input_components), 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        if (spec.pixel)
            for (int x = 0; x < spec.width; ++x) spec.pixel(x, y, &row[size_t(x) * size_t(cinfo.input_components)]);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The bytes are copied before jpeg_destroy_compress and the free, which end the library's hold
    // on out.
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

Marker IccChunk(uint8_t seq, uint8_t count, const std::vector<uint8_t>& data) {
    // JPEG_APP0 + 2 is the APP2 marker, which carries ICC profile data.
    Marker m{JPEG_APP0 + 2, {}};
    const char sig[] = "ICC_PROFILE";
    m.data.assign(sig, sig + sizeof sig);  // with its NUL: 12 bytes
    // The sequence and count bytes follow the 12-byte signature, so the profile bytes start at
    // offset 14.
    m.data.push_back(seq);
    m.data.push_back(count);
    m.data.insert(m.data.end(), data.begin(), data.end());
    return m;
}

}  // namespace jpegwrite
