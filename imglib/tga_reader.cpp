#include "imglib/tga_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"
#include "imglib/palette.h"

namespace OrbImgUt {

namespace {

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t type = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bits = 0;
    uint8_t descriptor = 0;
};

TgaHeader ReadHeader(ByteReader& in) {
    TgaHeader h;
    h.idLength = in.U8();
    h.mapType = in.U8();
    h.type = in.U8();
    h.mapFirst = in.U16LE();
    h.mapLength = in.U16LE();
    h.mapEntryBits = in.U8();
    in.Skip(4);  // origin
    h.width = in.U16LE();
    h.height = in.U16LE();
    h.bits = in.U8();
    h.descriptor = in.U8();
    return h;
}

const char* CheckHeader(const TgaHeader& h) {
    const int base = h.type & ~8;
    if (h.type == 3 || h.type == 11) return "greyscale TGA is not supported";
    if (h.mapType > 1 || (base != 1 && base != 2) || h.type > 10) return "not a supported TGA file";
    if (h.descriptor >> 6) return "interleaved TGA is not supported";
    if (base == 1 && (h.mapType != 1 || h.bits != 8)) return "bad TGA colour map";
    if (base == 1 && h.mapEntryBits != 24) return "bad TGA colour map";
    if (base == 2 && h.bits != 15 && h.bits != 16 && h.bits != 24 && h.bits != 32) return "unsupported bit depth";
    return nullptr;
}

// Blue, green, red of a stored pixel or map entry of 15/16, 24 or 32 bits.
void ToBgr(const uint8_t* p, int bytes, uint8_t* bgr) {
    if (bytes == 2) {
        const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
        bgr[0] = ScaleTo8(v & 31, 31);
        bgr[1] = ScaleTo8(v >> 5 & 31, 31);
        bgr[2] = ScaleTo8(v >> 10 & 31, 31);
    } else {
        bgr[0] = p[0], bgr[1] = p[1], bgr[2] = p[2];
    }
}

// The stored pixels in file order, plain or run-length decoded; packets may cross rows.
class TgaPixels {
public:
    TgaPixels(ByteReader& in, int bytes, bool encoded) : m_in(in), m_bytes(size_t(bytes)), m_encoded(encoded) {}

    void Read(uint8_t* out, size_t count) {
        if (!m_encoded) {
            m_in.Read(out, count * m_bytes);
            return;
        }
        for (size_t i = 0; i < count; ++i, out += m_bytes) {
            // Once the input has run out, short already says so: the rest of the row is zeros.
            if (Exhausted() && m_in.Short()) {
                std::memset(out, 0, (count - i) * m_bytes);
                return;
            }
            if (m_left == 0) {
                const uint8_t head = m_in.U8();
                m_left = (head & 0x7F) + 1u;
                m_run = head & 0x80;
                if (m_run) m_in.Read(m_pixel, m_bytes);
            }
            if (m_run) {
                for (size_t b = 0; b < m_bytes; ++b) out[b] = m_pixel[b];
            } else {
                m_in.Read(out, m_bytes);
            }
            --m_left;
        }
    }
    bool Exhausted() const { return m_in.AtEnd() && (m_left == 0 || !m_run); }

private:
    ByteReader& m_in;
    size_t m_bytes;
    bool m_encoded;
    unsigned m_left = 0;
    bool m_run = false;
    uint8_t m_pixel[4] = {};
};

}  // namespace

bool LoadTga(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    in.Seek(0);
    if (in.Size() < 18) {
        why = "not a TGA file";
        return false;
    }
    const TgaHeader h = ReadHeader(in);
    if (const char* bad = CheckHeader(h)) {
        why = bad;
        return false;
    }
    in.Skip(h.idLength);
    const bool mapped = (h.type & ~8) == 1;
    Palette palette;
    const int entryBytes = (h.mapEntryBits + 7) / 8;
    // A map in front of true-colour pixels, or for a size-only read, is only stepped over.
    if (h.mapType == 1 && (job.infoOnly || !mapped)) {
        in.Skip(uint64_t(h.mapLength) * uint64_t(entryBytes));
    } else if (h.mapType == 1) {
        std::vector<uint8_t> entry(static_cast<size_t>(entryBytes));
        uint8_t bgr[3];
        for (uint16_t i = 0; i < h.mapLength; ++i) {
            // Entries past the end of the data are black, and cost no read.
            if (in.AtEnd()) std::fill(entry.begin(), entry.end(), uint8_t{0});
            else in.Read(entry.data(), entry.size());
            ToBgr(entry.data(), entryBytes, bgr);
            palette.Add(bgr[2], bgr[1], bgr[0]);
        }
    }
    const int bytes = (h.bits + 7) / 8;
    const uint64_t pixelCount = uint64_t(h.width) * h.height;
    // Run-length packets hold at most 128 pixels in one header and one pixel.
    if (h.type > 8 ? !CheckClaim((pixelCount + 127) / 128, uint64_t(bytes) + 1, in.Left(), why)
                   : !CheckClaim(pixelCount, uint64_t(bytes), in.Left(), why))
        return false;
    ReduceSampler sampler;
    if (!StartPicture(job, h.width, h.height, 0, 0, img, sampler, why)) return false;
    if (job.infoOnly) return true;
    const bool topDown = h.descriptor & 0x20;
    TgaPixels pixels(in, bytes, h.type > 8);
    std::vector<uint8_t> row(size_t(h.width) * size_t(bytes)), bgr(size_t(h.width) * 3);
    for (int32_t r = 0; r < h.height; ++r) {
        if (StopsHere(in, why)) return false;
        if (pixels.Exhausted()) {
            why = "TGA file ends early";
            return false;
        }
        // Sampled from the top whichever way the file runs, so both orders give the same picture.
        const int32_t k = sampler.OutRowOf(topDown ? r : h.height - 1 - r);
        if (k < 0 && h.type <= 8) {
            in.Skip(row.size());
            continue;
        }
        pixels.Read(row.data(), h.width);
        if (k < 0) continue;
        for (size_t x = 0; x < h.width; ++x) {
            uint8_t* o = bgr.data() + x * 3;
            if (mapped) {
                // Indices count from the map's first entry; one below it is past the map too.
                const int index = int(row[x]) - int(h.mapFirst);
                const uint8_t* c = palette.Bgr(index < 0 ? palette.Size() : size_t(index));
                o[0] = c[0], o[1] = c[1], o[2] = c[2];
            } else {
                ToBgr(row.data() + x * size_t(bytes), bytes, o);
            }
        }
        sampler.PutRow(img, k, RowOrder::TopFirst, bgr.data(), PixelFormat::Bgr24);
    }
    if (in.Short()) {
        why = "TGA file ends early";
        return false;
    }
    return true;
}

}  // namespace OrbImgUt
