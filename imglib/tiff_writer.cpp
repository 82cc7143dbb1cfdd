#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "imglib/img_save.h"
#include "imglib/tiff_common.h"

namespace OrbImgUt {

namespace {

constexpr uint16_t kExifIfdTag = 34665;
constexpr uint16_t kInteropIfdTag = 40965;
constexpr uint16_t kOrientationTag = 274;
// The descriptive IFD0 tags carried from an EXIF block as text.
constexpr uint16_t kTextTags[] = {270, 271, 272, 305, 306, 315, 33432};
constexpr uint16_t kAscii = 2, kShort = 3, kLong = 4, kUndefined = 7, kIfd = 13;

// A file in memory that libtiff writes through its client procedures.
struct TiffOut {
    std::vector<uint8_t>* data = nullptr;
    uint64_t pos = 0;
    char message[kTiffMessageBytes] = {};
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
    auto* o = static_cast<TiffOut*>(h);
    if (n <= 0 || o->pos >= o->data->size()) return 0;
    const size_t got = std::min(size_t(n), size_t(o->data->size() - o->pos));
    std::memcpy(buf, o->data->data() + o->pos, got);
    o->pos += got;
    return tmsize_t(got);
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t n) {
    auto* o = static_cast<TiffOut*>(h);
    if (n < 0) return -1;
    try {
        if (o->pos + uint64_t(n) > o->data->size()) o->data->resize(size_t(o->pos + uint64_t(n)));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(o->data->data() + o->pos, buf, size_t(n));
    o->pos += uint64_t(n);
    return n;
}

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto* o = static_cast<TiffOut*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = o->pos;
    else if (whence == SEEK_END) base = o->data->size();
    if (off > UINT64_MAX - base) return toff_t(-1);
    o->pos = base + off;
    return o->pos;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<TiffOut*>(h)->data->size(); }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// ---- The EXIF block (a TIFF header and its directories) read with bounds, whatever its byte order.

// Bytes of one element of each TIFF type, and the unit its byte order applies to.
constexpr uint8_t kTypeSize[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
constexpr uint8_t kTypeUnit[14] = {0, 1, 1, 2, 4, 4, 1, 1, 2, 4, 4, 4, 8, 4};

class ExifBlock {
public:
    explicit ExifBlock(const std::vector<uint8_t>& b) : m_b(b) {
        m_ok = b.size() >= 8 && ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'));
        m_big = m_ok && b[0] == 'M';
        m_ok = m_ok && U16(2) == 42;
    }
    bool Ok() const { return m_ok; }
    bool Has(uint64_t at, uint64_t n) const { return at <= m_b.size() && n <= m_b.size() - at; }
    uint16_t U16(uint64_t at) const {
        if (!Has(at, 2)) return 0;
        const uint8_t* p = m_b.data() + at;
        return m_big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t U32(uint64_t at) const {
        if (!Has(at, 4)) return 0;
        const uint8_t* p = m_b.data() + at;
        return m_big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // Bytes at..at+n converted to little-endian, element unit by unit.
    void PutLittle(std::vector<uint8_t>& out, uint64_t at, uint64_t n, int unit) const {
        const uint8_t* p = m_b.data() + at;
        for (uint64_t i = 0; i < n; i += uint64_t(unit))
            for (int k = 0; k < unit; ++k) out.push_back(p[i + uint64_t(m_big ? unit - 1 - k : k)]);
    }

    struct Entry {
        uint16_t tag = 0, type = 0;
        uint32_t count = 0;
        uint64_t valueAt = 0;  // where the value's bytes are in the block
        uint64_t size = 0;     // their number; 0 for a type this block cannot size
    };
    // The entries of the directory at offset, each with its value inside the block; others are left out.
    std::vector<Entry> Directory(uint64_t offset) const {
        std::vector<Entry> out;
        const uint16_t n = U16(offset);
        if (!Has(offset + 2, uint64_t(n) * 12)) return out;
        for (uint16_t i = 0; i < n; ++i) {
            const uint64_t at = offset + 2 + uint64_t(i) * 12;
            Entry e{U16(at), U16(at + 2), U32(at + 4), at + 8, 0};
            if (e.type >= 1 && e.type <= 13) {
                e.size = uint64_t(e.count) * kTypeSize[e.type];
                if (e.size > 4) e.valueAt = U32(at + 8);
                if (!Has(e.valueAt, e.size)) continue;
            }
            out.push_back(e);
        }
        return out;
    }
    // The offset a pointer entry (one LONG or IFD) holds; 0 for any other entry.
    uint32_t Pointer(const Entry& e) const {
        return e.count == 1 && (e.type == kLong || e.type == kIfd) ? U32(e.valueAt) : 0;
    }
    // A text value up to its first NUL.
    std::string Text(const Entry& e) const {
        const char* p = reinterpret_cast<const char*>(m_b.data() + e.valueAt);
        return std::string(p, strnlen(p, size_t(e.size)));
    }

private:
    const std::vector<uint8_t>& m_b;
    bool m_ok = false;
    bool m_big = false;
};

void SetLE16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
}
void SetLE32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
}
uint32_t LE32(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

// Appends a directory of the block to the little-endian file, its values after it; returns where
// it starts. An entry of a type the block cannot size becomes one LONG. With `nested`, a pointer to
// the interoperability directory gets that directory appended too and points at it.
uint32_t AppendDirectory(std::vector<uint8_t>& file, const ExifBlock& exif, uint64_t offset, bool nested) {
    const std::vector<ExifBlock::Entry> entries = exif.Directory(offset);
    const size_t dir = file.size();
    file.resize(dir + 2 + entries.size() * 12 + 4, 0);
    SetLE16(file, dir, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const ExifBlock::Entry& e = entries[i];
        const size_t at = dir + 2 + i * 12;
        SetLE16(file, at, e.tag);
        if (e.size == 0 && (e.type < 1 || e.type > 13)) {
            SetLE16(file, at + 2, kLong);
            SetLE32(file, at + 4, 1);
            SetLE32(file, at + 8, exif.U32(e.valueAt));
            continue;
        }
        SetLE16(file, at + 2, e.type);
        SetLE32(file, at + 4, e.count);
        std::vector<uint8_t> value;
        exif.PutLittle(value, e.valueAt, e.size, kTypeUnit[e.type]);
        if (value.size() <= 4) {
            std::copy(value.begin(), value.end(), file.begin() + long(at + 8));
            continue;
        }
        if (file.size() % 2) file.push_back(0);
        SetLE32(file, at + 8, uint32_t(file.size()));
        file.insert(file.end(), value.begin(), value.end());
    }
    if (!nested) return uint32_t(dir);
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t target = exif.Pointer(entries[i]);
        if (entries[i].tag != kInteropIfdTag || target == 0) continue;
        if (file.size() % 2) file.push_back(0);
        SetLE32(file, dir + 2 + i * 12 + 8, AppendDirectory(file, exif, target, false));
    }
    return uint32_t(dir);
}

// Points the file's IFD0 entry for the EXIF directory at `offset`. False when there is none.
bool PointExifEntry(std::vector<uint8_t>& file, uint32_t offset) {
    const uint32_t ifd0 = LE32(file, 4);
    if (uint64_t(ifd0) + 2 > file.size()) return false;
    const uint16_t n = uint16_t(file[ifd0] | file[ifd0 + 1] << 8);
    if (uint64_t(ifd0) + 2 + uint64_t(n) * 12 > file.size()) return false;
    for (uint16_t i = 0; i < n; ++i) {
        const size_t at = ifd0 + 2 + size_t(i) * 12;
        if ((file[at] | file[at + 1] << 8) != kExifIfdTag) continue;
        SetLE32(file, at + 8, offset);
        return true;
    }
    return false;
}

// Sets the IFD0 tags of the EXIF block on the directory being written; returns where the block's
// EXIF directory is (0: none).
uint32_t SetExifTags(TIFF* tif, const ExifBlock& exif) {
    uint32_t exifDir = 0;
    for (const ExifBlock::Entry& e : exif.Directory(exif.U32(4))) {
        if (e.tag == kExifIfdTag) {
            exifDir = exif.Pointer(e);
        } else if (e.tag == kOrientationTag && e.type == kShort && e.count >= 1) {
            const uint16_t v = exif.U16(e.valueAt);
            if (v >= ORIENTATION_TOPLEFT && v <= ORIENTATION_LEFTBOT) TIFFSetField(tif, TIFFTAG_ORIENTATION, v);
        } else if ((e.type == kAscii || e.type == kUndefined) &&
                   std::find(std::begin(kTextTags), std::end(kTextTags), e.tag) != std::end(kTextTags)) {
            TIFFSetField(tif, e.tag, exif.Text(e).c_str());
        }
    }
    return exifDir;
}

}  // namespace

bool WriteTiff(const SaveJob& job, std::vector<uint8_t>& out, std::string& why) {
    const uint32_t compression = job.type == ImgType::Dng ? uint32_t(COMPRESSION_JPEG) : job.tiffCompression;
    if (compression > 0xFFFF || !TIFFIsCODECConfigured(uint16_t(compression))) {
        why = "TIFF compression " + std::to_string(compression) + " is not available";
        return false;
    }
    out.clear();
    TiffOut sink;
    sink.data = &out;
    TiffHandles h;
    if (!MakeTiffOptions(h, sink.message)) {
        why = "out of memory";
        return false;
    }
    auto fail = [&](const char* fallback) {
        why = sink.message[0] ? sink.message : fallback;
        out.clear();
        return false;
    };
    h.tif = TIFFClientOpenExt("image", "wl", &sink, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, NoMap,
                              NoUnmap, h.opts);
    if (!h.tif) return fail("TIFF cannot be encoded");
    TIFF* tif = h.tif;
    const SaveRect& r = job.rect;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(r.w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(r.h));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(job.img->XRes));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(job.img->YRes));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    if (compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, job.quality);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    if (const auto* icc = job.Icc()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc->size()), icc->data());
    uint32_t exifDir = 0;
    std::optional<ExifBlock> exif;
    if (const auto* bytes = job.Exif()) exif.emplace(*bytes);
    if (exif && exif->Ok()) {
        exifDir = SetExifTags(tif, *exif);
        // A placeholder that gets the appended directory's offset once the file is complete.
        if (exifDir) TIFFSetField(tif, TIFFTAG_EXIFIFD, uint64_t(0));
    }
    sink.message[0] = 0;

    std::vector<uint8_t> rgb(size_t(r.w) * 3);
    for (int32_t y = 0; y < r.h; ++y) {
        const uint8_t* p = job.Row(y);
        for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = p[i + 2], rgb[i + 1] = p[i + 1], rgb[i + 2] = p[i];
        if (TIFFWriteScanline(tif, rgb.data(), uint32_t(y), 0) != 1) return fail("TIFF cannot be encoded");
    }
    if (!TIFFWriteDirectory(tif)) return fail("TIFF cannot be encoded");
    TIFFClose(tif);
    h.tif = nullptr;
    if (sink.message[0]) return fail("TIFF cannot be encoded");

    if (exifDir) {
        if (out.size() % 2) out.push_back(0);
        if (out.size() > UINT32_MAX || !PointExifEntry(out, AppendDirectory(out, *exif, exifDir, true)))
            return fail("EXIF directory cannot be written");
    }
    return true;
}

}  // namespace OrbImgUt
