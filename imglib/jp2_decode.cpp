#include "imglib/jp2_decode.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imglib/jp2_header.h"
#include "imglib/opj_common.h"
#include "imglib/palette.h"
#include "imglib/reduce_rule.h"

namespace OrbImgUt {

namespace {

// What the library reads at a time.
constexpr OPJ_SIZE_T kStreamChunk = OPJ_J2K_STREAM_CHUNK_SIZE;

struct OpjIo {
    std::span<const uint8_t> file;
    uint64_t pos = 0;
    std::vector<uint64_t> cutPsot;  // where lengths of cut-short tile-parts are, in order: read as 0
    char message[kOpjMessageBytes] = {};
};

// The library asks again after a read of nothing, for ever: the end of the data is -1 to it.
OPJ_SIZE_T ReadFn(void* buf, OPJ_SIZE_T n, void* user) {
    auto* io = static_cast<OpjIo*>(user);
    if (io->pos >= io->file.size()) return OPJ_SIZE_T(-1);
    const uint64_t from = io->pos;
    const size_t got = size_t(std::min<uint64_t>(n, io->file.size() - from));
    std::memcpy(buf, io->file.data() + from, got);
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
    if (pos < 0 || uint64_t(pos) > io->file.size()) return OPJ_FALSE;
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

// The length fields of tile-parts that claim to run past the end of the file. The library would
// allocate the length a tile-part claims however little of it the file holds; read as 0, the length
// means "up to the end of the data", which is what arrived. Found by scanning for SOT markers, as the
// library itself resynchronises on markers; packet data never holds 0xFF followed by 0x90 or more.
std::vector<uint64_t> CutTileParts(std::span<const uint8_t> file, uint64_t codeStream) {
    constexpr size_t kSot = 10;  // SOT, Lsot, Isot, Psot, TPsot, TNsot
    constexpr size_t kMaxCut = 65536;
    std::vector<uint64_t> out;
    for (uint64_t i = codeStream; i + kSot <= file.size() && out.size() < kMaxCut; ++i) {
        const uint8_t* m = file.data() + i;
        if (m[0] != 0xFF || m[1] != 0x90 || m[2] != 0 || m[3] != 10) continue;
        const uint64_t psot = uint64_t(m[6]) << 24 | uint64_t(m[7]) << 16 | uint64_t(m[8]) << 8 | m[9];
        if (i + psot > file.size()) out.push_back(i + 6);
    }
    return out;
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

}  // namespace

uint64_t Jp2WorkingBytes(uint64_t decodedBytes, uint64_t fileBytes) {
    // Beside the components: the code stream, copied once, and the tile and code-block structures,
    // which a real picture keeps to a fraction of its decoded size.
    return decodedBytes + decodedBytes / 2 + fileBytes + (uint64_t{96} << 20);
}

bool DecodeJp2(std::span<const uint8_t> file, const Jp2Decode& job, const Jp2Rows& rows, Jp2Picture& pic,
               std::string& why) {
    OPJ_CODEC_FORMAT format;
    if (IsJp2File(file))
        format = OPJ_CODEC_JP2;
    else if (IsJ2kCodeStream(file))
        format = OPJ_CODEC_J2K;
    else {
        why = "not a JPEG-2000 file";
        return false;
    }
    OpjIo io;
    io.file = file;
    io.cutPsot = CutTileParts(file, std::min<uint64_t>(job.codeStream, file.size()));
    OpjHandles h;
    h.stream = opj_stream_create(kStreamChunk, OPJ_TRUE);
    h.codec = opj_create_decompress(format);
    if (!h.stream || !h.codec) {
        why = "out of memory";
        return false;
    }
    opj_stream_set_read_function(h.stream, ReadFn);
    opj_stream_set_skip_function(h.stream, SkipFn);
    opj_stream_set_seek_function(h.stream, SeekFn);
    opj_stream_set_user_data(h.stream, &io, nullptr);
    opj_stream_set_user_data_length(h.stream, file.size());
    SetOpjHandlers(h.codec, io.message);
    const auto fail = [&](const char* fallback) {
        why = io.message[0] ? io.message : fallback;
        return false;
    };
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    // Not strict: a cut-short code stream decodes what arrived.
    if (!opj_setup_decoder(h.codec, &params) || !opj_decoder_set_strict_mode(h.codec, OPJ_FALSE) ||
        !opj_codec_set_threads(h.codec, 0) || !opj_read_header(h.stream, h.codec, &h.image) || !h.image)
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
    while (factor <= halvings && DecodedBytes(im, factor) > std::min(kMaxJp2DecodedBytes, job.maxPictureBytes)) ++factor;
    if (factor > halvings) {
        why = "JPEG-2000 too large to decode";
        return false;
    }
    if (factor > 0 && !opj_set_decoded_resolution_factor(h.codec, factor)) return fail("JPEG-2000 cannot be reduced");
    if (job.limitMemory && !job.limitMemory(Jp2WorkingBytes(DecodedBytes(im, factor), file.size()))) {
        why = "image decoder cannot limit its memory";
        return false;
    }
    if (!opj_decode(h.codec, h.stream, h.image)) return fail("JPEG-2000 cannot be decoded");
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
    DibGeometry geom;
    if (!CheckDibSize(outW, outH, 24, geom, why)) return false;
    if (geom.total > job.maxPictureBytes) {
        why = "image too large";
        return false;
    }
    uint8_t* const out = rows(outW, outH);
    if (!out) {
        why = "picture larger than its header said";
        return false;
    }
    pic = {outW, outH, int32_t(fileW), int32_t(fileH)};
    const ReduceSampler sampler(int32_t(srcW), int32_t(srcH), outW, outH);
    const std::vector<int32_t>& cols = sampler.Columns();
    for (int32_t k = 0; k < sampler.OutH(); ++k) {
        const uint64_t y = uint64_t(sampler.SourceRow(k));
        uint8_t* px = out + size_t(sampler.DibRow(k, RowOrder::TopFirst)) * geom.rowBytes;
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

}  // namespace OrbImgUt
