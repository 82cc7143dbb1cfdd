/*
 * Parses the big-endian 32-byte header, builds a palette from an equal-RGB map or a default,
 * checks the claimed size against the file, then decodes rows top first into the sampler.
 * PixelBytes hides the run-length coding so the row loop reads or skips whole padded rows for
 * every type. It keeps run state between calls, so rows must go through it in file order, and
 * skipped rows of an encoded file are still decoded.
 */
#include "imglib/sun_reader.h"

#include <algorithm>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"
#include "imglib/palette.h"

namespace OrbImgUt {

namespace {

constexpr uint32_t kMagic = 0x59A66A95;
constexpr uint32_t kHeaderBytes = 32;
// Only ByteEncoded is run-length coded and only RgbOrder swaps the colour bytes; Old and Standard
// are read alike.
enum Type : uint32_t { Old = 0, Standard = 1, ByteEncoded = 2, RgbOrder = 3 };
// Only EqualRgb maps are read; a RawMap is stepped over and the default palette is used.
enum MapType : uint32_t { NoMap = 0, EqualRgb = 1, RawMap = 2 };

// The pixel bytes of a file in order, plain or run-length decoded: 0x80 n v is n + 1 copies of v,
// 0x80 0 a single 0x80. Past the end of the file it gives zeros.
class PixelBytes {
public:
    PixelBytes(ByteReader& in, bool encoded) : m_in(in), m_encoded(encoded) {}

    void Read(uint8_t* out, size_t n) {
        if (!m_encoded) {
            m_in.Read(out, n);
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            // At the end of input with no run pending, the rest of out is zeroed instead of read.
            if (Exhausted()) {
                std::fill(out + i, out + n, uint8_t{0});
                return;
            }
            // A new code is read only once the current run is used up, so a run may span calls and
            // rows.
            if (m_repeat == 0) {
                const uint8_t b = m_in.U8();
                if (b == 0x80) {
                    const uint8_t count = m_in.U8();
                    // Example: 80 04 7F gives five 0x7F bytes; 80 00 gives one 0x80 and reads no
                    // value byte.
                    m_value = count == 0 ? 0x80 : m_in.U8();
                    m_repeat = count == 0 ? 1 : count + 1;
                } else {
                    m_value = b;
                    m_repeat = 1;
                }
            }
            out[i] = m_value;
            --m_repeat;
        }
    }
    void Skip(size_t n) {
        if (!m_encoded) {
            m_in.Skip(n);
            return;
        }
        // Encoded bytes have no fixed offset, so they are decoded into scratch and dropped,
        // keeping the run state right for the next row.
        m_scratch.resize(n);
        Read(m_scratch.data(), n);
    }
    // A pending run still counts as data when the reader is at its end.
    bool Exhausted() const { return m_in.AtEnd() && m_repeat == 0; }

private:
    ByteReader& m_in;
    bool m_encoded;
    uint8_t m_value = 0;
    unsigned m_repeat = 0;
    std::vector<uint8_t> m_scratch;
};

}  // namespace

bool IsSunRaster(std::span<const uint8_t> head) {
    return head.size() >= 4 && (uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3]) == kMagic;
}

bool LoadSunRaster(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    // Reads from the start whatever position the reader was left at.
    in.Seek(0);
    if (in.U32BE() != kMagic) {
        why = "not a Sun raster file";
        return false;
    }
    const uint32_t width = in.U32BE(), height = in.U32BE(), depth = in.U32BE();
    in.U32BE();  // length of the pixel data, not needed
    const uint32_t type = in.U32BE(), mapType = in.U32BE(), mapLength = in.U32BE();
    if (type != Old && type != Standard && type != ByteEncoded && type != RgbOrder) {
        why = "unsupported Sun raster type";
        return false;
    }
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) {
        why = "unsupported bit depth";
        return false;
    }
    // The whole map must lie in the file after the header, which also keeps the later subtraction
    // from wrapping.
    if (mapType > RawMap || uint64_t(kHeaderBytes) + mapLength > in.Size()) {
        why = "bad Sun raster colour map";
        return false;
    }
    Palette palette;
    if (mapType == EqualRgb && depth <= 8) {
        // All reds, then all greens, then all blues.
        const uint32_t n = std::min<uint32_t>(mapLength / 3, 256);
        std::vector<uint8_t> map(size_t(n) * 3);
        for (int plane = 0; plane < 3; ++plane) {
            in.Seek(kHeaderBytes + uint64_t(plane) * (mapLength / 3));
            in.Read(map.data() + size_t(plane) * n, n);
        }
        for (uint32_t i = 0; i < n; ++i) palette.Add(map[i], map[n + i], map[2 * n + i]);
    }
    if (palette.Size() == 0) {
        if (depth == 1) {
            palette.Add(255, 255, 255);
            palette.Add(0, 0, 0);
        } else {
            palette = Palette::Grey(256);
        }
    }
    if (!CheckSourceSize(width, height, why)) return false;
    // Rows are padded to 16 bits.
    const size_t rowBytes = (size_t(width) * depth + 15) / 16 * 2;
    const uint64_t have = in.Size() - (uint64_t(kHeaderBytes) + mapLength);
    // An encoded run gives at most 256 bytes for three.
    if (type == ByteEncoded ? !CheckClaim((uint64_t(height) * rowBytes + 255) / 256, 3, have, why)
                            : !CheckClaim(height, rowBytes, have, why))
        return false;
    ReduceSampler sampler;
    if (!StartPicture(job, width, height, 0, 0, img, sampler, why)) return false;
    // A size-only read ends here, after the checks and before any pixel byte is decoded.
    if (job.infoOnly) return true;
    // Pixels start right after the map, whatever the map type.
    in.Seek(uint64_t(kHeaderBytes) + mapLength);
    PixelBytes pixels(in, type == ByteEncoded);
    // indices is sized only for 1-bit files, which are unpacked to one byte per pixel before the
    // palette.
    std::vector<uint8_t> row(rowBytes), bgr(size_t(width) * 3), indices(depth == 1 ? width : 0);
    for (int32_t r = 0; r < int32_t(height); ++r) {
        if (StopsHere(in, why)) return false;
        // An early end stops the loop; the rows not reached are not written.
        if (pixels.Exhausted()) break;
        const int32_t k = sampler.OutRowOf(r);
        if (k < 0) {
            // Skipped rows are still consumed so the next row starts in the right place.
            pixels.Skip(rowBytes);
            continue;
        }
        pixels.Read(row.data(), rowBytes);
        if (depth == 1) {
            // Most significant bit first: pixel x is bit 7 - x % 8 of byte x / 8, and a 1 is entry
            // 1, black by default.
            for (uint32_t x = 0; x < width; ++x) indices[x] = (row[x / 8] >> (7 - x % 8)) & 1;
            palette.Expand(indices.data(), width, bgr.data());
        } else if (depth == 8) {
            palette.Expand(row.data(), width, bgr.data());
        } else {
            // Standard files store blue, green, red (after a pad byte at 32 bits); RGB-ordered files red first.
            const size_t step = depth / 8, skip = depth == 32 ? 1 : 0;
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = row.data() + x * step + skip;
                uint8_t* o = bgr.data() + size_t(x) * 3;
                // RGB-ordered pixels are swapped into blue, green, red; the other types already
                // store that order.
                if (type == RgbOrder) o[0] = p[2], o[1] = p[1], o[2] = p[0];
                else o[0] = p[0], o[1] = p[1], o[2] = p[2];
            }
        }
        // The file runs top first, so the sampler places output row k in the bottom-up DIB.
        sampler.PutRow(img, k, RowOrder::TopFirst, bgr.data(), PixelFormat::Bgr24);
    }
    return true;
}

}  // namespace OrbImgUt
