#include "core/decode_pool.h"

#include <QThread>
#include <algorithm>

#include "core/TAlbumPage.h"

namespace {

struct SharedPool : QThreadPool {
    // At least a page's nine photos at once: on eight processors a ninth decode waiting for a free
    // thread would double the page's time, where the scheduler shares nine among eight.
    SharedPool() { setMaxThreadCount(std::max(kPageSlots, QThread::idealThreadCount())); }
};

}  // namespace

QThreadPool& SharedDecodePool() {
    static SharedPool pool;
    return pool;
}
