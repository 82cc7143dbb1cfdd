#include "platform/memory_tuning.h"

#include <malloc.h>

namespace platform {

void KeepLargeImageBlocks() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // A fixed mmap threshold also fixes the trim threshold at its small default, and each worker's
    // arena then hands a freed page of photos back to the system only to fault it in again on
    // the next page: measured, that doubled the time of the workers' decodes.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace platform
