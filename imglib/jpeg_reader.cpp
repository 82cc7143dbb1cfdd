#include "imglib/jpeg_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "imglib/TDibImg.h"
#include "imglib/byte_reader.h"
#include "imglib/image_limits.h"

namespace OrbImgUt {

namespace {

// A progressive file can repeat scans over the whole picture; past this many it is refused rather
// than decoded for minutes.
constexpr int kMaxScans = 500;
// Cap on what the decoder itself may hold (a progressive file keeps all its coefficients).
constexpr long kMaxDecoderBytes = 1L << 30;
constexpr size_t kInputChunk = 64 * 1024;
// A size-only read takes small bites: the segments it steps over are skipped by a seek past the
// bite they start in, so many large segments before the frame cost little reading.
constexpr size_t kHeaderChunk = 4 * 1024;
constexpr unsigned kMaxMarkerBytes = 0xFFFD;

// The error manager leads the struct so the library's err pointer leads back to the jump target.
struct Trap {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

Trap* TrapOf(j_common_ptr cinfo) { return reinterpret_cast<Trap*>(cinfo->err); }

void KeepMessage(j_common_ptr cinfo) { (*cinfo->err->format_message)(cinfo, TrapOf(cinfo)->message); }

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(TrapOf(cinfo)->jump, 1);
}

void CountScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        std::snprintf(TrapOf(cinfo)->message, JMSG_LENGTH_MAX, "JPEG has too many scans");
        std::longjmp(TrapOf(cinfo)->jump, 1);
    }
}

// Feeds the decoder from a ByteReader. At the end of the file (a read that comes back empty) it
// supplies an EOI marker, so a truncated file decodes what it has.
struct Source {
    jpeg_source_mgr pub;
    ByteReader* in;
    size_t chunk;  // bytes asked for at a time, at most the buffer's
    std::array<JOCTET, kInputChunk> buffer;
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    size_t n = src->in->ReadUpTo(src->buffer.data(), src->chunk);
    // Stopped or past its read limit: fail at once rather than decode the rest from nothing.
    if (n == 0 && (src->in->Stopped() || src->in->PastLimit())) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    if (n == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer.data();
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    if (count <= 0) return;
    if (size_t(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    src->in->Skip(uint64_t(count) - src->pub.bytes_in_buffer);
    src->pub.bytes_in_buffer = 0;
}

// Everything the library works on, in one place that outlives every trapped step.
struct Decoder {
    jpeg_decompress_struct cinfo{};
    Trap trap{};
    jpeg_progress_mgr progress{};
    std::unique_ptr<Source> source = std::make_unique<Source>();

    ~Decoder() { jpeg_destroy_decompress(&cinfo); }
};

struct HeaderArgs {
    jpeg_source_mgr* source;
    jpeg_progress_mgr* progress;
    bool saveIcc, saveComment, saveApp1, saveApp13;
};

// The trapped steps: libjpeg may jump out of any of them, so they hold nothing with a destructor.
void CreateStep(j_decompress_ptr cinfo, void*) { jpeg_create_decompress(cinfo); }

void HeaderStep(j_decompress_ptr cinfo, void* arg) {
    const auto* a = static_cast<const HeaderArgs*>(arg);
    cinfo->mem->max_memory_to_use = kMaxDecoderBytes;
    cinfo->src = a->source;
    cinfo->progress = a->progress;
    if (a->saveIcc) jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    if (a->saveComment) jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
    if (a->saveApp1) jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (a->saveApp13) jpeg_save_markers(cinfo, JPEG_APP0 + 13, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
}

void CalcStep(j_decompress_ptr cinfo, void*) { jpeg_calc_output_dimensions(cinfo); }
void StartStep(j_decompress_ptr cinfo, void*) { jpeg_start_decompress(cinfo); }
void FinishStep(j_decompress_ptr cinfo, void*) { jpeg_finish_decompress(cinfo); }

struct RowsArgs {
    uint8_t* bottomRow;  // memory row 0 of the DIB
    size_t stride;
    const ByteReader* in;
};

// Decodes straight into the DIB, top output row to the last memory row; stops between batches of
// rows once the input is stopped.
void RowsStep(j_decompress_ptr cinfo, void* arg) {
    const auto* a = static_cast<const RowsArgs*>(arg);
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW rows[kBatch];
    while (cinfo->output_scanline < cinfo->output_height && !a->in->Stopped()) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION n = std::min<JDIMENSION>(kBatch, cinfo->output_height - first);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = a->bottomRow + size_t(cinfo->output_height - 1 - (first + i)) * a->stride;
        if (jpeg_read_scanlines(cinfo, rows, n) == 0) break;
    }
}

// Runs one step; a fatal library error inside it lands here and gives false. No C++ object lives in
// this frame or in a step's, so the jump never skips a destructor.
bool Trapped(Trap* trap, void (*step)(j_decompress_ptr, void*), j_decompress_ptr cinfo, void* arg) {
    if (setjmp(trap->jump)) return false;
    step(cinfo, arg);
    return true;
}

bool StartsWithNoCase(const uint8_t* data, unsigned len, const char* sig, unsigned sigLen) {
    if (len < sigLen) return false;
    for (unsigned i = 0; i < sigLen; ++i) {
        const auto a = uint8_t(data[i]), b = uint8_t(sig[i]);
        if (a != b && !(std::isalpha(a) && std::tolower(a) == std::tolower(b))) return false;
    }
    return true;
}

constexpr char kIccSig[] = "ICC_PROFILE";                  // 11 characters
constexpr char kXmpSig[] = "http://ns.adobe.com/xap/1.0/";  // 28 characters and its NUL
constexpr unsigned kIccHeader = 14;

// The chunks of one ICC profile, by sequence number; a repeated number replaces the earlier chunk.
class IccChunks {
public:
    void Add(const uint8_t* data, unsigned len) {
        const uint8_t seq = data[12], count = data[13];
        if (!m_seen) {
            m_seen = true;
            m_valid = true;
            m_count = count;
        }
        if (count != m_count || seq == 0 || seq > count) {
            m_valid = false;
            return;
        }
        m_chunks[seq] = {data + kIccHeader, len - kIccHeader};
    }
    // The profile in sequence order; nothing for an invalid set or one with a number missing, since a
    // profile with a gap would be corrupt.
    bool Assemble(std::vector<uint8_t>& out) const {
        if (!m_valid || m_count == 0) return false;
        size_t total = 0;
        for (unsigned s = 1; s <= m_count; ++s) {
            if (!m_chunks[s].data) return false;
            total += m_chunks[s].len;
        }
        out.clear();
        out.reserve(total);
        for (unsigned s = 1; s <= m_count; ++s) out.insert(out.end(), m_chunks[s].data, m_chunks[s].data + m_chunks[s].len);
        return true;
    }

private:
    struct Chunk {
        const uint8_t* data = nullptr;
        unsigned len = 0;
    };
    std::array<Chunk, 256> m_chunks{};
    bool m_seen = false;
    bool m_valid = false;
    unsigned m_count = 0;
};

void SetBlockFrom(TDibBlock& block, const uint8_t* data, unsigned len) {
    if (!block) SetDibBlock(block, data, len);
}

// Copies the saved markers into the image's metadata blocks.
void ReadJpegMarkers(const jpeg_decompress_struct& cinfo, const LoadJob& job, TDibImg& img) {
    IccChunks icc;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        const uint8_t* d = m->data;
        const unsigned len = std::min<unsigned>(m->data_length, kMaxMarkerBytes);
        if (!d) continue;
        if (m->marker == JPEG_COM) {
            SetBlockFrom(img.Comment, d, len);
        } else if (m->marker == JPEG_APP0 + 13) {
            if (len >= 14 && StartsWithNoCase(d, len, "Photoshop ", 10)) SetBlockFrom(img.ImgRes, d + 14, len - 14);
        } else if (m->marker == JPEG_APP0 + 1 || m->marker == JPEG_APP0 + 2) {
            if (job.keepExif && len >= 6 && StartsWithNoCase(d, len, "Exif", 4)) {
                SetBlockFrom(img.Exif, d + 6, len - 6);
            } else if (m->marker == JPEG_APP0 + 2 && len > kIccHeader && StartsWithNoCase(d, len, kIccSig, 11)) {
                icc.Add(d, len);
            } else if (len > 14 && job.keepXmp && len >= 30 && StartsWithNoCase(d, len, kXmpSig, sizeof kXmpSig)) {
                SetBlockFrom(img.Xmp, d + sizeof kXmpSig, len - unsigned(sizeof kXmpSig));
            }
        }
    }
    std::vector<uint8_t> profile;
    if (!img.Icc && icc.Assemble(profile)) SetDibBlock(img.Icc, profile.data(), profile.size());
}

}  // namespace

int JpegScaleNum(int32_t w, int32_t h, int32_t maxW, int32_t maxH) {
    if (w <= 0 || h <= 0 || maxW <= 0 || maxH <= 0) return 8;
    const float a = float(w) / float(h);
    const float b = float(maxW) / float(maxH);
    const int32_t d = a >= b ? w : h;
    const int32_t m = a >= b ? maxW : maxH;
    if (d / 2 < m) return 8;
    if (d / 4 < m) return 4;
    if (d / 8 < m) return 2;
    return 1;
}

void JpegDpi(int unit, int xDensity, int yDensity, int32_t& xDpi, int32_t& yDpi) {
    if (unit == 2) {
        xDpi = int32_t(float(xDensity) * 2.54f + 0.5f);
        yDpi = int32_t(float(yDensity) * 2.54f + 0.5f);
    } else {
        xDpi = xDensity;
        yDpi = yDensity;
    }
}

bool LoadJpeg(ByteReader& in, const LoadJob& job, TDibImg& img, std::string& why) {
    Decoder dec;
    j_decompress_ptr cinfo = &dec.cinfo;
    Trap* trap = &dec.trap;
    cinfo->err = jpeg_std_error(&trap->mgr);
    trap->mgr.error_exit = JpegErrorExit;
    trap->mgr.output_message = KeepMessage;
    dec.progress.progress_monitor = CountScans;
    Source& src = *dec.source;
    src.in = &in;
    src.chunk = job.infoOnly ? kHeaderChunk : kInputChunk;
    src.pub.init_source = InitSource;
    src.pub.fill_input_buffer = FillInput;
    src.pub.skip_input_data = SkipInput;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = TermSource;

    const bool meta = !job.skipMeta;
    HeaderArgs header{&src.pub, &dec.progress, meta, meta && job.keepComment, meta && (job.keepXmp || job.keepExif),
                      meta && job.keepImgRes};
    auto fail = [&] {
        if (!StopsHere(in, why)) why = trap->message[0] ? trap->message : "JPEG cannot be decoded";
        return false;
    };
    if (!Trapped(trap, CreateStep, cinfo, nullptr) || !Trapped(trap, HeaderStep, cinfo, &header)) return fail();
    if (meta) ReadJpegMarkers(*cinfo, job, img);
    if (job.infoOnly) {
        img.FileWidth = int32_t(std::min<JDIMENSION>(cinfo->image_width, INT32_MAX));
        img.FileHeight = int32_t(std::min<JDIMENSION>(cinfo->image_height, INT32_MAX));
        return true;
    }

    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        why = "CMYK JPEG is not supported";
        return false;
    }
    const int32_t fileW = int32_t(cinfo->image_width);
    const int32_t fileH = int32_t(cinfo->image_height);
    // The picture cap applies to the scaled output; the decoder's own memory is capped above.
    if (!CheckSourceSize(fileW, fileH, why)) return false;
    cinfo->scale_num = unsigned(JpegScaleNum(fileW, fileH, job.maxW, job.maxH));
    cinfo->scale_denom = 8;
    cinfo->out_color_space = JCS_EXT_BGR;
    if (!Trapped(trap, CalcStep, cinfo, nullptr)) return fail();

    if (!CheckPictureSize(job, cinfo->output_width, cinfo->output_height, 24, why)) return false;
    int32_t xDpi = 0, yDpi = 0;
    JpegDpi(cinfo->density_unit, cinfo->X_density, cinfo->Y_density, xDpi, yDpi);
    if (!img.CreateDib(int32_t(cinfo->output_width), int32_t(cinfo->output_height), xDpi, yDpi)) {
        why = "out of memory";
        return false;
    }
    img.FileWidth = fileW;
    img.FileHeight = fileH;

    if (!Trapped(trap, StartStep, cinfo, nullptr)) return fail();
    if (cinfo->output_width != JDIMENSION(img.Width()) || cinfo->output_height != JDIMENSION(img.Height()) ||
        cinfo->output_components != 3) {
        why = "JPEG output differs from its header";
        return false;
    }
    RowsArgs rows{img.Pixels(), size_t(img.Stride()), &in};
    if (!Trapped(trap, RowsStep, cinfo, &rows) || StopsHere(in, why)) return fail();
    if (cinfo->output_scanline < cinfo->output_height) {
        why = "JPEG ended early";
        return false;
    }
    if (!Trapped(trap, FinishStep, cinfo, nullptr)) return fail();
    return true;
}

}  // namespace OrbImgUt
