#include "platform/memory_tuning.h"

#include <malloc.h>

namespace platform {

void KeepLargeImageBlocks() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}

}  // namespace platform
