#pragma once
// An album of large camera-like photos for measuring the show: pages of nine 24-megapixel photos
// (smooth falls with fine noise, so the decoders have real work; as JPEG about 8 MB each), every
// photo different so that no decode is helped by another's cache lines.
#include <QString>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace camalbum {

constexpr int kWidth = 6000, kHeight = 4000, kPerPage = 9;

// True when the image library saves files of this extension ("jpg", "tif", ".jp2", ...).
bool SavesFormat(const QString& ext);

// Photo `index` of the album as a file at path, in the format of its extension: JPEG from the
// JPEG writer at quality 90, any other format by the image library's saver with its default
// options. False with a reason when it cannot be written.
bool WritePhoto(const QString& path, int index, std::string& why);

// How the photos are written: `writers` at once (0: up to four, one per processor), and `written`
// called after each photo, on the thread that wrote it, with how many are done and the photo's path.
struct Writing {
    int writers = 0;
    std::function<void(size_t done, size_t total, const QString& photo)> written;
};

// FOLDER/photoN.EXT (see WritePhoto) and FOLDER/camera.tvb with `pages` pages of nine, each photo
// captioned with its file name. album: the album's path; photos: the photo files in page order.
bool MakeCameraAlbum(const QString& folder, int pages, QString& album, std::vector<QString>& photos, QString& why,
                     const QString& ext = QStringLiteral("jpg"), const Writing& writing = {});

}  // namespace camalbum
