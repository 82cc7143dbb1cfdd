#include "imglib/jp2_coding.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imglib/image_limits.h"
#include "imglib/jp2_header.h"

namespace OrbImgUt {

size_t Jp2Bytes::ReadAt(uint64_t pos, uint8_t* out, size_t n) const {
    if (pos >= m_bytes.size()) return 0;
    const size_t got = size_t(std::min<uint64_t>(n, m_bytes.size() - pos));
    std::memcpy(out, m_bytes.data() + pos, got);
    return got;
}

bool Jp2File::Open(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    m_fd = fd;
    m_size = uint64_t(st.st_size);
    return true;
}

size_t Jp2File::ReadAt(uint64_t pos, uint8_t* out, size_t n) const {
    size_t got = 0;
    while (got < n && pos + got < m_size) {
        const ssize_t r = pread(m_fd, out + got, n - got, off_t(pos + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += size_t(r);
    }
    return got;
}

namespace {

// What the decoder library allocates for each part of a tile, on a 64-bit system with the C
// library's allocator (a block's size rounded up to 16 bytes, with 8 more before it): a code-block
// (its record, room for ten segments, and the first entry of its data list); a precinct (its record
// and two tag trees, without their nodes); a tag-tree node; a tile's coding parameters and index,
// and each component's within it.
constexpr uint64_t kBlockBytes = 80 + 256 + 32;
constexpr uint64_t kPrecinctBytes = 56 + 16 + 2 * 48 + 2 * 16;
constexpr uint64_t kNodeBytes = 24;
constexpr uint64_t kTileBytes = 10 << 10;
constexpr uint64_t kTileComponentBytes = 1152 + 33 * 192;
// A code-block's data may grow its segment list beyond ten (a segment for each coding pass with
// termination on each pass, nearly as many with selective bypass) and its data list with each layer
// it has data in: at most this many passes, as the library counts them.
constexpr uint32_t kMaxPasses = 109;
constexpr uint64_t kSegmentBytes = 24, kChunkBytes = 16;
// The most the data can grow those lists by, for each byte of the code stream.
constexpr uint64_t kGrowthPerByte = 64;
// The library's stream buffer, its coders' buffers and code stream index, our scan's buffer, and the
// allocator's own.
constexpr uint64_t kDecoderBaseBytes = uint64_t{16} << 20;
// A code stream may have more tile-parts, and more styles in them, than these; the later ones are
// left to the library, which allocates what they claim against the limit.
constexpr size_t kMaxCutTileParts = 65536;
constexpr size_t kMaxTileParts = 65536;
constexpr size_t kMaxTileStyles = 64;
// The standard's most tiles.
constexpr uint64_t kMaxTiles = 65535;
constexpr uint32_t kMaxComponents = 16384;
constexpr size_t kScanBytes = size_t{1} << 20;
constexpr uint64_t kCountCap = uint64_t{1} << 44;

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
uint64_t CeilShift(uint64_t a, uint32_t r) { return r >= 64 ? (a ? 1 : 0) : (a + (uint64_t{1} << r) - 1) >> r; }

// A component's samples at resolution factor r.
uint64_t Samples(const Jp2Coding& c, const Jp2Component& comp, uint32_t r) {
    return CeilShift(CeilDiv(c.x1, comp.dx) - CeilDiv(c.x0, comp.dx), r) * CeilShift(CeilDiv(c.y1, comp.dy) - CeilDiv(c.y0, comp.dy), r);
}

// Reads a file's bytes through a window, big-endian, with zeros past the end (remembered as Short).
class Reader {
public:
    Reader(const Jp2Source& src, uint64_t pos) : m_src(src), m_pos(pos) {}
    uint64_t Pos() const { return m_pos; }
    void Seek(uint64_t pos) { m_pos = pos; }
    bool Short() const { return m_short; }
    uint8_t U8() {
        if (m_pos < m_at || m_pos >= m_at + m_have) Fill();
        if (m_pos >= m_at + m_have) {
            m_short = true;
            return 0;
        }
        return m_buf[m_pos++ - m_at];
    }
    uint16_t U16() {
        const uint16_t high = U8();
        return uint16_t(high << 8 | U8());
    }
    uint32_t U32() {
        const uint32_t high = U16();
        return high << 16 | U16();
    }

private:
    void Fill() {
        m_at = m_pos;
        m_have = m_src.ReadAt(m_pos, m_buf, sizeof m_buf);
    }
    const Jp2Source& m_src;
    uint64_t m_pos;
    uint64_t m_at = 0;
    size_t m_have = 0;
    bool m_short = false;
    uint8_t m_buf[4096];
};

// The coding style parameters common to COD and COC, after their first byte (Scod or Scoc).
Jp2Style ReadStyle(Reader& in, bool precincts, Jp2Style style) {
    style.levels = std::min<uint32_t>(in.U8(), 32);
    style.blockW = (in.U8() & 0x0F) + 2;
    style.blockH = (in.U8() & 0x0F) + 2;
    style.blockStyle = in.U8();
    in.U8();  // wavelet
    for (uint32_t r = 0; r <= style.levels; ++r) {
        const uint8_t p = precincts ? in.U8() : 0xFF;
        style.precinctW[r] = p & 0x0F;
        style.precinctH[r] = p >> 4;
    }
    return style;
}

Jp2Style WithLayers(Jp2Style s, uint32_t layers) {
    s.layers = layers;
    return s;
}

bool SameStyle(const Jp2Style& a, const Jp2Style& b) {
    return a.levels == b.levels && a.blockW == b.blockW && a.blockH == b.blockH && a.blockStyle == b.blockStyle &&
           a.layers == b.layers && std::equal(a.precinctW, a.precinctW + 33, b.precinctW) &&
           std::equal(a.precinctH, a.precinctH + 33, b.precinctH);
}

// The styles a marker segment run (a main header or a tile-part header) sets: COD for every
// component, COC for one, in the order they come.
struct StyleMarks {
    bool hasCod = false;
    Jp2Style cod;
    std::vector<std::pair<uint32_t, Jp2Style>> coc;
};

// Walks marker segments from `in` up to `end` until `stop` (SOT for a main header, SOD for a
// tile-part header); false when a segment does not fit, or `stop` is not met.
bool ReadMarks(Reader& in, uint64_t end, uint16_t stop, uint32_t comps, StyleMarks& marks) {
    while (in.Pos() + 2 <= end) {
        const uint64_t at = in.Pos();
        const uint16_t marker = in.U16();
        if (marker == stop) return !in.Short();
        if (marker >= 0xFF30 && marker <= 0xFF3F) continue;  // markers without a segment
        const uint16_t length = in.U16();
        if (in.Short() || length < 2 || at + 2 + length > end) return false;
        if (marker == 0xFF52) {
            const uint8_t scod = in.U8();
            in.U8();  // progression order
            Jp2Style s;
            s.layers = std::max<uint32_t>(in.U16(), 1);
            in.U8();  // multiple component transform
            marks.cod = ReadStyle(in, scod & 1, s);
            marks.hasCod = true;
        } else if (marker == 0xFF53) {
            const uint32_t c = comps < 257 ? in.U8() : in.U16();
            const uint8_t scoc = in.U8();
            const Jp2Style s = ReadStyle(in, scoc & 1, {});
            if (c < comps) marks.coc.emplace_back(c, s);
        }
        if (in.Short()) return false;
        in.Seek(at + 2 + length);
    }
    return false;
}

// A saturating product: the numbers come from a file, and a sum past this is refused anyway.
uint64_t Mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / 4 / b ? UINT64_MAX / 4 : a * b; }

// The nodes of a tag tree over w x h leaves.
uint64_t TreeNodes(uint64_t w, uint64_t h) {
    uint64_t nodes = 0;
    for (;;) {
        nodes += w * h;
        if (w <= 1 && h <= 1) return nodes;
        w = CeilDiv(w, 2), h = CeilDiv(h, 2);
    }
}

// A component's code-blocks, precincts and their structures in the largest tile, counted as the
// library counts them, with one block and one precinct more on each side for the tile's position on
// the grid; and what the data can grow those blocks by.
void CountTile(const Jp2Coding& c, const Jp2Style& s, Jp2Component& comp) {
    const uint64_t tcw = CeilDiv(std::min<uint64_t>(c.tileW, c.x1 - c.x0), comp.dx) + 1;
    const uint64_t tch = CeilDiv(std::min<uint64_t>(c.tileH, c.y1 - c.y0), comp.dy) + 1;
    uint64_t blocks = 0, bytes = 0;
    for (uint32_t r = 0; r <= s.levels; ++r) {
        const uint32_t level = s.levels - r;
        const uint64_t rw = CeilShift(tcw, level) + 1, rh = CeilShift(tch, level) + 1;
        const uint32_t px = s.precinctW[r], py = s.precinctH[r];
        const uint64_t pw = CeilShift(rw, px) + 1, ph = CeilShift(rh, py) + 1;
        // Above the lowest level, each of three sub-bands is half the resolution, and so are its precincts.
        const uint64_t bands = r == 0 ? 1 : 3;
        const uint64_t bw = r == 0 ? rw : CeilShift(tcw, level + 1) + 1;
        const uint64_t bh = r == 0 ? rh : CeilShift(tch, level + 1) + 1;
        const uint32_t gx = r == 0 ? px : (px > 0 ? px - 1 : 0), gy = r == 0 ? py : (py > 0 ? py - 1 : 0);
        const uint32_t cx = std::min(s.blockW, gx), cy = std::min(s.blockH, gy);
        const uint64_t nbx = CeilShift(bw, cx) + 1, nby = CeilShift(bh, cy) + 1;
        const uint64_t precincts = Mul(bands, Mul(pw, ph));
        const uint64_t bandBlocks = Mul(bands, Mul(nbx, nby));
        // Each precinct has two tag trees over its code-blocks: no more nodes than a whole precinct's
        // tree for each precinct, nor than 4/3 w h + 2 (w + h) + 16 for a tree over w x h leaves,
        // where a precinct row's leaves add up to the band's.
        const uint64_t fullX = std::min<uint64_t>(uint64_t{1} << (gx - cx), nbx), fullY = std::min<uint64_t>(uint64_t{1} << (gy - cy), nby);
        const uint64_t nodes = std::min(Mul(precincts, TreeNodes(fullX, fullY)),
                                        bandBlocks / 3 * 4 + 4 + Mul(bands, 2 * (Mul(nbx, ph) + Mul(nby, pw))) + Mul(precincts, 16));
        blocks += bandBlocks;
        bytes += Mul(bandBlocks, kBlockBytes) + Mul(precincts, kPrecinctBytes) + Mul(2 * kNodeBytes, nodes);
    }
    // The segment list grows by ten at a time; the data list doubles, plus one.
    uint64_t segments = 1;
    if (s.blockStyle & 0x04) segments = kMaxPasses;
    else if (s.blockStyle & 0x01) segments = 1 + CeilDiv(2 * (kMaxPasses - 10), 3);
    const uint64_t segmentGrowth = (CeilDiv(segments, 10) - 1) * 10 * kSegmentBytes;
    const uint32_t contributions = std::min(s.layers, kMaxPasses);
    uint64_t chunks = 1;
    while (chunks < contributions) chunks = chunks * 2 + 1;
    // Capped far past any decode, so that the sums over thousands of components stay in range.
    bytes = std::min(bytes, kCountCap);
    const uint64_t growth = std::min(Mul(blocks, segmentGrowth + (chunks - 1) * kChunkBytes), kCountCap);
    // The costliest style is the one kept: the library sizes what it reuses from tile to tile to the largest.
    if (bytes + growth > comp.structureBytes + comp.growthBytes) {
        comp.blocks = blocks;
        comp.structureBytes = bytes;
        comp.growthBytes = growth;
    }
}

// Finds each tile-part by its SOT marker segment, as the library itself resynchronises on markers
// (packet data never holds 0xFF followed by 0x90 or more), and reads the styles its header sets.
void ScanTileParts(const Jp2Source& file, uint64_t from, uint32_t comps, Jp2Coding& c, std::vector<StyleMarks>& styles) {
    constexpr size_t kSot = 10;  // SOT, Lsot, Isot, Psot, TPsot, TNsot
    std::vector<uint8_t> buf(kScanBytes + kSot);
    size_t headers = 0;
    for (uint64_t at = from; at < file.Size();) {
        const size_t got = file.ReadAt(at, buf.data(), buf.size());
        if (got < kSot) break;
        for (size_t i = 0; i + kSot <= got; ++i) {
            const uint8_t* m = buf.data() + i;
            if (m[0] != 0xFF || m[1] != 0x90 || m[2] != 0 || m[3] != 10) continue;
            const uint64_t pos = at + i;
            const uint64_t psot = uint64_t(m[6]) << 24 | uint64_t(m[7]) << 16 | uint64_t(m[8]) << 8 | m[9];
            if (pos + psot > file.Size() && c.cutTileParts.size() < kMaxCutTileParts) c.cutTileParts.push_back(pos + 6);
            if (++headers > kMaxTileParts) continue;
            StyleMarks marks;
            Reader in(file, pos + 12);
            const uint64_t end = psot == 0 ? file.Size() : std::min(file.Size(), pos + psot);
            // A header that does not reach its SOD is the library's to refuse; its styles still count.
            ReadMarks(in, end, 0xFF93, comps, marks);
            if (!marks.hasCod && marks.coc.empty()) continue;
            const bool known = std::any_of(styles.begin(), styles.end(), [&marks](const StyleMarks& s) {
                return s.hasCod == marks.hasCod && (!s.hasCod || SameStyle(s.cod, marks.cod)) && s.coc.size() == marks.coc.size() &&
                       std::equal(s.coc.begin(), s.coc.end(), marks.coc.begin(), [](const auto& a, const auto& b) {
                           return a.first == b.first && SameStyle(a.second, b.second);
                       });
            });
            if (!known && styles.size() < kMaxTileStyles) styles.push_back(std::move(marks));
        }
        if (got < buf.size()) break;
        at += got - kSot + 1;
    }
}

}  // namespace

bool ReadJp2Coding(const Jp2Source& file, uint64_t codeStream, Jp2Coding& c, std::string& why, bool tileParts) {
    c = {};
    Reader in(file, codeStream);
    const uint16_t soc = in.U16(), siz = in.U16(), lsiz = in.U16();
    in.U16();  // capabilities
    c.x1 = in.U32(), c.y1 = in.U32(), c.x0 = in.U32(), c.y0 = in.U32();
    c.tileW = in.U32(), c.tileH = in.U32(), c.tx0 = in.U32(), c.ty0 = in.U32();
    const uint32_t csiz = in.U16();
    if (in.Short() || soc != 0xFF4F || siz != 0xFF51) {
        why = "JPEG-2000 header cannot be read";
        return false;
    }
    if (csiz == 0 || csiz > kMaxComponents || lsiz != 38 + 3 * csiz || c.tileW == 0 || c.tileH == 0 ||
        c.tx0 > c.x0 || c.ty0 > c.y0 || uint64_t(c.tx0) + c.tileW <= c.x0 || uint64_t(c.ty0) + c.tileH <= c.y0) {
        why = "JPEG-2000 SIZ marker damaged";
        return false;
    }
    if (!CheckSourceSize(int64_t(c.x1) - c.x0, int64_t(c.y1) - c.y0, why)) return false;
    c.tiles = CeilDiv(c.x1 - c.tx0, c.tileW) * CeilDiv(c.y1 - c.ty0, c.tileH);
    if (c.tiles > kMaxTiles) {
        why = "JPEG-2000 has too many tiles";
        return false;
    }
    c.comps.resize(csiz);
    for (Jp2Component& comp : c.comps) {
        in.U8();  // precision
        comp.dx = in.U8();
        comp.dy = in.U8();
        if (comp.dx == 0 || comp.dy == 0) {
            why = "JPEG-2000 SIZ marker damaged";
            return false;
        }
    }
    StyleMarks main;
    if (!ReadMarks(in, file.Size(), 0xFF90, csiz, main) || !main.hasCod) {
        why = "JPEG-2000 header cannot be read";
        return false;
    }
    c.fileBytes = file.Size();
    c.codeStreamBytes = file.Size() - codeStream;
    std::vector<StyleMarks> tileStyles;
    if (tileParts) ScanTileParts(file, in.Pos() - 2, csiz, c, tileStyles);

    // A component's style is its COC's where it has one, else the COD's; the layers are the COD's.
    const auto styleOf = [](const StyleMarks& marks, uint32_t i, Jp2Style style) {
        for (const auto& [k, s] : marks.coc)
            if (k == i) style = WithLayers(s, style.layers);
        return style;
    };
    c.halvings = 32;
    for (uint32_t i = 0; i < csiz; ++i) {
        const Jp2Style style = styleOf(main, i, main.cod);
        c.halvings = std::min(c.halvings, style.levels);
        Jp2Component& comp = c.comps[i];
        CountTile(c, style, comp);
        for (const StyleMarks& t : tileStyles) CountTile(c, styleOf(t, i, t.hasCod ? t.cod : style), comp);
    }
    return true;
}

uint64_t Jp2DecodedBytes(const Jp2Coding& c, uint32_t r) {
    uint64_t total = 0;
    for (const Jp2Component& comp : c.comps) total += Samples(c, comp, r) * 4;
    return total;
}

uint64_t Jp2DecodeBytes(const Jp2Coding& c, uint32_t r, bool container) {
    if (c.comps.empty()) return kDecoderBaseBytes;
    uint64_t structures = 0, growth = 0, tile = 0;
    for (const Jp2Component& comp : c.comps) {
        structures += comp.structureBytes;
        growth += comp.growthBytes;
        const uint64_t tw = CeilShift(CeilDiv(std::min<uint64_t>(c.tileW, c.x1 - c.x0), comp.dx) + 1, r) + 1;
        const uint64_t th = CeilShift(CeilDiv(std::min<uint64_t>(c.tileH, c.y1 - c.y0), comp.dy) + 1, r) + 1;
        tile += tw * th * 4;
    }
    // One tile that is the whole picture is decoded in place; otherwise each tile is decoded on its
    // own and copied into the picture.
    const bool inPlace = c.tiles == 1 && c.tx0 == 0 && c.ty0 == 0 && c.x0 == 0 && c.y0 == 0 && c.x1 == c.tileW && c.y1 == c.tileH;
    // A JP2 palette turns one component into a channel for each of its columns, up to four in a photo.
    const uint64_t palette = container && c.comps.size() <= 2 ? 4 * 4 * Samples(c, c.comps[0], r) : 0;
    const uint64_t tiles = Mul(c.tiles, kTileBytes + Mul(c.comps.size(), kTileComponentBytes));
    // The allocator's rounding and the holes its reuse leaves: an eighth more. The file is copied as
    // it is read: the code stream whole, and a JP2's header boxes before it.
    return kDecoderBaseBytes + tiles + structures + structures / 8 + std::min(growth, Mul(c.codeStreamBytes, kGrowthPerByte)) +
           Jp2DecodedBytes(c, r) + (inPlace ? 0 : tile) + palette + c.fileBytes;
}

std::pair<uint64_t, uint64_t> Jp2LevelSize(const Jp2Coding& coding, uint32_t r) {
    return {CeilShift(coding.x1, r) - CeilShift(coding.x0, r), CeilShift(coding.y1, r) - CeilShift(coding.y0, r)};
}

bool PlanJp2Decode(const Jp2Source& file, int32_t maxW, int32_t maxH, uint64_t maxPictureBytes, uint64_t codeStream,
                   Jp2Plan& plan, std::string& why, bool tileParts) {
    uint8_t head[12] = {};
    const std::span<const uint8_t> signature(head, file.ReadAt(0, head, sizeof head));
    plan.container = IsJp2File(signature);
    if (!plan.container && !IsJ2kCodeStream(signature)) {
        why = "not a JPEG-2000 file";
        return false;
    }
    if (file.Size() > kMaxJp2FileBytes) {
        why = kJp2FileTooLarge;
        return false;
    }
    Jp2Coding& coding = plan.coding;
    if (!ReadJp2Coding(file, plan.container ? codeStream : 0, coding, why, tileParts)) return false;
    const int64_t fileW = int64_t(coding.x1) - coding.x0, fileH = int64_t(coding.y1) - coding.y0;
    plan.size = ReduceToFit(fileW, fileH, maxW, maxH);
    uint32_t factor = 0;
    while (plan.size.reduced && factor < coding.halvings &&
           Jp2LevelSize(coding, factor + 1).first >= uint64_t(plan.size.w) &&
           Jp2LevelSize(coding, factor + 1).second >= uint64_t(plan.size.h))
        ++factor;
    while (factor <= coding.halvings &&
           Jp2DecodedBytes(coding, factor) > std::min(kMaxJp2DecodedBytes, maxPictureBytes))
        ++factor;
    if (factor > coding.halvings) {
        why = "JPEG-2000 too large to decode";
        return false;
    }
    plan.factor = factor;
    plan.takes = Jp2DecodeBytes(coding, factor, plan.container);
    if (plan.takes > kMaxJp2DecodeBytes - std::min(kMaxJp2DecodeBytes, file.HeldBytes())) {
        why = "JPEG-2000 coded too finely to decode within " + std::to_string(kMaxJp2DecodeBytes >> 30) + " GB";
        return false;
    }
    return true;
}

}  // namespace OrbImgUt
