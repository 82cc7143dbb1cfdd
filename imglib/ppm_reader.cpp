#include "imglib/ppm_reader.h"

#include <cctype>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"
#include "imglib/palette.h"

namespace OrbImgUt {

namespace {

// Reads the numbers of a header or of a plain raster: decimal digits separated by white space, with
// comments from "#" to the end of the line.
class Tokens {
public:
    explicit Tokens(ByteReader& in) : m_in(in) {}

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

private:
    int Next() {
        if (m_in.AtEnd()) return -1;
        return m_in.U8();
    }
    int SkipSpace() {
        for (;;) {
            int c = Next();
            if (c == '#')
                while (c >= 0 && c != '\n' && c != '\r') c = Next();
            if (c < 0 || !std::isspace(c)) return c;
        }
    }
    ByteReader& m_in;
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
    const uint64_t rasterStart = in.Tell();
    // A plain raster spends at least a digit on every bit and a digit and a separator on every number.
    const size_t leastRowBytes = !plain ? rowBytes : bitmap ? w : w * channels * 2;
    if (!CheckClaim(height, leastRowBytes, in.Left(), why)) return false;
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
