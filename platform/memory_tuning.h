#pragma once
#include <cstddef>

namespace platform {
// Keeps freed screen-sized bitmaps in the heap, the main one and the decode workers' alike,
// instead of returning them to the system, so the next page's photos do not pay for fresh page
// faults.
void KeepLargeImageBlocks();
// On while the show is in its gallery, whose decodes come a few at a time and end up as
// textures: a freed bitmap goes back to the system at once, whichever heap it came from (the
// workers' heaps keep theirs past ReturnFreedMemory otherwise). Off, the heaps keep freed
// bitmaps as above.
void ReturnFreedImageBlocksAtOnce(bool on);
// Hands the freed memory the heaps keep back to the system: for the end of a burst of decodes
// (a gallery's pictures all hung, the photo window closed), after which that much is not needed
// again soon.
void ReturnFreedMemory();
// Asks for huge pages under a block of at least 32 MiB (a whole camera photo), which always has a
// mapping of its own: faulted in and handed back 2 MiB at a time, a page of nine such photos goes
// back to the system at the end of the show in a few milliseconds rather than in tens. A smaller
// block, or a system without them, is left as it is.
void AdviseHugePages(void* block, size_t bytes);
}  // namespace platform
