#include "platform/memory_tuning.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace platform {

namespace {
constexpr int kKeptBytes = 64 * 1024 * 1024, kReturnedBytes = 1024 * 1024;
// Blocks from here on come from a mapping of their own: the mmap threshold KeepLargeImageBlocks
// sets, and the most glibc's own threshold ever grows to.
constexpr size_t kOwnMappingBytes = size_t(32) * 1024 * 1024;
constexpr uintptr_t kHugePage = uintptr_t(2) * 1024 * 1024;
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

void AdviseHugePages(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    if (!block || bytes < kOwnMappingBytes) return;
    const uintptr_t first = (uintptr_t(block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (uintptr_t(block) + bytes) & ~(kHugePage - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace platform
