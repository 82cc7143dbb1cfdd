#pragma once
// What the JPEG-2000 reader and writer share of OpenJPEG: its handles, released together, and the
// message handlers that keep the codec's last error for the reason a caller gets.
#include <openjpeg.h>

#include <cstdio>
#include <cstring>

namespace OrbImgUt {

struct OpjHandles {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    ~OpjHandles() {
        if (image) opj_image_destroy(image);
        if (codec) opj_destroy_codec(codec);
        if (stream) opj_stream_destroy(stream);
    }
};

constexpr size_t kOpjMessageBytes = 256;

// Errors go into `message` without their line end; warnings and information are dropped.
inline void SetOpjHandlers(opj_codec_t* codec, char (&message)[kOpjMessageBytes]) {
    const auto keep = [](const char* msg, void* user) {
        auto* out = static_cast<char*>(user);
        std::snprintf(out, kOpjMessageBytes, "%s", msg);
        const size_t n = std::strlen(out);
        if (n > 0 && out[n - 1] == '\n') out[n - 1] = 0;
    };
    const auto quiet = [](const char*, void*) {};
    opj_set_error_handler(codec, keep, message);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_info_handler(codec, quiet, nullptr);
}

}  // namespace OrbImgUt
