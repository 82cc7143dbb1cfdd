#include "imglib/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"
#include "imglib/tiff_common.h"

namespace OrbImgUt {

namespace {

static_assert(std::endian::native == std::endian::little, "RGBA raster words are read as R, G, B, A bytes");

// Largest single allocation libtiff may make for one file, and the largest band of RGBA rows we ask for
// at once (a band is still one whole strip or tile row when that is larger).
constexpr tmsize_t kMaxLibraryAlloc = tmsize_t{1} << 30;
constexpr size_t kBandBytes = size_t{16} << 20;
constexpr size_t kMaxBandBytes = size_t{1} << 30;
// The most libtiff may read while it reads the first directory: the entries and every tag's value. A
// picture's own tags (its strip or tile tables, a profile, XMP) come well within it; a value that
// would pass it (a tag of hundreds of megabytes that nothing here reads) is not read, and libtiff
// drops its tag, where it would read it whole in growing blocks, copy it and free both copies, none
// of which a stop reaches. As much as a size-only read may read, so that both read the same directory.
constexpr uint64_t kMaxDirectoryBytes = kMaxHeaderBytes;

// libtiff's client: reads at its own position, so other reads of the same source never disturb it. A
// read that comes back short (stopped, cut short, an I/O error) is a short count, which libtiff takes
// for a failed strip or tile. Nothing is mapped: every strip and tile comes through a read, which is
// where a stop ends the load.
struct TiffIo {
    ByteReader* in = nullptr;
    uint64_t pos = 0;
    // What reads may still take while the directory is read; a read past it is refused whole, so
    // what is left stays for the tags after it (libtiff reads the strip tables last).
    uint64_t directoryLeft = UINT64_MAX;
    // Where the directory's values start that are larger than all of that: refused at their first
    // read, before libtiff has grown a buffer for them or copied a byte.
    std::vector<uint64_t> oversized;
    std::vector<uint8_t> rawTile;  // libtiff's buffer for an uncompressed tile; outlives the handle
    char message[kTiffMessageBytes] = {};
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
    auto* io = static_cast<TiffIo*>(h);
    if (n <= 0) return 0;
    if (io->directoryLeft != UINT64_MAX) {
        if (uint64_t(n) > io->directoryLeft) return 0;
        if (std::find(io->oversized.begin(), io->oversized.end(), io->pos) != io->oversized.end()) return 0;
        io->directoryLeft -= uint64_t(n);
    }
    io->in->Seek(std::min(io->pos, io->in->Size()));
    // libtiff takes a short count for a failed read and never looks at the rest of its buffer, so the
    // rest is not zeroed: at a stop in a read of megabytes, that would cost as much as the read.
    const size_t got = io->pos > io->in->Size() ? 0 : io->in->ReadUpTo(buf, size_t(n));
    io->pos += got;
    return tmsize_t(got);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto* io = static_cast<TiffIo*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = io->pos;
    else if (whence == SEEK_END) base = io->in->Size();
    if (off > UINT64_MAX - base) return toff_t(-1);
    io->pos = base + off;
    return io->pos;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<TiffIo*>(h)->in->Size(); }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}


// The colour models by their PhotometricInterpretation, as a reason names them, and the colour
// samples each needs.
struct ColourModel {
    uint16_t photometric;
    const char* name;
    uint16_t samples;
};
constexpr ColourModel kColourModels[] = {
    {PHOTOMETRIC_MINISWHITE, "greyscale", 1}, {PHOTOMETRIC_MINISBLACK, "greyscale", 1},
    {PHOTOMETRIC_RGB, "RGB", 3},              {PHOTOMETRIC_PALETTE, "palette", 1},
    {PHOTOMETRIC_MASK, "mask", 1},            {PHOTOMETRIC_SEPARATED, "CMYK", 4},
    {PHOTOMETRIC_YCBCR, "YCbCr", 3},          {PHOTOMETRIC_CIELAB, "CIE L*a*b*", 3},
    {PHOTOMETRIC_ICCLAB, "ICC L*a*b*", 3},    {PHOTOMETRIC_ITULAB, "ITU L*a*b*", 3},
    {PHOTOMETRIC_CFA, "colour filter array", 1}, {PHOTOMETRIC_LOGL, "LogL", 1},
    {PHOTOMETRIC_LOGLUV, "LogLuv", 3},        {34892, "linear raw", 1},
};

// What the file holds that libtiff's RGBA reading cannot render, in our words ("16-bit CMYK TIFF is not
// supported"): its own name a field by number, or nothing at all ("Sorry, can not handle image").
std::string Unsupported(TIFF* tif, ImgType type) {
    uint16_t bits = 1, spp = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT, inkset = INKSET_CMYK;
    uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
    const char* file = type == ImgType::Dng ? "DNG" : "TIFF";
    std::string what = std::to_string(bits) + "-bit ";
    if (format == SAMPLEFORMAT_IEEEFP || format == SAMPLEFORMAT_COMPLEXIEEEFP) what += "floating-point ";
    else if (format == SAMPLEFORMAT_INT || format == SAMPLEFORMAT_COMPLEXINT) what += "signed ";
    if (planar == PLANARCONFIG_SEPARATE && spp > 1) what += "planar ";
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return what + file + " without a colour model is not supported";
    const ColourModel* model = nullptr;
    for (const ColourModel& m : kColourModels)
        if (m.photometric == photometric) model = &m;
    if (!model) return what + file + " with colour model " + std::to_string(photometric) + " is not supported";
    what += photometric == PHOTOMETRIC_SEPARATED && inkset != INKSET_CMYK ? "multi-ink" : model->name;
    what += std::string(" ") + file;
    if (spp < model->samples) what += " with " + std::to_string(spp) + " samples per pixel";
    return what + " is not supported";
}

struct RgbaImage {
    TIFFRGBAImage img{};
    bool begun = false;
    ~RgbaImage() {
        if (begun) TIFFRGBAImageEnd(&img);
    }
};

// Sets up libtiff's RGBA reading of the directory; false with a reason when it cannot render it.
bool BeginRgba(TIFF* tif, ImgType type, RgbaImage& rgba, std::string& why) {
    char emsg[1024] = {};
    if (TIFFRGBAImageOK(tif, emsg) && (rgba.begun = TIFFRGBAImageBegin(&rgba.img, tif, 1, emsg))) return true;
    // Its refusals of a kind of picture begin so; anything else (memory) is said as it says it.
    const std::string_view said = emsg;
    if (said.empty() || said.starts_with("Sorry") || said.starts_with("Missing needed")) why = Unsupported(tif, type);
    else why = said;
    return false;
}

// Dots per inch from a resolution and its unit: inches as they are, centimetres converted, else 0.
int32_t DpiOf(uint16_t unit, float res) {
    float dpi = 0;
    if (unit == RESUNIT_INCH) dpi = res + 0.5f;
    else if (unit == RESUNIT_CENTIMETER) dpi = res * 2.54f + 0.5f;
    // Outside int32 the conversion would be undefined; such a value means nothing anyway.
    if (!std::isfinite(dpi) || dpi <= float(INT32_MIN) || dpi >= float(INT32_MAX)) return 0;
    return int32_t(dpi);
}

// A tag's value as bytes: count elements of the tag's stored size.
bool TagBytes(TIFF* tif, uint32_t tag, std::vector<uint8_t>& out) {
    uint32_t count = 0;
    const void* data = nullptr;
    if (!TIFFGetField(tif, tag, &count, &data) || !data || count == 0) return false;
    const TIFFField* field = TIFFFieldWithTag(tif, tag);
    const int width = field ? TIFFFieldSetGetSize(field) : 1;
    size_t n = 0;
    if (width <= 0 || !MulOk(count, size_t(width), n) || n > kMaxMetaBytes) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    out.assign(p, p + n);
    return true;
}

void ReadMetadata(TIFF* tif, const LoadJob& job, TDibImg& img) {
    std::vector<uint8_t> bytes;
    if (TagBytes(tif, TIFFTAG_ICCPROFILE, bytes)) SetDibBlock(img.Icc, bytes.data(), bytes.size());
    if (job.keepImgRes) {
        if (TagBytes(tif, TIFFTAG_RICHTIFFIPTC, bytes)) {
            // Stored as 32-bit words that libtiff put in the machine's order; the record is a byte
            // stream in the file's order.
            const TIFFField* field = TIFFFieldWithTag(tif, TIFFTAG_RICHTIFFIPTC);
            if (TIFFIsByteSwapped(tif) && field && TIFFFieldSetGetSize(field) == 4)
                for (size_t i = 0; i + 4 <= bytes.size(); i += 4) std::reverse(bytes.begin() + long(i), bytes.begin() + long(i + 4));
            SetDibBlock(img.ImgRes, bytes.data(), bytes.size());
        }
        if (!img.ImgRes && TagBytes(tif, TIFFTAG_PHOTOSHOP, bytes)) SetDibBlock(img.ImgRes, bytes.data(), bytes.size());
    }
    if (job.keepXmp && TagBytes(tif, TIFFTAG_XMLPACKET, bytes)) SetDibBlock(img.Xmp, bytes.data(), bytes.size());
}

// ---- The EXIF block: IFD0's descriptive tags and the EXIF and interoperability directories, copied
// out of the file with their values and offsets rewritten to the block.

constexpr uint16_t kExifIfdTag = 34665;
constexpr uint16_t kInteropIfdTag = 40965;
constexpr uint16_t kIfd0Tags[] = {270, 271, 272, 274, 305, 306, 315, 33432, kExifIfdTag, kInteropIfdTag};
constexpr uint8_t kTypeSize[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

struct Order {
    bool big = false;
    uint16_t U16(const uint8_t* p) const { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }
    uint32_t U32(const uint8_t* p) const {
        return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    void Put16(uint8_t* p, uint16_t v) const {
        p[big ? 0 : 1] = uint8_t(v >> 8);
        p[big ? 1 : 0] = uint8_t(v);
    }
    void Put32(uint8_t* p, uint32_t v) const {
        for (int i = 0; i < 4; ++i) p[big ? i : 3 - i] = uint8_t(v >> (24 - 8 * i));
    }
};

// A value's bytes: its count times its type's size (BigTIFF's 8-byte types included); 0 for a type
// that libtiff does not read either.
uint64_t ValueBytes(uint16_t type, uint64_t count) {
    const uint64_t size = type < std::size(kTypeSize) ? kTypeSize[type] : type >= 16 && type <= 18 ? 8 : 0;
    uint64_t bytes = 0;
    return __builtin_mul_overflow(count, size, &bytes) ? UINT64_MAX : bytes;
}

// Where the values of the first directory start that are larger than a directory may read, classic
// TIFF or BigTIFF; nothing for a file whose directory does not read.
std::vector<uint64_t> OversizedValues(ByteReader& in) {
    std::vector<uint64_t> out;
    uint8_t header[16] = {};
    if (!in.Seek(0) || in.ReadUpTo(header, sizeof header) < 8) return out;
    Order o;
    if (header[0] == 'M' && header[1] == 'M') o.big = true;
    else if (header[0] != 'I' || header[1] != 'I') return out;
    const uint16_t version = o.U16(header + 2);
    if (version != 42 && version != 43) return out;
    const bool bigTiff = version == 43;
    const auto u64 = [&](const uint8_t* p) {
        return o.big ? uint64_t(o.U32(p)) << 32 | o.U32(p + 4) : uint64_t(o.U32(p + 4)) << 32 | o.U32(p);
    };
    const uint64_t ifd = bigTiff ? u64(header + 8) : o.U32(header + 4);
    uint8_t countBytes[8] = {};
    const size_t countSize = bigTiff ? 8 : 2;
    if (!in.Seek(ifd) || in.ReadUpTo(countBytes, countSize) < countSize) return out;
    // libtiff reads no more entries than this either.
    const uint64_t count = std::min<uint64_t>(bigTiff ? u64(countBytes) : o.U16(countBytes), 65535);
    const size_t entrySize = bigTiff ? 20 : 12;
    std::vector<uint8_t> entries(size_t(std::min<uint64_t>(count, in.Left() / entrySize)) * entrySize);
    entries.resize(in.ReadUpTo(entries.data(), entries.size()) / entrySize * entrySize);
    for (size_t at = 0; at < entries.size(); at += entrySize) {
        const uint8_t* e = entries.data() + at;
        const uint64_t bytes = ValueBytes(o.U16(e + 2), bigTiff ? u64(e + 4) : o.U32(e + 4));
        if (bytes > kMaxDirectoryBytes) out.push_back(bigTiff ? u64(e + 12) : o.U32(e + 8));
    }
    return out;
}

struct Entry {
    uint8_t raw[12];               // tag, type, count, value or offset: as in the file
    std::vector<uint8_t> outside;  // the value when it does not fit in the entry
};

bool IsPointer(const Order& o, const Entry& e) {
    const uint16_t type = o.U16(e.raw + 2);
    return o.U32(e.raw + 4) == 1 && (type == 4 || type == 13);
}

// Reads the directory at offset, keeping the entries that `keep` accepts and whose values lie inside
// the file. budget: bytes of values still allowed in the block.
template <class Keep>
std::vector<Entry> ReadDir(ByteReader& in, const Order& o, uint64_t offset, size_t& budget, Keep keep) {
    std::vector<Entry> out;
    if (!in.Seek(offset)) return out;
    uint8_t countBytes[2];
    if (in.Read(countBytes, 2) < 2) return out;
    const uint16_t n = o.U16(countBytes);
    if (offset + 2 + uint64_t(n) * 12 > in.Size()) return out;
    std::vector<uint8_t> dir(size_t(n) * 12);
    in.Read(dir.data(), dir.size());
    for (uint16_t i = 0; i < n; ++i) {
        Entry e;
        std::memcpy(e.raw, dir.data() + size_t(i) * 12, 12);
        const uint16_t tag = o.U16(e.raw), type = o.U16(e.raw + 2);
        if (type >= 14 || !keep(tag)) continue;
        if ((tag == kExifIfdTag || tag == kInteropIfdTag) && !IsPointer(o, e)) continue;
        const uint64_t size = uint64_t(o.U32(e.raw + 4)) * kTypeSize[type];
        if (size > 4) {
            const uint64_t at = o.U32(e.raw + 8);
            // A value outside the file, or past what the block may hold, drops its entry.
            if (at + size > in.Size() || size > budget) continue;
            budget -= size_t(size);
            e.outside.resize(size_t(size));
            in.Seek(at);
            in.Read(e.outside.data(), e.outside.size());
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Appends a directory and its outside values; returns the block offset of each entry.
std::vector<size_t> AppendDir(std::vector<uint8_t>& block, const Order& o, const std::vector<Entry>& entries) {
    const size_t dir = block.size();
    block.resize(dir + 2 + entries.size() * 12 + 4);
    o.Put16(block.data() + dir, uint16_t(entries.size()));
    std::vector<size_t> at;
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t pos = dir + 2 + i * 12;
        at.push_back(pos);
        std::memcpy(block.data() + pos, entries[i].raw, 12);
        if (entries[i].outside.empty()) continue;
        if (block.size() % 2) block.push_back(0);  // values start on a word boundary
        o.Put32(block.data() + pos + 8, uint32_t(block.size()));
        block.insert(block.end(), entries[i].outside.begin(), entries[i].outside.end());
    }
    return at;
}

void BuildTiffExif(ByteReader& in, TDibBlock& out) {
    out.reset();
    uint8_t header[8];
    if (!in.Seek(0) || in.Read(header, 8) < 8) return;
    Order o;
    if (header[0] == 'M' && header[1] == 'M') o.big = true;
    else if (header[0] != 'I' || header[1] != 'I') return;
    if (o.U16(header + 2) != 42) return;

    size_t budget = kMaxMetaBytes;
    const auto ifd0Tag = [](uint16_t tag) { return std::find(std::begin(kIfd0Tags), std::end(kIfd0Tags), tag) != std::end(kIfd0Tags); };
    const auto anyTag = [](uint16_t) { return true; };
    std::vector<Entry> ifd0 = ReadDir(in, o, o.U32(header + 4), budget, ifd0Tag);

    std::vector<uint8_t> block(header, header + 8);
    o.Put32(block.data() + 4, 8);
    const std::vector<size_t> ifd0At = AppendDir(block, o, ifd0);
    // Each pointer entry gets its directory appended and its value set to the new offset. The
    // interoperability directory is usually pointed at from the EXIF directory, so that pointer is
    // followed there too.
    for (size_t i = 0; i < ifd0.size(); ++i) {
        const uint16_t tag = o.U16(ifd0[i].raw);
        if (tag != kExifIfdTag && tag != kInteropIfdTag) continue;
        const std::vector<Entry> sub = ReadDir(in, o, o.U32(ifd0[i].raw + 8), budget, anyTag);
        o.Put32(block.data() + ifd0At[i] + 8, uint32_t(block.size()));
        const std::vector<size_t> subAt = AppendDir(block, o, sub);
        if (tag != kExifIfdTag) continue;
        for (size_t j = 0; j < sub.size(); ++j) {
            if (o.U16(sub[j].raw) != kInteropIfdTag || !IsPointer(o, sub[j])) continue;
            const std::vector<Entry> interop = ReadDir(in, o, o.U32(sub[j].raw + 8), budget, anyTag);
            o.Put32(block.data() + subAt[j] + 8, uint32_t(block.size()));
            AppendDir(block, o, interop);
        }
    }
    SetDibBlock(out, block.data(), block.size());
}

// An alpha plane in which every pixel is opaque is no alpha at all.
void DropOpaqueAlpha(TDibImg& img) {
    if (img.HasAlpha() && std::all_of(img.Alpha.begin(), img.Alpha.end(), [](uint8_t a) { return a == 255; })) {
        img.Alpha.clear();
        img.Alpha.shrink_to_fit();
    }
}

// libtiff reads the first uncompressed tile of a picture only into a raw buffer of exactly one tile:
// its own buffer is rounded up and fails that check unless the file is mapped, and a mapped file is
// read by no call that a stop could end. False when memory runs out.
bool GiveExactTileBuffer(TIFF* tif, std::vector<uint8_t>& buffer) {
    const tmsize_t tileBytes = TIFFTileSize(tif);
    // A size libtiff cannot give leaves its own buffer, and the tile read fails with its message.
    if (tileBytes <= 0 || tileBytes > kMaxLibraryAlloc) return true;
    try {
        buffer.resize(size_t(tileBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    TIFFReadBufferSetup(tif, buffer.data(), tileBytes);
    return true;
}

// Strips taller than a band (a picture stored as one strip, typically) are read row by row: libtiff
// decodes a strip in parts as the rows are asked for, and its own pixel routine converts each row, so
// neither the strip nor a band of it is ever held whole. Only for contiguous samples that are not
// subsampled, where one decoded row is one row of pixels.
bool CanReadByRows(TIFF* tif, const TIFFRGBAImage& rgba) {
    return !TIFFIsTiled(tif) && rgba.isContig && rgba.put.contig && rgba.photometric != PHOTOMETRIC_YCBCR;
}

// Rows in file order into the picture: `flipped` when the file's first row is the bottom one; libtiff's
// right-to-left orientations mirrored as its RGBA reading does.
bool ReadByRows(const ByteReader& in, TIFF* tif, TIFFRGBAImage& rgba, uint32_t width, uint32_t height, bool flipped,
                const ReduceSampler& sampler, TDibImg& img) {
    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    if (lineBytes <= 0 || size_t(lineBytes) > kMaxBandBytes) return false;
    std::vector<uint8_t> line;
    std::vector<uint32_t> pixels;
    try {
        line.resize(size_t(lineBytes));
        pixels.resize(width);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint16_t o = rgba.orientation;
    const bool mirrored = o == ORIENTATION_TOPRIGHT || o == ORIENTATION_BOTRIGHT || o == ORIENTATION_RIGHTTOP ||
                          o == ORIENTATION_RIGHTBOT;
    for (uint32_t i = 0; i < height; ++i) {
        if (in.Stopped() || TIFFReadScanline(tif, line.data(), i, 0) < 0) return false;
        const uint32_t fromTop = flipped ? height - 1 - i : i;
        const int32_t k = sampler.OutRowOf(int32_t(height - 1 - fromTop));
        if (k < 0) continue;
        rgba.put.contig(&rgba, pixels.data(), 0, i, width, 1, 0, 0, line.data());
        if (mirrored) std::reverse(pixels.begin(), pixels.end());
        sampler.PutRow(img, k, RowOrder::BottomFirst, reinterpret_cast<const uint8_t*>(pixels.data()), PixelFormat::Rgba32);
    }
    return true;
}

}  // namespace

bool LoadTiff(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    TiffIo io;
    io.in = &in;
    TiffHandles h;
    if (!MakeTiffOptions(h, io.message)) {
        why = "out of memory";
        return false;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(h.opts, kMaxLibraryAlloc);
    auto fail = [&](const char* fallback) {
        if (!StopsHere(in, why)) why = io.message[0] ? io.message : fallback;
        return false;
    };
    io.oversized = OversizedValues(in);
    if (StopsHere(in, why)) return false;
    io.directoryLeft = kMaxDirectoryBytes;
    h.tif = TIFFClientOpenExt("image", "rm", &io, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                              UnmapProc, h.opts);
    io.directoryLeft = UINT64_MAX;
    if (!h.tif) return fail("not a TIFF file");

    uint32_t width = 0, height = 0;
    TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &height);
    uint16_t unit = RESUNIT_INCH;
    float xRes = 0, yRes = 0;
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_XRESOLUTION, &xRes);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_YRESOLUTION, &yRes);

    if (!job.skipMeta) {
        ReadMetadata(h.tif, job, img);
        if (job.keepExif) BuildTiffExif(in, img.Exif);
    }

    ReduceSampler sampler;
    if (!StartPicture(job, width, height, DpiOf(unit, xRes), DpiOf(unit, yRes), img, sampler, why)) return false;
    // Begun for a size-only read too, so that it refuses what the whole load would: some kinds of
    // picture are refused only as the RGBA reading begins.
    RgbaImage rgba;
    if (!BeginRgba(h.tif, job.type, rgba, why)) return false;
    if (job.infoOnly) return true;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_COMPRESSION, &compression);
    if (TIFFIsTiled(h.tif) && compression == COMPRESSION_NONE && !GiveExactTileBuffer(h.tif, io.rawTile)) {
        why = "out of memory";
        return false;
    }

    // Without alpha samples every pixel comes out opaque: no plane for them.
    if (rgba.img.alpha != 0 && !img.AllocAlpha()) {
        why = "out of memory";
        return false;
    }
    rgba.img.req_orientation = ORIENTATION_TOPLEFT;
    // With this request libtiff flips a band upside down exactly for these orientations.
    const uint16_t orient = rgba.img.orientation;
    const bool flipped = orient == ORIENTATION_BOTRIGHT || orient == ORIENTATION_BOTLEFT ||
                         orient == ORIENTATION_RIGHTBOT || orient == ORIENTATION_LEFTBOT;

    // Bands of whole strips (or tile rows), so libtiff decodes each strip once.
    uint32_t unitRows = 0;
    if (TIFFIsTiled(h.tif)) TIFFGetField(h.tif, TIFFTAG_TILELENGTH, &unitRows);
    else TIFFGetFieldDefaulted(h.tif, TIFFTAG_ROWSPERSTRIP, &unitRows);
    unitRows = std::clamp<uint32_t>(unitRows, 1, height);
    const size_t rowBytes = size_t(width) * 4;
    if (size_t(unitRows) * rowBytes > kBandBytes && CanReadByRows(h.tif, rgba.img)) {
        if (!ReadByRows(in, h.tif, rgba.img, width, height, flipped, sampler, img)) return fail("TIFF cannot be decoded");
        DropOpaqueAlpha(img);
        return true;
    }
    const uint32_t wanted = uint32_t(std::max<size_t>(1, kBandBytes / rowBytes));
    const uint32_t bandRows = std::min(height, std::max(unitRows, wanted / unitRows * unitRows));
    if (size_t(bandRows) * rowBytes > std::min(kMaxBandBytes, job.maxPictureBytes)) {
        why = "TIFF strips too large";
        return false;
    }
    // Not cleared: libtiff fills every row of a band it decodes, and a band it fails on is not used.
    std::unique_ptr<uint8_t[]> raster(new (std::nothrow) uint8_t[size_t(bandRows) * rowBytes]);
    if (!raster) {
        why = "out of memory";
        return false;
    }

    // Band by band; damaged data, a file cut short included, fails the load.
    for (uint32_t top = 0; top < height; top += bandRows) {
        if (StopsHere(in, why)) return false;
        const uint32_t n = std::min(bandRows, height - top);
        rgba.img.row_offset = int(top);
        rgba.img.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba.img, reinterpret_cast<uint32_t*>(raster.get()), width, n))
            return fail("TIFF cannot be decoded");
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t fileRow = top + (flipped ? n - 1 - i : i);
            const uint32_t fromTop = flipped ? height - 1 - fileRow : fileRow;
            const int32_t k = sampler.OutRowOf(int32_t(height - 1 - fromTop));
            if (k >= 0) sampler.PutRow(img, k, RowOrder::BottomFirst, raster.get() + size_t(i) * rowBytes, PixelFormat::Rgba32);
        }
    }
    DropOpaqueAlpha(img);
    return true;
}

}  // namespace OrbImgUt
