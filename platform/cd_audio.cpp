#include "platform/cd_audio.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <cdio/cdio.h>

#include <algorithm>
#include <memory>

#include "platform/regular_file.h"

namespace platform {

namespace {

struct CdioClose {
    void operator()(CdIo_t* p) const { cdio_destroy(p); }
};
using CdioPtr = std::unique_ptr<CdIo_t, CdioClose>;

// The last sector a disc can address: 100 minutes less the lead-in. Longer times in a table of
// contents (a CUE sheet's are only checked to 99:59:74, a drive's not at all) are clamped here.
constexpr int64_t kDiscSectors = CDIO_CD_MAX_SECTORS;

uint32_t SectorsToMs(int64_t sectors) {
    return uint32_t(std::clamp<int64_t>(sectors, 0, kDiscSectors) * 1000 / CDIO_CD_FRAMES_PER_SEC);
}

// Where the track ends: the next track's start, or the lead-out after the last. Taken as signed
// sector numbers, so that a table whose times run backwards shows as a negative length.
lsn_t TrackEnd(CdIo_t* cd, int track, int last) {
    return cdio_get_track_lsn(cd, track_t(track < last ? track + 1 : CDIO_CDROM_LEADOUT_TRACK));
}

constexpr qint64 kMaxCueBytes = 64 * 1024;

bool ReadToc(CdIo_t* cd, CdToc& toc, std::string& why) {
    toc.tracks.clear();
    const track_t first = cdio_get_first_track_num(cd);
    const track_t count = cdio_get_num_tracks(cd);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        why = "no disc or no tracks";
        return false;
    }
    const int last = first + count - 1;
    auto refuse = [&](int t, const char* what) {
        why = "track " + std::to_string(t) + what;
        toc.tracks.clear();
        return false;
    };
    for (int t = first; t <= last && int(toc.tracks.size()) < kMaxCdTracks; ++t) {
        const lsn_t start = cdio_get_track_lsn(cd, track_t(t));
        const lsn_t end = TrackEnd(cd, t, last);
        if (start == CDIO_INVALID_LSN || end == CDIO_INVALID_LSN) return refuse(t, " has no start or end");
        const int64_t from = std::clamp<int64_t>(start, 0, kDiscSectors);
        const int64_t to = std::min<int64_t>(end, kDiscSectors);
        if (to < from) return refuse(t, " ends before it starts");
        CdTrack track;
        track.startMs = SectorsToMs(from);
        track.lengthMs = SectorsToMs(to - from);
        track.audio = cdio_get_track_format(cd, track_t(t)) == TRACK_FORMAT_AUDIO;
        toc.tracks.push_back(track);
    }
    return true;
}

// libcdio's open of a FIFO (a sheet, or the image a sheet names) never returns: only drives and
// regular files are opened.
bool OpenableDisc(const QString& path) {
    const FileKind kind = KindOf(path);
    if (kind == FileKind::BlockDevice) return true;
    if (kind != FileKind::Regular) return false;
    if (!path.endsWith(QStringLiteral(".cue"), Qt::CaseInsensitive)) return true;
    QFile sheet(path);
    if (!sheet.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = sheet.read(kMaxCueBytes).split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (!line.toUpper().startsWith("FILE ")) continue;
        QByteArray name = line.mid(5).trimmed();
        if (name.startsWith('"')) name = name.mid(1, name.indexOf('"', 1) - 1);
        else name = name.left(name.indexOf(' '));
        // A missing image is libcdio's to report; only one that would block is refused here.
        const FileKind image = KindOf(QFileInfo(path).dir().filePath(QFile::decodeName(name)));
        if (image != FileKind::Missing && image != FileKind::Regular) return false;
    }
    return true;
}

}  // namespace

bool ReadCdToc(const QString& device, CdToc& toc, std::string& why) {
    toc.tracks.clear();
    if (!OpenableDisc(device)) {
        why = "not a drive or a disc image";
        return false;
    }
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
