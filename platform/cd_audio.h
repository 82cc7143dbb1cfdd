#pragma once
// Audio CDs through libcdio: the drives that hold a disc with audio tracks, and a disc's table
// of contents with its times in milliseconds. A CD image (a .cue file) opens like a drive.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct CdTrack {
    uint32_t startMs = 0;   // from the start of the disc
    uint32_t lengthMs = 0;
    bool audio = false;
};

struct CdToc {
    std::vector<CdTrack> tracks;  // tracks[0] is track 1
};

// A disc has at most 99 tracks.
constexpr int kMaxCdTracks = 99;

// The table of contents of the disc in the drive (or the image); false with a reason, and no
// tracks, when there is no readable disc or a track ends before it starts. Times past the end of
// the longest disc (100 minutes) are taken as that end.
bool ReadCdToc(const QString& device, CdToc& toc, std::string& why);

// The drives whose disc holds at least one audio track, in the order libcdio lists them.
QStringList AudioCdDrives();

}  // namespace platform
