#pragma once
// What the TIFF reader and writer share of libtiff: its handles, released together, and open
// options whose message handlers keep the last error for the reason a caller gets.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

namespace OrbImgUt {

struct TiffHandles {
    TIFFOpenOptions* opts = nullptr;
    TIFF* tif = nullptr;
    ~TiffHandles() {
        if (tif) TIFFClose(tif);
        if (opts) TIFFOpenOptionsFree(opts);
    }
};

constexpr size_t kTiffMessageBytes = 512;

// Makes the open options, with errors going into `message` and warnings dropped. False when memory
// runs out.
inline bool MakeTiffOptions(TiffHandles& h, char (&message)[kTiffMessageBytes]) {
    h.opts = TIFFOpenOptionsAlloc();
    if (!h.opts) return false;
    const auto keep = [](TIFF*, void* user, const char*, const char* fmt, va_list ap) {
        std::vsnprintf(static_cast<char*>(user), kTiffMessageBytes, fmt, ap);
        return 1;
    };
    const auto quiet = [](TIFF*, void*, const char*, const char*, va_list) { return 1; };
    TIFFOpenOptionsSetErrorHandlerExtR(h.opts, keep, message);
    TIFFOpenOptionsSetWarningHandlerExtR(h.opts, quiet, nullptr);
    return true;
}

}  // namespace OrbImgUt
