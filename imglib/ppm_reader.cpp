#include "imglib/ppm_reader.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"
#include "imglib/palette.h"

namespace OrbImgUt {

namespace {

// Reads the numbers of a header or of a plain raster: decimal digits separated by white space, with
// comments from "#" to the end of the line. It takes the input a block at a time, so a long comment
// or run of blanks costs a scan, not a read per byte.
class Tokens {
public:
    explicit Tokens(ByteReader& in) : m_in(in), m_base(in.Tell()) {}

    // The next number; false at the end of the data, at anything that is not a digit, or past limit.
    bool Number(uint64_t limit, uint64_t& out) {
        int c = SkipSpace();
        if (c < 0 || !std::isdigit(c)) return false;
        out = 0;
        while (c >= 0 && std::isdigit(c)) {
            out = out * 10 + uint64_t(c - '0');
            if (out > limit) return false;
            c = Next();
        }
        return true;
    }
    // The next 0 or 1 of a plain bitmap, where digits need no separator.
    bool Bit(uint64_t& out) {
        const int c = SkipSpace();
        if (c != '0' && c != '1') return false;
        out = uint64_t(c - '0');
        return true;
    }
    // Where the next byte taken would come from.
    uint64_t Tell() const { return m_base + m_at; }

private:
    static constexpr size_t kBlock = 64 * 1024;

    int Next() {
        if (m_at == m_len && !Refill()) return -1;
        return m_block[m_at++];
    }
    bool Refill() {
        m_base += m_len;
        m_at = 0;
        m_len = m_in.ReadUpTo(m_block.data(), m_block.size());
        return m_len > 0;
    }
    int SkipSpace() {
        for (;;) {
            int c = Next();
            if (c == '#') c = SkipComment();
            if (c < 0 || !std::isspace(c)) return c;
        }
    }
    // The line end that closes a comment, or -1 at the end of the data.
    int SkipComment() {
        for (;;) {
            const uint8_t* from = m_block.data() + m_at;
            const size_t n = m_len - m_at;
            // memchr scans many bytes a step; a byte loop made a long comment cost several times its reading.
            auto* eol = static_cast<const uint8_t*>(std::memchr(from, '\n', n));
            if (auto* cr = static_cast<const uint8_t*>(std::memchr(from, '\r', eol ? size_t(eol - from) : n))) eol = cr;
            if (eol) {
                m_at = size_t(eol - m_block.data()) + 1;
                return *eol;
            }
            m_at = m_len;
            if (!Refill()) return -1;
        }
    }
    ByteReader& m_in;
    std::vector<uint8_t> m_block = std::vector<uint8_t>(kBlock);
    uint64_t m_base;  // where the block starts in the input
    size_t m_len = 0;
    size_t m_at = 0;
};

constexpr uint64_t kMaxHeaderNumber = INT32_MAX;

}  // namespace

bool IsPnm(std::span<const uint8_t> head) {
    return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && std::isspace(head[2]);
}

bool LoadPnm(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    in.Seek(0);
    uint8_t head[3];
    in.Read(head, 3);
    if (!IsPnm(head)) {
        why = "not a PNM file";
        return false;
    }
    in.Seek(2);
    const int kind = head[1] - '0';
    const bool bitmap = kind == 1 || kind == 4;
    const bool colour = kind == 3 || kind == 6;
    const bool plain = kind <= 3;
    Tokens tokens(in);
    uint64_t width = 0, height = 0, maxValue = 1;
    if (!tokens.Number(kMaxHeaderNumber, width) || !tokens.Number(kMaxHeaderNumber, height) ||
        (!bitmap && !tokens.Number(kMaxHeaderNumber, maxValue))) {
        why = "bad PNM header";
        return false;
    }
    if (maxValue < 1 || maxValue > 65535) {
        why = "bad PNM maximum value";
        return false;
    }
    // The one white-space byte that ends a raw header went with the last number; the raster follows.
    if (!CheckSourceSize(int64_t(width), int64_t(height), why)) return false;
    const size_t w = size_t(width);
    const size_t channels = colour ? 3 : 1;
    const size_t sampleBytes = maxValue > 255 ? 2 : 1;
    const size_t rowBytes = bitmap ? (w + 7) / 8 : w * channels * sampleBytes;
    const uint64_t rasterStart = tokens.Tell();
    // A plain raster spends at least a digit on every bit and a digit and a separator on every number.
    const size_t leastRowBytes = !plain ? rowBytes : bitmap ? w : w * channels * 2;
    const uint64_t have = rasterStart < in.Size() ? in.Size() - rasterStart : 0;
    if (!CheckClaim(height, leastRowBytes, have, why)) return false;
    ReduceSampler sampler;
    if (!StartPicture(job, int64_t(width), int64_t(height), 0, 0, img, sampler, why)) return false;
    if (job.infoOnly) return true;
    std::vector<uint8_t> raw(plain ? 0 : rowBytes), out(w * channels);
    const PixelFormat fmt = colour ? PixelFormat::Rgb24 : PixelFormat::Gray8;
    for (int32_t r = 0; r < int32_t(height); ++r) {
        if (StopsHere(in, why)) return false;
        const int32_t k = sampler.OutRowOf(r);
        if (plain) {
            // Plain rasters are read through, used or not; a bad or missing number ends the picture.
            for (size_t i = 0; i < out.size(); ++i) {
                uint64_t v = 0;
                if (!(bitmap ? tokens.Bit(v) : tokens.Number(UINT32_MAX, v))) return true;
                out[i] = bitmap ? uint8_t(v ? 0 : 255) : ScaleTo8(v, maxValue);
            }
        } else {
            if (k < 0) continue;
            const uint64_t at = rasterStart + uint64_t(r) * rowBytes;
            if (at >= in.Size()) break;
            in.Seek(at);
            in.Read(raw.data(), rowBytes);
            for (size_t i = 0; i < out.size(); ++i) {
                if (bitmap) out[i] = (raw[i / 8] >> (7 - i % 8)) & 1 ? 0 : 255;
                else if (sampleBytes == 1) out[i] = ScaleTo8(raw[i], maxValue);
                else out[i] = ScaleTo8(uint64_t(raw[2 * i]) << 8 | raw[2 * i + 1], maxValue);
            }
        }
        if (k >= 0) sampler.PutRow(img, k, RowOrder::TopFirst, out.data(), fmt);
    }
    return true;
}

}  // namespace OrbImgUt
