/*
 * Decodes a JPEG-2000 file or bare code stream with OpenJPEG into 24-bit blue-green-red rows that
 * the caller supplies. DecodeJp2 first plans the decode from the headers: the resolution factor,
 * the reduced size and the memory it will take. It then connects OpenJPEG's stream callbacks to an
 * OpjIo reading from a Jp2Source, and checks the library's header against the planned coding
 * before decoding at the planned factor. The first one to three components are sampled into the
 * rows through Plane and ReduceSampler, and converted from YCbCr when the components call for it.
 */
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

// Stream state shared by ReadFn, SkipFn and SeekFn through the user-data pointer; it must outlive
// the stream.
struct OpjIo {
    const Jp2Source* file = nullptr;
    uint64_t pos = 0;
    // Sorted file offsets of 4-byte Psot fields; ReadFn zeroes them, and the standard reads a Psot
    // of 0 as running to the end of the code stream.
    const std::vector<uint64_t>* cutPsot = nullptr;  // lengths of cut-short tile-parts: read as 0
    char message[kOpjMessageBytes] = {};
};

// The library asks again after a read of nothing, for ever: the end of the data is -1 to it.
OPJ_SIZE_T ReadFn(void* buf, OPJ_SIZE_T n, void* user) {
    auto* io = static_cast<OpjIo*>(user);
    const uint64_t from = io->pos;
    // This read starts at the stream position that SkipFn and SeekFn keep in pos.
    const size_t got = io->file->ReadAt(from, static_cast<uint8_t*>(buf), n);
    if (got == 0) return OPJ_SIZE_T(-1);
    io->pos += got;
    // A field may start up to 3 bytes before this read; for example, a read from 100 with a field
    // at 98 still has to zero bytes 100 and 101.
    auto cut = std::lower_bound(io->cutPsot->begin(), io->cutPsot->end(), from > 3 ? from - 3 : 0);
    for (; cut != io->cutPsot->end() && *cut < from + got; ++cut)
        for (uint64_t at = *cut; at < *cut + 4; ++at)
            if (at >= from && at < from + got) static_cast<uint8_t*>(buf)[at - from] = 0;
    return got;
}

// Skips back past the start are refused with -1; forward skips only move pos.
OPJ_OFF_T SkipFn(OPJ_OFF_T n, void* user) {
    auto* io = static_cast<OpjIo*>(user);
    if (n < 0 && uint64_t(-n) > io->pos) return -1;
    io->pos = uint64_t(OPJ_OFF_T(io->pos) + n);
    return n;
}

OPJ_BOOL SeekFn(OPJ_OFF_T pos, void* user) {
    auto* io = static_cast<OpjIo*>(user);
    // A position equal to Size is accepted: it is the end of the data.
    if (pos < 0 || uint64_t(pos) > io->file->Size()) return OPJ_FALSE;
    io->pos = uint64_t(pos);
    return OPJ_TRUE;
}

// One component as the picture sees it: its samples at any picture position, 0..max.
struct Plane {
    const opj_image_comp_t* comp;
    // Half the range; for example, a signed 8-bit sample of -128 becomes 0.
    int64_t offset;  // added to signed samples
    int64_t max;
    uint64_t srcW, srcH;

    // Scales a picture position into the component's grid; for example, with srcW 1000 and a
    // component 500 wide, x 999 maps to column 499.
    int64_t At(uint64_t x, uint64_t y) const {
        const uint64_t cx = std::min<uint64_t>(x * comp->w / srcW, comp->w - 1);
        const uint64_t cy = std::min<uint64_t>(y * comp->h / srcH, comp->h - 1);
        return std::clamp<int64_t>(int64_t(comp->data[cy * comp->w + cx]) + offset, 0, max);
    }
};

// YCbCr to RGB at the components' precision, as the JPEG-2000 colour spaces define it.
void YccToRgb(int64_t y, int64_t cb, int64_t cr, int64_t max, int64_t rgb[3]) {
    // The chroma midpoint; 8-bit samples give 128.
    const int64_t half = (max + 1) / 2;
    cb -= half;
    cr -= half;
    // y, cb and cr are copies, so rgb may be the same array they came from, as DecodeJp2 passes
    // it.
    rgb[0] = std::clamp<int64_t>(y + int64_t(1.402 * double(cr)), 0, max);
    rgb[1] = std::clamp<int64_t>(y - int64_t(0.344 * double(cb) + 0.714 * double(cr)), 0, max);
    rgb[2] = std::clamp<int64_t>(y + int64_t(1.772 * double(cb)), 0, max);
}

}  // namespace

bool DecodeJp2(std::span<const uint8_t> file, const Jp2Decode& job, const Jp2Rows& rows, Jp2Picture& pic,
               std::string& why) {
    // Wraps the bytes as a Jp2Source and decodes them the same way.
    return DecodeJp2(Jp2Bytes(file), job, rows, pic, why);
}

bool DecodeJp2(const Jp2Source& file, const Jp2Decode& job, const Jp2Rows& rows, Jp2Picture& pic, std::string& why) {
    Jp2Plan plan;
    if (!PlanJp2Decode(file, job.maxW, job.maxH, job.maxPictureBytes, job.codeStream, plan, why)) return false;
    const Jp2Coding& coding = plan.coding;
    const bool container = plan.container;
    const ReducedSize& size = plan.size;
    const uint32_t factor = plan.factor;
    const uint64_t takes = plan.takes;
    const auto levelSize = [&](uint32_t r) { return Jp2LevelSize(coding, r); };
    // Asked before the library runs, so a refused memory limit costs no decoding.
    if (job.limitMemory && !job.limitMemory(takes)) {
        why = "image decoder cannot limit its memory";
        return false;
    }

    OpjIo io;
    io.file = &file;
    io.cutPsot = &coding.cutTileParts;
    OpjHandles h;
    // OPJ_TRUE makes this an input stream.
    h.stream = opj_stream_create(kStreamChunk, OPJ_TRUE);
    h.codec = opj_create_decompress(container ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!h.stream || !h.codec) {
        why = "out of memory";
        return false;
    }
    opj_stream_set_read_function(h.stream, ReadFn);
    opj_stream_set_skip_function(h.stream, SkipFn);
    opj_stream_set_seek_function(h.stream, SeekFn);
    opj_stream_set_user_data(h.stream, &io, nullptr);
    opj_stream_set_user_data_length(h.stream, file.Size());
    SetOpjHandlers(h.codec, io.message);
    // Prefers the library's own message, which SetOpjHandlers collects in io.message.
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
    // The library reads the same SIZ marker segment; a picture other than the one counted above is
    // not decoded.
    if (im.numcomps != coding.comps.size() || im.x0 != coding.x0 || im.y0 != coding.y0 || im.x1 != coding.x1 ||
        im.y1 != coding.y1) {
        why = "JPEG-2000 header cannot be read";
        return false;
    }
    // Only the first three components are looked at, so only their precision is checked.
    const uint32_t used = std::min<uint32_t>(im.numcomps, 3);
    for (uint32_t c = 0; c < used; ++c)
        if (im.comps[c].prec < 1 || im.comps[c].prec > 31) {
            why = "unsupported JPEG-2000 sample precision";
            return false;
        }
    if (factor > 0 && !opj_set_decoded_resolution_factor(h.codec, factor)) return fail("JPEG-2000 cannot be reduced");
    if (!opj_decode(h.codec, h.stream, h.image)) return fail("JPEG-2000 cannot be decoded");
    opj_end_decompress(h.codec, h.stream);  // damage after the picture does not matter

    // The size of the level actually decoded, which is the grid that Plane::At scales from.
    const auto [srcW, srcH] = levelSize(factor);
    Plane planes[3];
    for (uint32_t c = 0; c < used; ++c) {
        const opj_image_comp_t& comp = im.comps[c];
        if (!comp.data || comp.w == 0 || comp.h == 0) {
            why = "JPEG-2000 component missing";
            return false;
        }
        // For example, a precision of 12 gives 4095.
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
    // 24 bits per pixel gives the row stride and total that are checked against the cap.
    if (!CheckDibSize(outW, outH, 24, geom, why)) return false;
    if (geom.total > job.maxPictureBytes) {
        why = "image too large";
        return false;
    }
    // The callback may refuse with null, and then nothing is written.
    uint8_t* const out = rows(outW, outH);
    if (!out) {
        why = "picture larger than its header said";
        return false;
    }
    // The file size comes from the SIZ extents, not from the decoded level.
    pic = {outW, outH, int32_t(coding.x1 - coding.x0), int32_t(coding.y1 - coding.y0)};
    const ReduceSampler sampler(int32_t(srcW), int32_t(srcH), outW, outH);
    const std::vector<int32_t>& cols = sampler.Columns();
    for (int32_t k = 0; k < sampler.OutH(); ++k) {
        const uint64_t y = uint64_t(sampler.SourceRow(k));
        uint8_t* px = out + size_t(sampler.DibRow(k, RowOrder::TopFirst)) * geom.rowBytes;
        for (int32_t j = 0; j < sampler.OutW(); ++j, px += 3) {
            const uint64_t x = uint64_t(cols[size_t(j)]);
            if (used < 3) {
                // With fewer than three components, the first component is repeated as grey.
                px[0] = px[1] = px[2] = ScaleTo8(uint64_t(planes[0].At(x, y)), uint64_t(planes[0].max));
                continue;
            }
            int64_t rgb[3] = {planes[0].At(x, y), planes[1].At(x, y), planes[2].At(x, y)};
            if (ycc) YccToRgb(rgb[0], rgb[1], rgb[2], planes[0].max, rgb);
            // Red goes to px[2] and blue to px[0]; each component is scaled by its own max.
            for (int c = 0; c < 3; ++c) px[2 - c] = ScaleTo8(uint64_t(rgb[c]), uint64_t(planes[c].max));
        }
    }
    return true;
}

}  // namespace OrbImgUt
