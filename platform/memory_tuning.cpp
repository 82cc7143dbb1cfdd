#include "platform/memory_tuning.h"

#include <malloc.h>

namespace platform {

namespace {
constexpr int kKeptBytes = 64 * 1024 * 1024, kReturnedBytes = 1024 * 1024;
}

void KeepLargeImageBlocks() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // A fixed mmap threshold also fixes the trim threshold at its small default, and each worker's
    // arena then hands a freed page of photos back to the system only to fault it in again on
    // the next page: measured, that doubled the time of the workers' decodes.
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
#endif
}

void ReturnFreedImageBlocksAtOnce(bool on) {
#if defined(__GLIBC__)
    // A worker's heap gives back its free top only when a free reaches it beyond this threshold;
    // malloc_trim leaves such tops alone.
    mallopt(M_TRIM_THRESHOLD, on ? kReturnedBytes : kKeptBytes);
#else
    (void)on;
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace platform
