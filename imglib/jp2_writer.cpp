/*
 * Encodes a SaveJob's blue-green-red rows as a three-component 8-bit sRGB JPEG-2000 image, a JP2
 * file or a bare code stream depending on job.type. The result goes into a byte vector that grows
 * as it is written. OpjOut is the stream's user data: WriteFn grows the vector and copies at pos,
 * while SkipFn and SeekFn only move pos, so the library can go back and rewrite earlier bytes. The
 * image is filled first, then the encoder parameters are set, then the codec and stream are made,
 * and setup, start, encode and end run in that order.
 */
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "imglib/img_save.h"
#include "imglib/opj_common.h"

namespace OrbImgUt {

namespace {

// A file in memory that OpenJPEG writes through its stream callbacks.
struct OpjOut {
    std::vector<uint8_t>* data = nullptr;
    uint64_t pos = 0;
    char message[kOpjMessageBytes] = {};
};

OPJ_SIZE_T WriteFn(void* buf, OPJ_SIZE_T n, void* user) {
    auto* o = static_cast<OpjOut*>(user);
    try {
        // Grows only, and zero-fills any gap left by a seek; for example, pos 10, n 20 and size 15
        // grow the vector to 30.
        if (o->pos + n > o->data->size()) o->data->resize(size_t(o->pos + n));
    } catch (const std::bad_alloc&) {
        // -1 reports the write as failed to the library.
        return OPJ_SIZE_T(-1);
    }
    std::memcpy(o->data->data() + o->pos, buf, n);
    o->pos += n;
    return n;
}

OPJ_OFF_T SkipFn(OPJ_OFF_T n, void* user) {
    auto* o = static_cast<OpjOut*>(user);
    if (n < 0 && uint64_t(-n) > o->pos) return -1;
    o->pos = uint64_t(OPJ_OFF_T(o->pos) + n);
    return n;
}

OPJ_BOOL SeekFn(OPJ_OFF_T pos, void* user) {
    // A seek past the current size is allowed; the next write grows the vector to reach it.
    if (pos < 0) return OPJ_FALSE;
    static_cast<OpjOut*>(user)->pos = uint64_t(pos);
    return OPJ_TRUE;
}

}  // namespace

bool WriteJp2(const SaveJob& job, std::vector<uint8_t>& out, std::string& why) {
    out.clear();
    const SaveRect& r = job.rect;
    OpjHandles h;
    opj_image_cmptparm_t params[3];
    // Zeroing leaves the component offsets at 0.
    std::memset(params, 0, sizeof params);
    for (opj_image_cmptparm_t& p : params) {
        p.dx = p.dy = 1;
        p.w = OPJ_UINT32(r.w);
        p.h = OPJ_UINT32(r.h);
        p.prec = 8;
        p.sgnd = 0;
    }
    h.image = opj_image_create(3, params, OPJ_CLRSPC_SRGB);
    if (!h.image) {
        why = "out of memory";
        return false;
    }
    // The image area is 0..w by 0..h.
    h.image->x1 = OPJ_UINT32(r.w);
    h.image->y1 = OPJ_UINT32(r.h);
    for (int32_t y = 0; y < r.h; ++y) {
        const uint8_t* p = job.Row(y);
        const size_t at = size_t(y) * size_t(r.w);
        for (int32_t x = 0; x < r.w; ++x, p += 3) {
            // The stored order is blue, green, red, so bytes 2 and 0 swap places to make RGB
            // components.
            h.image->comps[0].data[at + size_t(x)] = p[2];
            h.image->comps[1].data[at + size_t(x)] = p[1];
            h.image->comps[2].data[at + size_t(x)] = p[0];
        }
    }

    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    // Each further resolution level halves the picture; OpenJPEG refuses levels below one pixel.
    const int32_t shortSide = std::min(r.w, r.h);
    cp.numresolution = 1;
    while (cp.numresolution < 6 && (shortSide >> cp.numresolution) >= 1) ++cp.numresolution;
    cp.tcp_numlayers = 1;
    cp.cp_disto_alloc = 1;
    // Lossless is a rate of 0. A quality q asks for q percent of the uncompressed size, which is
    // a compression ratio of 100 / q.
    cp.tcp_rates[0] = job.j2kLossless || job.quality > 99 ? 0.0f : 100.0f / float(job.quality);

    OpjOut sink;
    sink.data = &out;
    h.codec = opj_create_compress(job.type == ImgType::Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    // OPJ_FALSE makes this an output stream.
    h.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    if (!h.codec || !h.stream) {
        why = "out of memory";
        return false;
    }
    SetOpjHandlers(h.codec, sink.message);
    opj_stream_set_write_function(h.stream, WriteFn);
    opj_stream_set_skip_function(h.stream, SkipFn);
    opj_stream_set_seek_function(h.stream, SeekFn);
    opj_stream_set_user_data(h.stream, &sink, nullptr);
    if (!opj_setup_encoder(h.codec, &cp, h.image) || !opj_start_compress(h.codec, h.image, h.stream) ||
        !opj_encode(h.codec, h.stream) || !opj_end_compress(h.codec, h.stream)) {
        why = sink.message[0] ? sink.message : "JPEG-2000 cannot be encoded";
        // Partial output from a failed encode is not kept.
        out.clear();
        return false;
    }
    return true;
}

}  // namespace OrbImgUt
