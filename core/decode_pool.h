#pragma once
// The one pool of worker threads that decodes photos for the show's pages, the page decoded
// ahead, the photo window and the gallery's pictures: the same few workers, and so the same few
// heaps, which keep the bitmaps one use frees for the next.
#include <QThreadPool>

QThreadPool& SharedDecodePool();
