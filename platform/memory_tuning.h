#pragma once
namespace platform {
// Keeps freed screen-sized bitmaps in the heap, the main one and the decode workers' alike,
// instead of returning them to the system, so the next page's photos do not pay for fresh page
// faults.
void KeepLargeImageBlocks();
}  // namespace platform
