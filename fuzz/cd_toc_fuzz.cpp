// CUE sheets read the way the CD source reads a drive: the table of contents of an image whose
// sheet is the input. The first two bytes give the length of the BIN beside it in sectors.
#include <QFile>
#include <QTemporaryDir>
#include <cdio/logging.h>
#include <cstdint>
#include <cstdlib>

#include "platform/cd_audio.h"

namespace {

constexpr uint64_t kDiscMs = 5998000;  // 100 minutes less the lead-in

void Silent(cdio_log_level_t, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const QString cue = dir.path() + "/disc.cue";
    static const QString bin = dir.path() + "/disc.bin";
    static const bool quiet = (cdio_log_set_handler(Silent), true);
    (void)quiet;
    if (size < 2) return 0;

    QFile sheet(cue), image(bin);
    if (!sheet.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        sheet.write(reinterpret_cast<const char*>(data + 2), qint64(size - 2)) != qint64(size - 2))
        std::abort();
    sheet.close();
    const qint64 sectors = data[0] | data[1] << 8;
    if (!image.open(QIODevice::WriteOnly | QIODevice::Truncate) || !image.resize(sectors * 2352)) std::abort();
    image.close();

    platform::CdToc toc;
    std::string why;
    if (!platform::ReadCdToc(cue, toc, why)) {
        if (!toc.tracks.empty() || why.empty()) std::abort();
        return 0;
    }
    if (toc.tracks.empty() || toc.tracks.size() > size_t(platform::kMaxCdTracks)) std::abort();
    for (const platform::CdTrack& t : toc.tracks)
        if (uint64_t(t.startMs) + t.lengthMs > kDiscMs) std::abort();
    return 0;
}
