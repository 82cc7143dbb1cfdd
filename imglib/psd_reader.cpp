/*
 * Loads the merged composite image of a PSD file. The header's faults are gathered along with
 * faults in the section lengths and reported after the colour table and image resources have been
 * read. The resources give the resolution and, under the keep flags, the metadata blocks. The
 * layer section is skipped. The composite channels follow as whole planes, raw or PackBits.
 * PlaceRows finds each row, and each channel is sampled into the bitmap in turn. Single-channel
 * modes go through a palette; RGB and CMYK channels go into blue, green and red, with black
 * darkening them; a channel after the colour ones fills the alpha plane.
 */
#include "imglib/psd_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"
#include "imglib/palette.h"

namespace OrbImgUt {

namespace {

enum Mode : uint16_t { Grey = 1, Indexed = 2, RgbMode = 3, Cmyk = 4, Duotone = 8 };

// A resource section is walked record by record; past this many it is not read further.
constexpr int kMaxResources = 65536;

struct PsdHeader {
    uint16_t channels = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t depth = 0;
    uint16_t mode = 0;
};

// The reason a header is refused, or null.
const char* CheckHeader(const PsdHeader& h) {
    // Accepts 1 to 24 channels, 8 or 16 bits, the five listed modes, and at least 3 channels for
    // RGB and 4 for CMYK.
    if (h.channels < 1 || h.channels > 24) return "bad PSD channel count";
    if (h.height == 0 || h.width == 0) return "image has no pixels";
    if (h.depth != 8 && h.depth != 16) return "unsupported bit depth";
    if (h.mode != Grey && h.mode != Indexed && h.mode != RgbMode && h.mode != Cmyk && h.mode != Duotone)
        return "unsupported PSD colour mode";
    if ((h.mode == RgbMode && h.channels < 3) || (h.mode == Cmyk && h.channels < 4)) return "too few PSD channels";
    return nullptr;
}

// Reads the bytes of a resource into a block, unless the block is already there.
void TakeResource(ByteReader& in, uint64_t at, uint32_t size, TDibBlock& block) {
    // The first copy of a resource wins, and one larger than kMaxMetaBytes is not read.
    if (block || size > kMaxMetaBytes) return;
    std::vector<uint8_t> data(size);
    in.Seek(at);
    in.Read(data.data(), size);
    SetDibBlock(block, data.data(), data.size());
}

struct Resolution {
    int32_t x = 0, y = 0;
};

// Walks the image-resource records in [start, end).
void ReadResources(ByteReader& in, uint64_t start, uint64_t end, const LoadJob& job, TDibImg& img, Resolution& res) {
    uint64_t pos = start;
    for (int n = 0; n < kMaxResources && pos + 4 <= end; ++n) {
        in.Seek(pos);
        uint8_t sig[4];
        in.Read(sig, 4);
        if (std::memcmp(sig, "8BIM", 4) != 0) return;
        const uint16_t id = in.U16BE();
        const uint8_t nameLen = in.U8();
        // The name is a length byte plus its characters, padded to an even count. Example: nameLen
        // 0 gives 2 bytes, so the size is at pos + 8; nameLen 4 gives 6 bytes, so it is at pos +
        // 12.
        const uint64_t sizeAt = pos + 6 + ((1 + uint64_t(nameLen) + 1) & ~uint64_t(1));
        in.Seek(sizeAt);
        const uint32_t size = in.U32BE();
        const uint64_t data = sizeAt + 4;
        if (data + size > end) return;  // a record past the section is not used
        // Data is padded to an even length. Example: size 5 means the next record starts 6 bytes
        // after data.
        pos = data + ((uint64_t(size) + 1) & ~uint64_t(1));
        if (id == 1005 && size >= 12) {
            in.Seek(data);
            // Resolution is read as a fixed-point value whose top 16 bits are kept as whole dots.
            // The second value starts 8 bytes into the data.
            res.x = int32_t(in.U32BE()) >> 16;
            in.Skip(4);
            res.y = int32_t(in.U32BE()) >> 16;
        }
        // Resolution is taken even when metadata is skipped.
        if (job.skipMeta) continue;
        // The ICC profile is kept whenever metadata is not skipped, with no keep flag.
        if (id == 1039) TakeResource(in, data, size, img.Icc);
        else if (id == 1028 && job.keepImgRes) TakeResource(in, data, size, img.ImgRes);
        else if (id == 1058 && job.keepExif) TakeResource(in, data, size, img.Exif);
        else if (id == 1060 && job.keepXmp) TakeResource(in, data, size, img.Xmp);
    }
}

// Where each row of the channels in use starts and how many bytes it has.
struct RowPlaces {
    std::vector<uint64_t> start;
    std::vector<uint32_t> length;
};

// Rows are numbered channel by channel: row i of channel c is entry c × height + i, for the first
// used channels only. Raw rows are all rowBytes long. With PackBits, the count table covers every
// channel, at 2 bytes per row, and the data starts after all of it. Example: 3 channels of 100
// rows give a 600-byte table.
RowPlaces PlaceRows(ByteReader& in, uint16_t compression, const PsdHeader& h, int used, size_t rowBytes) {
    RowPlaces p;
    const size_t rows = size_t(used) * h.height;
    p.start.resize(rows);
    p.length.resize(rows, uint32_t(rowBytes));
    uint64_t data = in.Tell();
    if (compression == 1) {
        // The byte count of every row of every channel comes first, read a block at a time. A table
        // cut short leaves every row past the end of the file, where none is read.
        const uint64_t table = data;
        data += uint64_t(h.channels) * h.height * 2;
        in.Seek(table);
        uint8_t block[8192];
        for (size_t r = 0; r < rows && !in.AtEnd();) {
            // The table is read in blocks of up to 4096 counts at a time.
            const size_t n = std::min(rows - r, sizeof block / 2);
            in.Read(block, n * 2);
            for (size_t i = 0; i < n; ++i, ++r) p.length[r] = uint32_t(block[2 * i] << 8 | block[2 * i + 1]);
        }
    }
    for (size_t r = 0; r < rows; ++r) {
        p.start[r] = data;
        data += p.length[r];
    }
    return p;
}

}  // namespace

// Decodes PackBits into a zeroed row of len bytes. A head of 0 to 127 copies head + 1 literal
// bytes. A head of −1 to −127 repeats the next byte 1 − head times (−3 gives 4 copies). −128 does
// nothing. Returns false when input runs out before the row is full or a run would pass its end;
// what was written stays.
bool UnpackPsdRow(const uint8_t* packed, size_t n, uint8_t* row, size_t len) {
    std::memset(row, 0, len);
    size_t i = 0, o = 0;
    while (o < len) {
        if (i >= n) return false;
        const int8_t head = int8_t(packed[i++]);
        if (head == -128) continue;
        if (head >= 0) {
            const size_t count = size_t(head) + 1;
            if (o + count > len) return false;
            const size_t have = std::min(count, n - i);
            std::memcpy(row + o, packed + i, have);
            i += have;
            o += count;
        } else {
            const size_t count = size_t(1 - head);
            if (o + count > len) return false;
            // A repeat with no byte left still advances, leaving those bytes at zero.
            if (i < n) std::memset(row + o, packed[i++], count);
            o += count;
        }
    }
    return true;
}

bool LoadPsd(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    in.Seek(0);
    uint8_t sig[4];
    in.Read(sig, 4);
    if (std::memcmp(sig, "8BPS", 4) != 0) {
        why = "not a PSD file";
        return false;
    }
    const uint16_t version = in.U16BE();
    in.Skip(6);
    PsdHeader h;
    h.channels = in.U16BE();
    h.height = in.U32BE();
    h.width = in.U32BE();
    h.depth = in.U16BE();
    h.mode = in.U16BE();
    // The first reason found is kept. Later checks set invalid only while it is still null.
    const char* invalid = version == 2 ? "large-document PSD is not supported" : CheckHeader(h);

    // Colour mode data: the colour table of an indexed document, stored as all reds, greens, blues.
    Palette palette(Palette::PastEnd::Black);
    const uint32_t modeLen = in.U32BE();
    const uint64_t modeData = in.Tell();
    if (modeData + modeLen > in.Size()) {
        if (!invalid) invalid = "PSD sections past the end of the file";
    } else if (h.mode == Indexed && modeLen > 0) {
        // At most 256 entries, three bytes each.
        if (modeLen > 768 || modeLen % 3 != 0) {
            if (!invalid) invalid = "bad PSD colour table";
        } else {
            uint8_t table[768];
            in.Read(table, modeLen);
            const uint32_t n = modeLen / 3;
            // The table is stored as planes: entry i is red at i, green at n + i and blue at 2n +
            // i.
            for (uint32_t i = 0; i < n; ++i) palette.Add(table[i], table[n + i], table[2 * n + i]);
        }
    } else if (h.mode == Grey || h.mode == Duotone) {
        // Grey and duotone documents are shown through a grey ramp of their one colour channel.
        palette = Palette::Grey(256, Palette::PastEnd::Black);
    }

    Resolution res;
    in.Seek(modeData + modeLen);
    const uint32_t resLen = in.U32BE();
    const uint64_t resStart = in.Tell();
    if (resStart + resLen > in.Size()) {
        if (!invalid) invalid = "PSD sections past the end of the file";
    } else {
        ReadResources(in, resStart, resStart + resLen, job, img, res);
    }
    if (invalid) {
        why = invalid;
        return false;
    }

    in.Seek(resStart + resLen);
    const uint32_t layerLen = in.U32BE();
    // The layer section is skipped whole, and the two-byte compression field must still be there.
    if (!in.Seek(in.Tell() + layerLen) || in.Left() < 2) {
        why = "PSD sections past the end of the file";
        return false;
    }
    const uint16_t compression = in.U16BE();
    if (compression > 1) {
        why = "unsupported PSD compression";
        return false;
    }
    if (h.mode == Indexed && palette.Size() == 0) {
        why = "indexed PSD has no colour table";
        return false;
    }
    if (!CheckSourceSize(h.width, h.height, why)) return false;
    int alphaChannel = -1;
    // The alpha channel is the first one after the mode's colour channels.
    if (h.mode == Grey && h.channels >= 2) alphaChannel = 1;
    if (h.mode == RgbMode && h.channels >= 4) alphaChannel = 3;
    if (h.mode == Cmyk && h.channels >= 5) alphaChannel = 4;
    const int colourChannels = h.mode == RgbMode ? 3 : h.mode == Cmyk ? 4 : 1;
    const size_t bytes = h.depth / 8;
    const size_t rowBytes = size_t(h.width) * bytes;
    // The colour planes at their most compact: raw, or PackBits' two bytes per 128 after the count table.
    const uint64_t dataStart = in.Tell();
    const uint64_t have = in.Size() - dataStart;
    // Least data the planes can fit in. Raw needs rowBytes per colour row. PackBits needs the
    // 2-byte count table for every channel's rows, plus at least 2 bytes per 128 bytes of each
    // colour row. Example: 8 bits at width 1000 need at least 16 bytes a row.
    if (compression == 0 ? !CheckClaim(uint64_t(colourChannels) * h.height, rowBytes, have, why)
                         : !CheckClaim(uint64_t(h.channels) * h.height, 2, have, why) ||
                               !CheckClaim(uint64_t(colourChannels) * h.height, (rowBytes + 127) / 128 * 2, have, why))
        return false;
    ReduceSampler sampler;
    // Info-only loads stop before PlaceRows, so the count table is never read.
    if (job.infoOnly) return StartPicture(job, h.width, h.height, res.x, res.y, img, sampler, why);
    const RowPlaces places =
        PlaceRows(in, compression, h, alphaChannel >= 0 ? alphaChannel + 1 : colourChannels, rowBytes);
    // An alpha plane only for an alpha channel that the file holds.
    if (alphaChannel >= 0 && places.start[size_t(alphaChannel) * h.height] >= in.Size()) alphaChannel = -1;
    const int used = alphaChannel >= 0 ? alphaChannel + 1 : colourChannels;
    if (!StartPicture(job, h.width, h.height, res.x, res.y, img, sampler, why)) return false;
    if (alphaChannel >= 0 && !img.AllocAlpha()) {
        why = "out of memory";
        return false;
    }

    std::vector<uint8_t> packed, row(rowBytes), samples(h.width);
    const std::vector<int32_t>& cols = sampler.Columns();
    const int32_t outW = sampler.OutW();
    // Channels go in order, all rows of one before the next. Blue, green and red are therefore
    // written before the CMYK black channel scales them.
    for (int c = 0; c < used; ++c)
        for (uint32_t i = 0; i < h.height; ++i) {
            if (StopsHere(in, why)) return false;
            const int32_t k = sampler.OutRowOf(int32_t(i));
            const size_t place = size_t(c) * h.height + i;
            // Rows wholly past the end of a cut-short file are left as they are.
            if (k < 0 || places.start[place] >= in.Size()) continue;
            in.Seek(places.start[place]);
            if (compression == 0) {
                in.Read(row.data(), rowBytes);
            } else {
                packed.resize(places.length[place]);
                const size_t got = in.Read(packed.data(), packed.size());
                // The result is not checked. Bytes the packed data does not reach stay zero.
                UnpackPsdRow(packed.data(), got, row.data(), rowBytes);
            }
            for (uint32_t x = 0; x < h.width; ++x) {
                if (bytes == 1) {
                    samples[x] = row[x];
                } else {
                    const unsigned v = unsigned(row[2 * x]) << 8 | row[2 * x + 1];
                    // 16-bit samples round to 8 bits with a cap. Example: 65535 gives 256, kept at
                    // 255; 129 gives 1.
                    samples[x] = uint8_t(std::min(255u, (v + 127) / 256));
                }
            }
            const int32_t dibRow = sampler.DibRow(k, RowOrder::TopFirst);
            if (c == alphaChannel) {
                uint8_t* a = img.Alpha.data() + size_t(dibRow) * size_t(outW);
                for (int32_t j = 0; j < outW; ++j) a[j] = samples[size_t(cols[size_t(j)])];
                continue;
            }
            uint8_t* px = img.Row(dibRow);
            for (int32_t j = 0; j < outW; ++j, px += 3) {
                const uint8_t v = samples[size_t(cols[size_t(j)])];
                if (colourChannels == 1) {
                    // Indexed documents use their colour table, and an index past it is black;
                    // grey and duotone use the ramp.
                    const uint8_t* bgr = palette.Bgr(v);
                    px[0] = bgr[0], px[1] = bgr[1], px[2] = bgr[2];
                } else if (c < 3) {
                    // Channel 0 (red) goes to byte 2, 1 to byte 1, and 2 (blue) to byte 0.
                    px[2 - c] = v;
                } else {
                    // The black plate of CMYK darkens the three inverted ink planes.
                    px[0] = uint8_t(px[0] * v / 256);
                    px[1] = uint8_t(px[1] * v / 256);
                    px[2] = uint8_t(px[2] * v / 256);
                }
            }
        }
    return true;
}

}  // namespace OrbImgUt
