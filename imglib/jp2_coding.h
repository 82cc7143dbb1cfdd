#pragma once
// How a JPEG-2000 code stream is coded, read from its markers with our own bounded reader before the
// decoder library sees it, and the memory the library will take to decode it. The library sets up
// every code-block and precinct of a tile, at every resolution level, whatever level it is asked to
// decode, so a photo's needs follow from its coding more than from its size: a camera photo in 4 x 4
// code-blocks needs several times what the same photo in 64 x 64 code-blocks needs. Free of the
// program's libraries, so that the decoding child builds on it.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "imglib/reduce_rule.h"

namespace OrbImgUt {

// The file a decode reads, a part at a time as it is asked for: the decoding child reads its photo
// through its descriptor, so that it holds nothing of the file but what the decoder copies.
class Jp2Source {
public:
    virtual ~Jp2Source() = default;
    virtual uint64_t Size() const = 0;
    // Up to n bytes from pos; fewer at the end of the file or where it cannot be read.
    virtual size_t ReadAt(uint64_t pos, uint8_t* out, size_t n) const = 0;
    // What the reader holds of the file in its own memory meanwhile.
    virtual uint64_t HeldBytes() const = 0;
};

class Jp2Bytes final : public Jp2Source {
public:
    explicit Jp2Bytes(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    size_t ReadAt(uint64_t pos, uint8_t* out, size_t n) const override;
    uint64_t HeldBytes() const override { return m_bytes.size(); }

private:
    std::span<const uint8_t> m_bytes;
};

// A regular file open for reading, read with pread; its size is taken once, when it is opened.
class Jp2File final : public Jp2Source {
public:
    // False when the descriptor is not a regular file.
    bool Open(int fd);
    uint64_t Size() const override { return m_size; }
    size_t ReadAt(uint64_t pos, uint8_t* out, size_t n) const override;
    uint64_t HeldBytes() const override { return 0; }

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

// Larger files are declined: the decoder copies what it reads of a file, and a photo does not come
// near this.
constexpr uint64_t kMaxJp2FileBytes = uint64_t{512} << 20;
constexpr char kJp2FileTooLarge[] = "JPEG-2000 file larger than 512 MB";

// One component's coding style, from a COD or COC marker segment.
struct Jp2Style {
    uint32_t levels = 0;          // decomposition levels: levels + 1 resolutions
    uint32_t blockW = 6, blockH = 6;  // code-block size, as powers of two
    uint32_t blockStyle = 0;      // the code-block style bits (selective bypass, termination on each pass)
    uint32_t layers = 1;
    uint8_t precinctW[33] = {}, precinctH[33] = {};  // per resolution, powers of two (15: no precincts)
};

struct Jp2Component {
    uint32_t dx = 1, dy = 1;
    // What the component's tile parts cost the decoder at its costliest style (main header or any
    // tile-part header): its code-blocks and precincts, their structures, and what their data may
    // add to them.
    uint64_t blocks = 0;
    uint64_t structureBytes = 0;
    uint64_t growthBytes = 0;
};

struct Jp2Coding {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;      // the picture on the reference grid
    uint32_t tx0 = 0, ty0 = 0, tileW = 0, tileH = 0;  // the tile grid
    uint64_t tiles = 0;
    std::vector<Jp2Component> comps;
    uint32_t halvings = 0;    // how often the picture can be halved: the fewest levels of any component
    uint64_t fileBytes = 0;
    uint64_t codeStreamBytes = 0;  // from the code stream's start to the end of the file
    // Where the lengths of tile-parts that claim to run past the end of the file are, in order: the
    // decoder is given 0 there ("up to the end of the data") and never sets memory aside for the claim.
    std::vector<uint64_t> cutTileParts;
};

// Reads the code stream's main header from `codeStream` (SIZ, COD, COC), and each tile-part header
// (SOT, COD, COC) found by its marker, which reads the whole file; without `tileParts` the main
// header alone. False with a reason when the main header cannot be read.
bool ReadJp2Coding(const Jp2Source& file, uint64_t codeStream, Jp2Coding& coding, std::string& why, bool tileParts = true);

// What the decoded components hold at resolution factor r: 4 bytes a sample.
uint64_t Jp2DecodedBytes(const Jp2Coding& coding, uint32_t r);

// What the decoder library may take to decode at resolution factor r, all of it counted as the
// decoding child's data: its tile, precinct and code-block structures, what the data may grow them by,
// the decoded components (and, split in tiles, one tile's again), a palette's channels for a JP2
// `container`, its copy of the code stream and its own buffers.
uint64_t Jp2DecodeBytes(const Jp2Coding& coding, uint32_t r, bool container);

// The library holds every decoded component whole, 4 bytes a sample; above this it decodes a lower
// resolution level.
constexpr uint64_t kMaxJp2DecodedBytes = uint64_t{512} << 20;

// The most one decode may take (Jp2DecodeBytes): what a camera's photo of 24 megapixels in three
// 16-bit components takes at the costliest coding it may have (4 x 4 code-blocks, each a precinct
// of its own, many layers, in one tile), with room to spare. The decoding child never holds more
// data than this, whatever its file claims.
constexpr uint64_t kMaxJp2DecodeBytes = uint64_t{4} << 30;

// How a decode will go, decided from the headers before the library reads anything: the resolution
// level it decodes at and what that takes.
struct Jp2Plan {
    Jp2Coding coding;
    bool container = false;  // a JP2 file, not a bare code stream
    ReducedSize size;        // the picture as loaded under the maxima
    uint32_t factor = 0;     // the resolution level decoded: the picture halved that often
    uint64_t takes = 0;      // Jp2DecodeBytes at that level
};

// Plans the decode of a JP2 file or bare code stream under the maxima (0 in either: not limited). A
// picture reduced while loading is decoded at the lowest resolution level that still reaches its
// reduced size; past kMaxJp2DecodedBytes (or maxPictureBytes) the level is lowered further. False with
// a reason for what is declined: not JPEG-2000, a file over kMaxJp2FileBytes, a coding whose decode
// would take more than kMaxJp2DecodeBytes. Without `tileParts` it reads the main header alone: what a
// program that does not decode may know of the decode without reading the whole file.
bool PlanJp2Decode(const Jp2Source& file, int32_t maxW, int32_t maxH, uint64_t maxPictureBytes, uint64_t codeStream,
                   Jp2Plan& plan, std::string& why, bool tileParts = true);

// The picture's size at resolution factor r.
std::pair<uint64_t, uint64_t> Jp2LevelSize(const Jp2Coding& coding, uint32_t r);

}  // namespace OrbImgUt
