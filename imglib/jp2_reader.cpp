#include "imglib/jp2_reader.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/child_load.h"
#include "imglib/image_limits.h"
#include "imglib/opj_common.h"
#include "imglib/palette.h"
#include "imglib/ppm_reader.h"
#include "imglib/sun_reader.h"

namespace OrbImgUt {

namespace {

// The decoder holds every component whole; above this it decodes a lower resolution level.
constexpr uint64_t kMaxDecodedBytes = uint64_t{512} << 20;
// What the library reads at a time: the size of a whole read, and of a size-only read, which needs the
// main header only.
constexpr OPJ_SIZE_T kStreamChunk = OPJ_J2K_STREAM_CHUNK_SIZE;
constexpr OPJ_SIZE_T kHeaderChunk = 16 * 1024;

struct OpjIo {
    ByteReader* in = nullptr;
    uint64_t pos = 0;
    std::vector<uint64_t> cutPsot;  // where lengths of cut-short tile-parts are, in order: read as 0
    char message[kOpjMessageBytes] = {};
};

// The library asks again after a read of nothing, for ever: the end of the data, a stopped load or a
// failing disk alike, is -1 to it.
OPJ_SIZE_T ReadFn(void* buf, OPJ_SIZE_T n, void* user) {
    auto* io = static_cast<OpjIo*>(user);
    if (io->pos >= io->in->Size()) return OPJ_SIZE_T(-1);
    io->in->Seek(io->pos);
    const uint64_t from = io->pos;
    const size_t got = io->in->Read(buf, size_t(std::min<uint64_t>(n, io->in->Size() - io->pos)));
    if (got == 0) return OPJ_SIZE_T(-1);
    io->pos += got;
    auto cut = std::lower_bound(io->cutPsot.begin(), io->cutPsot.end(), from > 3 ? from - 3 : 0);
    for (; cut != io->cutPsot.end() && *cut < from + got; ++cut)
        for (uint64_t at = *cut; at < *cut + 4; ++at)
            if (at >= from && at < from + got) static_cast<uint8_t*>(buf)[at - from] = 0;
    return got;
}

OPJ_OFF_T SkipFn(OPJ_OFF_T n, void* user) {
    auto* io = static_cast<OpjIo*>(user);
    if (n < 0 && uint64_t(-n) > io->pos) return -1;
    io->pos = uint64_t(OPJ_OFF_T(io->pos) + n);
    return n;
}

OPJ_BOOL SeekFn(OPJ_OFF_T pos, void* user) {
    auto* io = static_cast<OpjIo*>(user);
    if (pos < 0 || uint64_t(pos) > io->in->Size()) return OPJ_FALSE;
    io->pos = uint64_t(pos);
    return OPJ_TRUE;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
uint64_t CeilShift(uint64_t a, uint32_t r) { return (a + (uint64_t{1} << r) - 1) >> r; }

// What the decoded components would hold at resolution factor r.
uint64_t DecodedBytes(const opj_image_t& im, uint32_t r) {
    uint64_t total = 0;
    for (uint32_t c = 0; c < im.numcomps; ++c) {
        const opj_image_comp_t& comp = im.comps[c];
        const uint64_t w = CeilShift(CeilDiv(im.x1, comp.dx) - CeilDiv(im.x0, comp.dx), r);
        const uint64_t h = CeilShift(CeilDiv(im.y1, comp.dy) - CeilDiv(im.y0, comp.dy), r);
        total += w * h * 4;
    }
    return total;
}

// The picture size a code stream's SIZ marker gives, read before the library sets up its tiles, so a
// file claiming a picture past the side cap costs nothing. The code stream starts at `at`.
bool SizSize(ByteReader& in, uint64_t at, int64_t& w, int64_t& h) {
    in.Seek(at);
    if (in.U16BE() != 0xFF4F || in.U16BE() != 0xFF51) return false;
    in.Skip(4);  // Lsiz, Rsiz
    const uint32_t x1 = in.U32BE(), y1 = in.U32BE(), x0 = in.U32BE(), y0 = in.U32BE();
    w = int64_t(x1) - x0;
    h = int64_t(y1) - y0;
    return !in.Short();
}

// The length fields of tile-parts that claim to run past the end of the file. The library would
// allocate the length a tile-part claims however little of it the file holds; read as 0, the length
// means "up to the end of the data", which is what arrived. Found by scanning for SOT markers, as the
// library itself resynchronises on markers; packet data never holds 0xFF followed by 0x90 or more.
std::vector<uint64_t> CutTileParts(ByteReader& in, uint64_t codeStream) {
    constexpr size_t kBlock = 64 * 1024, kSot = 10;  // SOT, Lsot, Isot, Psot, TPsot, TNsot
    std::vector<uint64_t> out;
    std::vector<uint8_t> block(kBlock + kSot);
    for (uint64_t at = codeStream; at < in.Size() && out.size() < 65536; at += kBlock) {
        in.Seek(at);
        const size_t got = in.Read(block.data(), block.size());
        if (got == 0) break;
        for (size_t i = 0; i < std::min(got, kBlock); ++i) {
            const uint8_t* m = block.data() + i;
            if (m[0] != 0xFF || m[1] != 0x90 || m[2] != 0 || m[3] != 10 || i + kSot > got) continue;
            const uint64_t psot = uint64_t(m[6]) << 24 | uint64_t(m[7]) << 16 | uint64_t(m[8]) << 8 | m[9];
            if (at + i + psot > in.Size()) out.push_back(at + i + 6);
        }
    }
    return out;
}

// Where the code stream of a JP2 file starts: the data of its top-level "jp2c" box.
bool FindCodeStream(ByteReader& in, uint64_t& at) {
    uint64_t pos = 0;
    for (int box = 0; box < 64 && pos + 8 <= in.Size(); ++box) {
        in.Seek(pos);
        uint64_t length = in.U32BE();
        const uint32_t type = in.U32BE();
        uint64_t header = 8;
        if (length == 1) {
            length = uint64_t(in.U32BE()) << 32 | in.U32BE();
            header = 16;
        }
        if (type == 0x6A703263) {  // "jp2c"
            at = pos + header;
            return true;
        }
        if (length < header) return false;  // 0 runs to the end of the file, where no code stream follows
        pos += length;
    }
    return false;
}

// The number of times the picture can be halved: one less than the fewest resolution levels of any
// component.
uint32_t Halvings(opj_codec_t* codec, uint32_t comps) {
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info) return 0;
    uint32_t levels = 33;
    if (info->m_default_tile_info.tccp_info)
        for (uint32_t c = 0; c < comps; ++c) levels = std::min(levels, info->m_default_tile_info.tccp_info[c].numresolutions);
    opj_destroy_cstr_info(&info);
    return levels > 0 && levels <= 33 ? levels - 1 : 0;
}

// One component as the picture sees it: its samples at any picture position, 0..max.
struct Plane {
    const opj_image_comp_t* comp;
    int64_t offset;  // added to signed samples
    int64_t max;
    uint64_t srcW, srcH;

    int64_t At(uint64_t x, uint64_t y) const {
        const uint64_t cx = std::min<uint64_t>(x * comp->w / srcW, comp->w - 1);
        const uint64_t cy = std::min<uint64_t>(y * comp->h / srcH, comp->h - 1);
        return std::clamp<int64_t>(int64_t(comp->data[cy * comp->w + cx]) + offset, 0, max);
    }
};

// YCbCr to RGB at the components' precision, as the JPEG-2000 colour spaces define it.
void YccToRgb(int64_t y, int64_t cb, int64_t cr, int64_t max, int64_t rgb[3]) {
    const int64_t half = (max + 1) / 2;
    cb -= half;
    cr -= half;
    rgb[0] = std::clamp<int64_t>(y + int64_t(1.402 * double(cr)), 0, max);
    rgb[1] = std::clamp<int64_t>(y - int64_t(0.344 * double(cb) + 0.714 * double(cr)), 0, max);
    rgb[2] = std::clamp<int64_t>(y + int64_t(1.772 * double(cb)), 0, max);
}

bool Decode(ByteReader& in, OPJ_CODEC_FORMAT format, const LoadJob& job, TDibImg& img, std::string& why) {
    uint64_t codeStream = 0;
    int64_t sizW = 0, sizH = 0;
    const bool sized = (format == OPJ_CODEC_J2K || FindCodeStream(in, codeStream)) && SizSize(in, codeStream, sizW, sizH);
    // The picture it would make is checked before the library sets up anything for it.
    const ReducedSize early = ReduceToFit(sizW, sizH, job.maxW, job.maxH);
    if (sized && (!CheckSourceSize(sizW, sizH, why) || !CheckPictureSize(job, early.w, early.h, 24, why))) return false;
    // A load that may be stopped decodes in a child process (child_load.h), whatever the picture's
    // size: the library decodes a tile without a read in between, for seconds at a camera's size,
    // which only ending a process can stop; and a file that crashes or hangs the library there ends
    // the child alone. Its picture's memory is sized from the header.
    if (!job.infoOnly && in.Stoppable()) {
        if (sized) return LoadInChild(in, job, early.w, early.h, img, why);
        why = "JPEG-2000 header cannot be read";
        return false;
    }
    OpjIo io;
    io.in = &in;
    if (!job.infoOnly) io.cutPsot = CutTileParts(in, codeStream);
    OpjHandles h;
    h.stream = opj_stream_create(job.infoOnly ? kHeaderChunk : kStreamChunk, OPJ_TRUE);
    h.codec = opj_create_decompress(format);
    if (!h.stream || !h.codec) {
        why = "out of memory";
        return false;
    }
    opj_stream_set_read_function(h.stream, ReadFn);
    opj_stream_set_skip_function(h.stream, SkipFn);
    opj_stream_set_seek_function(h.stream, SeekFn);
    opj_stream_set_user_data(h.stream, &io, nullptr);
    opj_stream_set_user_data_length(h.stream, in.Size());
    SetOpjHandlers(h.codec, io.message);
    auto fail = [&](const char* fallback) {
        if (!StopsHere(in, why)) why = io.message[0] ? io.message : fallback;
        return false;
    };
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    // Not strict: a cut-short code stream decodes what arrived.
    if (!opj_setup_decoder(h.codec, &params) || !opj_decoder_set_strict_mode(h.codec, OPJ_FALSE) ||
        !opj_codec_set_threads(h.codec, 0) ||
        !opj_read_header(h.stream, h.codec, &h.image) || !h.image)
        return fail("JPEG-2000 header cannot be read");

    const opj_image_t& im = *h.image;
    if (im.numcomps < 1 || im.x1 <= im.x0 || im.y1 <= im.y0) {
        why = "image has no pixels";
        return false;
    }
    const int64_t fileW = int64_t(im.x1) - im.x0, fileH = int64_t(im.y1) - im.y0;
    if (!CheckSourceSize(fileW, fileH, why)) return false;
    const uint32_t used = std::min<uint32_t>(im.numcomps, 3);
    for (uint32_t c = 0; c < used; ++c)
        if (im.comps[c].prec < 1 || im.comps[c].prec > 31) {
            why = "unsupported JPEG-2000 sample precision";
            return false;
        }
    if (job.infoOnly) {
        img.FileWidth = int32_t(fileW);
        img.FileHeight = int32_t(fileH);
        return true;
    }
    // A picture reduced while loading is decoded at the lowest resolution level that still reaches
    // its reduced size, then sampled; so a large picture never exists at full size. Past the memory
    // cap the level is lowered further.
    const ReducedSize size = ReduceToFit(fileW, fileH, job.maxW, job.maxH);
    const uint32_t halvings = Halvings(h.codec, im.numcomps);
    const auto levelSize = [&](uint32_t r) {
        return std::pair{CeilShift(im.x1, r) - CeilShift(im.x0, r), CeilShift(im.y1, r) - CeilShift(im.y0, r)};
    };
    uint32_t factor = 0;
    while (size.reduced && factor < halvings && levelSize(factor + 1).first >= uint64_t(size.w) &&
           levelSize(factor + 1).second >= uint64_t(size.h))
        ++factor;
    while (DecodedBytes(im, factor) > std::min<uint64_t>(kMaxDecodedBytes, job.maxPictureBytes)) ++factor;
    if (factor > halvings) {
        why = "JPEG-2000 too large to decode";
        return false;
    }
    if (factor > 0 && !opj_set_decoded_resolution_factor(h.codec, factor)) return fail("JPEG-2000 cannot be reduced");
    // A stop during the reads leaves the library a cut-short stream, which it decodes as it is.
    if (!opj_decode(h.codec, h.stream, h.image) || StopsHere(in, why)) return fail("JPEG-2000 cannot be decoded");
    opj_end_decompress(h.codec, h.stream);  // damage after the picture does not matter

    const auto [srcW, srcH] = levelSize(factor);
    Plane planes[3];
    for (uint32_t c = 0; c < used; ++c) {
        const opj_image_comp_t& comp = im.comps[c];
        if (!comp.data || comp.w == 0 || comp.h == 0) {
            why = "JPEG-2000 component missing";
            return false;
        }
        const int64_t max = (int64_t{1} << comp.prec) - 1;
        planes[c] = {&comp, comp.sgnd ? (max + 1) / 2 : 0, max, srcW, srcH};
    }
    // A bare code stream does not name its colour space; chroma sampled more coarsely than luma says YCbCr.
    const bool ycc = used == 3 && planes[1].max == planes[0].max && planes[2].max == planes[0].max &&
                     (im.color_space == OPJ_CLRSPC_SYCC ||
                      (im.color_space == OPJ_CLRSPC_UNSPECIFIED && im.comps[0].dx == 1 && im.comps[0].dy == 1 &&
                       (im.comps[1].dx > 1 || im.comps[1].dy > 1)));

    // Decoded at a lower level only for the memory cap, the picture cannot be larger than what was decoded.
    const int32_t outW = int32_t(std::min<uint64_t>(uint64_t(size.w), srcW));
    const int32_t outH = int32_t(std::min<uint64_t>(uint64_t(size.h), srcH));
    if (!CheckPictureSize(job, outW, outH, 24, why)) return false;
    if (!img.CreateDib(outW, outH, 0, 0)) {
        why = "out of memory";
        return false;
    }
    img.FileWidth = int32_t(fileW);
    img.FileHeight = int32_t(fileH);
    const ReduceSampler sampler(int32_t(srcW), int32_t(srcH), outW, outH);

    const std::vector<int32_t>& cols = sampler.Columns();
    for (int32_t k = 0; k < sampler.OutH(); ++k) {
        if (StopsHere(in, why)) return false;
        const uint64_t y = uint64_t(sampler.SourceRow(k));
        uint8_t* px = img.Row(sampler.DibRow(k, RowOrder::TopFirst));
        for (int32_t j = 0; j < sampler.OutW(); ++j, px += 3) {
            const uint64_t x = uint64_t(cols[size_t(j)]);
            if (used < 3) {
                px[0] = px[1] = px[2] = ScaleTo8(uint64_t(planes[0].At(x, y)), uint64_t(planes[0].max));
                continue;
            }
            int64_t rgb[3] = {planes[0].At(x, y), planes[1].At(x, y), planes[2].At(x, y)};
            if (ycc) YccToRgb(rgb[0], rgb[1], rgb[2], planes[0].max, rgb);
            for (int c = 0; c < 3; ++c) px[2 - c] = ScaleTo8(uint64_t(rgb[c]), uint64_t(planes[c].max));
        }
    }
    return true;
}

std::array<uint8_t, 12> Head(ByteReader& in) {
    std::array<uint8_t, 12> head{};
    in.Seek(0);
    in.Read(head.data(), head.size());
    in.Seek(0);
    return head;
}

}  // namespace

bool IsJp2File(std::span<const uint8_t> head) {
    static constexpr uint8_t kSig[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    return head.size() >= 12 && std::equal(kSig, kSig + 12, head.begin());
}

bool IsJ2kCodeStream(std::span<const uint8_t> head) {
    return head.size() >= 4 && head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51;
}

bool LoadJp2(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    const auto head = Head(in);
    if (IsJp2File(head)) return Decode(in, OPJ_CODEC_JP2, job, img, why);
    if (IsJ2kCodeStream(head)) return Decode(in, OPJ_CODEC_J2K, job, img, why);
    why = "not a JPEG-2000 file";
    return false;
}

bool LoadDetected(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    const auto head = Head(in);
    if (IsPnm(head)) return LoadPnm(in, job, img, why);
    if (IsSunRaster(head)) return LoadSunRaster(in, job, img, why);
    if (IsJp2File(head) || IsJ2kCodeStream(head)) return LoadJp2(in, job, img, why);
    why = "unknown image format";
    return false;
}

}  // namespace OrbImgUt
