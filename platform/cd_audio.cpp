#include "platform/cd_audio.h"

#include <QFile>
#include <cdio/cdio.h>

#include <memory>

namespace platform {

namespace {

struct CdioClose {
    void operator()(CdIo_t* p) const { cdio_destroy(p); }
};
using CdioPtr = std::unique_ptr<CdIo_t, CdioClose>;

uint32_t SectorsToMs(int64_t sectors) { return uint32_t(sectors * 1000 / CDIO_CD_FRAMES_PER_SEC); }

bool ReadToc(CdIo_t* cd, CdToc& toc, std::string& why) {
    toc.tracks.clear();
    const track_t first = cdio_get_first_track_num(cd);
    const track_t count = cdio_get_num_tracks(cd);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        why = "no disc or no tracks";
        return false;
    }
    for (int t = first; t < first + count && int(toc.tracks.size()) < kMaxCdTracks; ++t) {
        const lsn_t start = cdio_get_track_lsn(cd, track_t(t));
        const unsigned sectors = cdio_get_track_sec_count(cd, track_t(t));
        CdTrack track;
        if (start != CDIO_INVALID_LSN && start >= 0) track.startMs = SectorsToMs(start);
        track.lengthMs = SectorsToMs(sectors);
        track.audio = cdio_get_track_format(cd, track_t(t)) == TRACK_FORMAT_AUDIO;
        toc.tracks.push_back(track);
    }
    return true;
}

}  // namespace

bool ReadCdToc(const QString& device, CdToc& toc, std::string& why) {
    toc.tracks.clear();
    CdioPtr cd(cdio_open(QFile::encodeName(device).constData(), DRIVER_UNKNOWN));
    if (!cd) {
        why = "the disc cannot be opened";
        return false;
    }
    return ReadToc(cd.get(), toc, why);
}

QStringList AudioCdDrives() {
    QStringList found;
    char** devices = cdio_get_devices(DRIVER_DEVICE);
    if (!devices) return found;
    for (char** d = devices; *d; ++d) {
        CdToc toc;
        std::string why;
        const QString device = QFile::decodeName(*d);
        if (!ReadCdToc(device, toc, why)) continue;
        for (const CdTrack& t : toc.tracks)
            if (t.audio) {
                found << device;
                break;
            }
    }
    cdio_free_device_list(devices);
    return found;
}

}  // namespace platform
