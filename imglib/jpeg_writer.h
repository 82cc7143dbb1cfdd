#pragma once
// Writes JPEG files with libjpeg-turbo: any size, colour kind, JFIF density, progressive or
// baseline, with extra markers in a chosen order. The image library saves through it, and tools,
// tests and benchmarks build their JPEG fixtures with it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jpegwrite {

enum class Colour { Rgb, Bgr, Gray, Cmyk };

struct Marker {
    int code;  // e.g. 0xE2 for APP2, 0xFE for COM
    std::vector<uint8_t> data;
};

struct JpegParams {
    int width = 8;
    int height = 8;
    Colour colour = Colour::Rgb;
    int densityUnit = 1;  // 0 none, 1 per inch, 2 per centimetre
    int xDensity = 72;    // 0..65535
    int yDensity = 72;
    bool progressive = false;
    // Progressive with a scan for every single AC coefficient and bit, several hundred scans (Gray).
    bool scanPerCoefficient = false;
    int quality = 90;
    std::vector<Marker> markers;  // written after the JFIF header, in this order
    // The samples of row y (3 for Rgb and Bgr, 1 for Gray, 4 for Cmyk per pixel), from the top. When
    // set it is used instead of `pixel`.
    std::function<const uint8_t*(int y)> row;
    // Fills one pixel's samples; with neither this nor `row`: mid grey.
    std::function<void(int x, int y, uint8_t* samples)> pixel;
};

// Encodes the picture into `out`; false with libjpeg's message when the library refuses.
bool Encode(const JpegParams& desc, std::vector<uint8_t>& out, std::string& why);

// For fixtures: the encoded bytes, empty when the encode fails.
std::vector<uint8_t> Write(const JpegParams& desc);

// An ICC_PROFILE APP2 chunk: the 12-byte signature, sequence number, chunk count, then the data.
Marker IccChunk(uint8_t seq, uint8_t count, const std::vector<uint8_t>& data);

}  // namespace jpegwrite
