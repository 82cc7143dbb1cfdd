#pragma once
// An album of large camera-like photos for measuring the show: pages of nine 24-megapixel JPEGs
// (smooth falls with fine noise, so the entropy decoder has real work; about 8 MB each), every
// photo different so that no decode is helped by another's cache lines.
#include <QString>
#include <vector>

namespace camalbum {

constexpr int kWidth = 6000, kHeight = 4000, kPerPage = 9;

// FOLDER/photoN.jpg and FOLDER/camera.tvb with `pages` pages of nine, each photo captioned with
// its file name. album: the album's path; photos: the photo files in page order.
bool MakeCameraAlbum(const QString& folder, int pages, QString& album, std::vector<QString>& photos, QString& why);

}  // namespace camalbum
